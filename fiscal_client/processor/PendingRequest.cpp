#include "fiscal_client/processor/PendingRequest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/mlib/AppFolders.h"
#include "platform/sys/atomic_write.h"
#include "platform/sys/file_io.h"
#include "platform/sys/utf.h"

PendingRequest::PendingRequest(std::u16string folder) {
    try {
        MLib::MPath path(folder.empty() ? MLib::GetDataFolder().Text() : folder);
        folder_ = path.Text();
        path.Append(u"RequestPending.dat");
        path_ = path.Text();
    } catch (const std::exception&) {
        return;  // no data folder: nothing can be put in doubt, so nothing is sent
    }
    const int fd = ::open(sys::toUtf8(path_).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return;
    unsigned char bytes[kRecordBytes] = {};
    size_t got = 0;
    while (got < kRecordBytes) {
        const ssize_t n = ::read(fd, bytes + got, kRecordBytes - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    std::u16string id;
    for (size_t i = 0; i + 1 < got && i < kIdBytes && id.size() < kMaxIdLength; i += 2) {
        const char16_t c = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
        if (c == 0)
            break;
        id += c;
    }
    id_ = sys::toUtf8(id);
    if (got == kRecordBytes) {
        const unsigned char* p = bytes + kIdBytes;
        const int32_t processor = static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 |
                                                       uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        // Anything else is no processor this register has: the one in use.
        processor_ = processor == 1 || processor == 2 ? processor : 0;
    }
}

bool PendingRequest::Put(const std::string& id, int processor) {
    const std::u16string wide = sys::fromUtf8(id);
    if (path_.empty() || wide.empty() || wide.size() > kMaxIdLength)
        return false;
    unsigned char bytes[kRecordBytes] = {};
    for (size_t i = 0; i < wide.size(); ++i) {
        bytes[2 * i] = static_cast<unsigned char>(wide[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>(wide[i] >> 8);
    }
    for (size_t k = 0; k < 4; ++k)
        bytes[kIdBytes + k] = static_cast<unsigned char>(static_cast<uint32_t>(processor) >> (8 * k));
    if (!sys::writeFileAtomically(sys::toUtf8(path_), bytes, sizeof bytes))
        return false;
    id_ = id;
    processor_ = processor;
    return true;
}

bool PendingRequest::Clear() {
    // A record the disk keeps keeps its doubt here too: what the register
    // holds beside it must not be taken as another's, now or after a restart.
    sys::FileIo& io = sys::currentFileIo();
    if (!path_.empty())
        if (const int e = io.remove(sys::toUtf8(path_)); e != 0 && e != ENOENT)
            return false;
    id_.clear();
    processor_ = 0;
    // The name is gone on the disk, not only in the cache, before the caller
    // drops what it keeps beside the record: a power cut never brings the
    // request back without it.
    return path_.empty() || io.syncFolder(sys::toUtf8(folder_)) == 0;
}
