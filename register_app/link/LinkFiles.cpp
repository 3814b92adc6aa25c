/*
 * Byte-level file helpers with the link's counters and whole-file copy built on them.
 * ReadFileBytes does the reading for both ReadCounter and CopyFileAtomically, and both ways of
 * writing end in sys::writeFileAtomically. The byte and copy functions hand back an errno, while
 * the counter functions turn it into an MFileException that carries the path, so callers of the
 * two groups handle failure differently.
 */
#include "register_app/link/LinkFiles.h"

#include <cerrno>
#include <cstring>

#include "foundation/mlib/FileError.h"
#include "foundation/mlib/MFileException.h"
#include "foundation/mlib/MPath.h"
#include "platform/sys/atomic_write.h"
#include "platform/sys/file_cause.h"
#include "platform/sys/file_io.h"
#include "platform/sys/utf.h"

namespace repl {
namespace {

std::u16string Join(const std::u16string& folder, const std::u16string& name) {
    MLib::MPath p(folder);
    p.Append(name);
    return p.Text();
}

}  // namespace

int ReadFileBytes(const std::u16string& path, std::string& out) {
    out.clear();
    sys::FileIo& io = sys::currentFileIo();
    int fd = -1;
    if (const int err = io.open(sys::toUtf8(path), sys::OpenMode::OpenExisting, fd))
        return err;
    int64_t length = 0;
    int err = io.size(fd, length);
    // A zero-length file skips the read and counts as success with out empty; callers that need
    // content must check the size.
    if (!err && length > 0) {
        out.resize(static_cast<size_t>(length));
        size_t done = 0;
        err = io.pread(fd, out.data(), out.size(), 0, done);
        // Keeps only the bytes really read, so a short or failed read leaves no zero padding at
        // the end of out.
        out.resize(done);
    }
    const int closeErr = io.close(fd);
    // The read error wins over the close error, since it is the earlier cause; the close runs in
    // either case.
    return err ? err : closeErr;
}

bool FileOpens(const std::u16string& path) { return OpenError(path) == 0; }

int OpenError(const std::u16string& path) {
    if (path.empty())
        return ENOENT;
    sys::FileIo& io = sys::currentFileIo();
    int fd = -1;
    if (const int e = io.open(sys::toUtf8(path), sys::OpenMode::OpenExisting, fd))
        return e;
    io.close(fd);
    return 0;
}

int32_t ReadCounter(const std::u16string& folder, const char16_t* name) {
    const std::u16string path = Join(folder, name);
    std::string bytes;
    if (const int err = ReadFileBytes(path, bytes)) {
        if (err == ENOENT)
            return 0;
        throw MLib::MFileException(sys::fileCauseOf(err, sys::FileOp::Read), path);
    }
    // Three bytes read as 0; of a longer file only the first four count.
    if (bytes.size() < sizeof(int32_t))
        return 0;
    int32_t value = 0;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

void WriteCounter(const std::u16string& folder, const char16_t* name, int32_t value) {
    const std::u16string path = Join(folder, name);
    unsigned char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    if (const sys::AtomicWriteResult r = sys::writeFileAtomically(sys::toUtf8(path), bytes, sizeof bytes); !r)
        throw MLib::MFileException(sys::fileCauseOf(r.error, r.op), path);
}

int CopyFileAtomically(const std::u16string& destinationFolder, const std::u16string& sourceFolder,
                       const std::u16string& name, const CopyCheck& accept) {
    std::string bytes;
    if (const int err = ReadFileBytes(Join(sourceFolder, name), bytes))
        return err;
    // The check comes before the folder is created, so refused bytes leave no new folder behind
    // either.
    if (accept && !accept(bytes))
        return EBADMSG;
    try {
        MLib::MPath(destinationFolder).CreateFolders();
    } catch (const std::exception&) {
        // Any failure to make the folder comes back as ENOENT, the same value a missing source
        // gives.
        return ENOENT;
    }
    const sys::AtomicWriteResult r =
        sys::writeFileAtomically(sys::toUtf8(Join(destinationFolder, name)), bytes.data(), bytes.size());
    return r.error;
}

}  // namespace repl
