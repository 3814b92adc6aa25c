/*
 * Keeps a list of byte blobs in one file that several processes read and rewrite. ReadEntry
 * decodes the entry at pos_ and moves pos_ behind it; ReadNext carries on from there, while Find
 * and Replace start again at offset 0. Replace gathers the entries to keep in memory under the
 * write lock, then puts the whole list back from the start of the file. A file must be open before
 * reading, locking or replacing, otherwise RequireOpen throws.
 */
#include "foundation/mlib/CDistFile.h"

#include <errno.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "foundation/mlib/AppFolders.h"
#include "foundation/mlib/LittleEndian.h"
#include "foundation/mlib/MFileException.h"
#include "foundation/mlib/MPath.h"
#include "platform/sys/file_io.h"
#include "platform/sys/prompts.h"
#include "platform/sys/share_lock.h"
#include "platform/sys/utf.h"

namespace MLib {
namespace {

constexpr int64_t kLockLength = 4;  // the first length
// Eleven tries have ten waits between them, so a lock that stays taken is given up after about 10
// seconds.
constexpr int kLockTries = 11;
constexpr int kLockWaitMs = 1000;

}  // namespace

CDistFile::~CDistFile() {
    if (fd_ >= 0)
        sys::currentFileIo().close(fd_);
}

void CDistFile::Open(const char16_t* folder, const char16_t* name) {
    MPath path = folder ? MPath(folder) : GetDataFolder();
    path.Append(name);
    OpenPath(path.Text());
}

// The members are set only once the file is both open and share-locked. A failure in either step
// therefore leaves the object closed, and the exception names the new path, which path_ does not
// hold yet.
void CDistFile::OpenPath(const std::u16string& path) {
    Close(false);
    const std::u16string normalized = MPath(path).Text();
    sys::FileIo& io = sys::currentFileIo();
    int fd = -1;
    if (const int e = io.open(sys::toUtf8(normalized), sys::OpenMode::OpenOrCreate, fd))
        throw MFileException(sys::fileCauseOf(e, sys::FileOp::Open), normalized);
    if (const int e = sys::takeShareLock(io, fd, sys::ShareMode::Shared)) {
        io.close(fd);
        throw MFileException(sys::isLockConflict(e) ? kSharingViolation : sys::fileCauseOf(e, sys::FileOp::Open),
                             normalized);
    }
    fd_ = fd;
    path_ = normalized;
    pos_ = 0;
}

void CDistFile::Close(bool remove) {
    if (fd_ < 0)
        return;
    const int closed = sys::currentFileIo().close(fd_);
    // Cleared before anything below can throw, so the destructor never closes the same descriptor
    // twice. path_ stays, since the deletion and the error text still need it.
    fd_ = -1;
    pos_ = 0;
    if (remove && ::unlink(sys::toUtf8(path_).c_str()) != 0)
        Fail(errno, sys::FileOp::Delete);
    if (closed)
        Fail(closed, sys::FileOp::Close);
}

void CDistFile::RequireOpen() const {
    if (fd_ < 0)
        Fail(EBADF, sys::FileOp::Other);
}

void CDistFile::Fail(int error, sys::FileOp op) const { throw FileError(sys::fileCauseOf(error, op), path_); }

int64_t CDistFile::GetLength() const {
    RequireOpen();
    int64_t length = 0;
    if (const int e = sys::currentFileIo().size(fd_, length))
        Fail(e, sys::FileOp::Other);
    return length;
}

CDistFile::Entry CDistFile::ReadEntry(int64_t length, VStruct& out) {
    sys::FileIo& io = sys::currentFileIo();
    unsigned char prefix[4];
    size_t done = 0;
    if (length - pos_ < 4)
        return Entry::End;
    if (const int e = io.pread(fd_, prefix, sizeof prefix, pos_, done))
        Fail(e, sys::FileOp::Read);
    if (done < sizeof prefix)
        return Entry::End;
    // A length the file cannot hold is damage, not a size to allocate.
    const int32_t n = GetInt32LE(prefix);
    // With 10 bytes in the file and pos_ at 0, a length of 6 just fits (10 - 0 - 4) and 7 ends the
    // reading. pos_ does not move when End is returned.
    if (n < 0 || n > length - pos_ - 4)
        return Entry::End;
    if (n == 0) {
        pos_ += 4;
        return Entry::Empty;
    }
    out.Reset(n);
    if (const int e = io.pread(fd_, out.Data(), static_cast<size_t>(n), pos_ + 4, done))
        Fail(e, sys::FileOp::Read);
    if (done < static_cast<size_t>(n))
        return Entry::End;  // cut short by another writer meanwhile
    pos_ += 4 + n;
    return Entry::Data;
}

bool CDistFile::ReadNext(VStruct& out) {
    // The length is taken once per call, so entries appended by another process meanwhile show up
    // only in the next call.
    const int64_t length = GetLength();
    for (;;) {
        switch (ReadEntry(length, out)) {
        case Entry::Data: return true;
        case Entry::Empty: continue;
        case Entry::End: return false;
        }
    }
}

bool CDistFile::Find(const VStruct& record, VStruct& out) {
    const int64_t length = GetLength();
    pos_ = 0;
    // Entries are read into a local, so out is untouched unless a match is found. After a match
    // pos_ stands behind it, and ReadNext would go on with the entry that follows.
    VStruct entry;
    for (;;) {
        switch (ReadEntry(length, entry)) {
        case Entry::Data:
            if (record.Matches(entry)) {
                out = entry;
                return true;
            }
            continue;
        case Entry::Empty: continue;
        case Entry::End: return false;
        }
    }
}

void CDistFile::Replace(const VStruct& record, bool remove) {
    // Locked before the length and the entries are read: a rewrite by another process between
    // reading and locking would otherwise be overwritten with the older list.
    Lock();
    // An error on the way leaves the lock to no one.
    struct Unlocker {
        CDistFile& file;
        bool armed = true;
        // Covers only the exits by exception, where a second throw would end the program, so the
        // result is ignored. The normal exits disarm it and call Unlock, which reports a failure.
        ~Unlocker() {
            if (armed)
                sys::currentFileIo().setLock(file.fd_, sys::LockType::Unlock, 0, kLockLength);
        }
    } unlocker{*this};

    const int64_t length = GetLength();
    pos_ = 0;
    std::vector<VStruct> entries;
    bool matched = false;
    VStruct entry;
    for (Entry r; (r = ReadEntry(length, entry)) != Entry::End;) {
        if (r == Entry::Empty)
            continue;
        // Only the first match is replaced, in its old place. Entries A, B1, B2 with a record
        // matching both Bs become A, record, B2; with remove set they become A, B2.
        if (!matched && record.Matches(entry)) {
            matched = true;
            if (!remove)
                entries.push_back(record);
            continue;
        }
        entries.push_back(entry);
    }
    if (!matched) {
        if (remove) {
            unlocker.armed = false;
            Unlock();
            return;
        }
        entries.push_back(record);
    }

    // Entries of 3 and 5 bytes make 4 + 3 + 4 + 5 = 16 bytes, handed over in one write at offset
    // 0.
    std::string bytes;
    for (const VStruct& e : entries) {
        char prefix[4];
        PutInt32LE(prefix, e.Size());
        bytes.append(prefix, sizeof prefix);
        bytes.append(reinterpret_cast<const char*>(e.Data()), static_cast<size_t>(e.Size()));
    }
    sys::FileIo& io = sys::currentFileIo();
    size_t done = 0;
    if (const int e = io.pwrite(fd_, bytes.data(), bytes.size(), 0, done))
        Fail(e, sys::FileOp::Write);
    // Writing in place leaves the old tail behind when the list got shorter; cutting to the new
    // size keeps it from being read as entries.
    if (const int e = io.truncate(fd_, static_cast<int64_t>(bytes.size())))
        Fail(e, sys::FileOp::Truncate);
    if (const int e = io.sync(fd_))
        Fail(e, sys::FileOp::Sync);
    // The position is now the end, so ReadNext finds nothing until SeekToBegin.
    pos_ = static_cast<int64_t>(bytes.size());
    unlocker.armed = false;
    Unlock();
}

void CDistFile::Lock() {
    RequireOpen();
    for (int attempt = 1;; ++attempt) {
        const int e = sys::currentFileIo().setLock(fd_, sys::LockType::Write, 0, kLockLength);
        if (e == 0)
            return;
        // Any error is retried, not just a conflict, and the last attempt throws without another
        // wait.
        if (attempt == kLockTries)
            throw MFileException(sys::fileCauseOf(e, sys::FileOp::Lock), path_);
        sys::sleepMs(kLockWaitMs);
    }
}

void CDistFile::Unlock() {
    RequireOpen();
    if (const int e = sys::currentFileIo().setLock(fd_, sys::LockType::Unlock, 0, kLockLength))
        Fail(e, sys::FileOp::Lock);
}

}  // namespace MLib
