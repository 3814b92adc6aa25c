#pragma once
// The one door through which record files reach the disk. Every call returns
// 0 or a positive errno, so a test can put a fault-injecting twin in front of
// the real thing (see faulty_file_io.h) and the record file above cannot tell.
// Names change (create, rename, link, remove) through it too, so a power-cut
// stand-in (power_cut_file_io.h) sees what a folder sync made durable.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sys {

enum class OpenMode {
    OpenOrCreate,  // read-write, created when missing, never truncated
    OpenExisting,  // read-write, fails with ENOENT when missing
    CreateNew,     // read-write, fails with EEXIST when present; never follows a symlink
    OpenOrCreatePrivate,  // as OpenOrCreate; a file it creates is its owner's only (0600)
    CreateNewPrivate,     // as CreateNew, and the file is its owner's only (0600)
};

enum class LockType { Read, Write, Unlock };

enum class RenameMode {
    Replace,    // an existing target is replaced in one step
    NoReplace,  // fails with EEXIST when the target exists
};

// The kinds of call, for fault injection and the errno -> cause map.
enum class FileCall {
    Open, Close, Read, Write, Size, Truncate, Sync, SetLock, TestLock, Reserve, Rename, Link, Remove, SyncFolder, Any
};

class FileIo {
public:
    virtual ~FileIo() = default;

    virtual int open(const std::string& path, OpenMode mode, int& fd) = 0;
    virtual int close(int fd) = 0;
    // Transfer all n bytes unless the file ends first (done < n then means end
    // of file for a read); EINTR and partial transfers are handled inside.
    virtual int pread(int fd, void* buffer, size_t n, int64_t offset, size_t& done) = 0;
    virtual int pwrite(int fd, const void* buffer, size_t n, int64_t offset, size_t& done) = 0;
    virtual int size(int fd, int64_t& length) = 0;
    virtual int truncate(int fd, int64_t length) = 0;
    // Data to the disk (fdatasync).
    virtual int sync(int fd) = 0;
    // Data of several files to the disk in one round: the files are synced
    // at once (on a share, one round trip rather than one each), so a power
    // cut during the call may leave any of them durable and the others not.
    // errors gets each file's result in list order; the first failure is
    // returned. A fault stand-in counts the round as one call of kind Sync.
    virtual int syncAll(const std::vector<int>& fds, std::vector<int>& errors) = 0;
    // Disk space for [offset, offset + length) without changing the file's
    // length (fallocate FALLOC_FL_KEEP_SIZE): a later write there cannot
    // fail for want of room. EOPNOTSUPP where the file system cannot (some
    // network shares), and from stand-ins that do not pass it on.
    virtual int reserve(int fd, int64_t offset, int64_t length) { return EOPNOTSUPP; }
    // Non-blocking open-file-description lock; a conflict is EAGAIN (or EACCES).
    virtual int setLock(int fd, LockType type, int64_t start, int64_t length) = 0;
    // Whether another open file description holds a lock that would refuse
    // one of this type over the range.
    virtual int testLock(int fd, LockType type, int64_t start, int64_t length, bool& conflict) = 0;
    // Name changes; none of them is on the disk before syncFolder of the
    // folder that holds the name.
    virtual int rename(const std::string& from, const std::string& to, RenameMode mode) = 0;
    // A second name for the file; EEXIST when the name is taken.
    virtual int link(const std::string& from, const std::string& to) = 0;
    virtual int remove(const std::string& path) = 0;
    // Makes the folder's names as they are now durable (fsync of the folder).
    virtual int syncFolder(const std::string& folder) = 0;
};

// Passes every call on to another FileIo. Stand-ins that change a few calls
// (faults, counting, a torn page) derive from it and override only those; a
// new call of the seam gets its forwarding here once.
class FileIoWrapper : public FileIo {
public:
    explicit FileIoWrapper(FileIo& inner) : inner_(inner) {}

    int open(const std::string& path, OpenMode mode, int& fd) override { return inner_.open(path, mode, fd); }
    int close(int fd) override { return inner_.close(fd); }
    int pread(int fd, void* buffer, size_t n, int64_t offset, size_t& done) override {
        return inner_.pread(fd, buffer, n, offset, done);
    }
    int pwrite(int fd, const void* buffer, size_t n, int64_t offset, size_t& done) override {
        return inner_.pwrite(fd, buffer, n, offset, done);
    }
    int size(int fd, int64_t& length) override { return inner_.size(fd, length); }
    int truncate(int fd, int64_t length) override { return inner_.truncate(fd, length); }
    int sync(int fd) override { return inner_.sync(fd); }
    int syncAll(const std::vector<int>& fds, std::vector<int>& errors) override {
        return inner_.syncAll(fds, errors);
    }
    int reserve(int fd, int64_t offset, int64_t length) override { return inner_.reserve(fd, offset, length); }
    int setLock(int fd, LockType type, int64_t start, int64_t length) override {
        return inner_.setLock(fd, type, start, length);
    }
    int testLock(int fd, LockType type, int64_t start, int64_t length, bool& conflict) override {
        return inner_.testLock(fd, type, start, length, conflict);
    }
    int rename(const std::string& from, const std::string& to, RenameMode mode) override {
        return inner_.rename(from, to, mode);
    }
    int link(const std::string& from, const std::string& to) override { return inner_.link(from, to); }
    int remove(const std::string& path) override { return inner_.remove(path); }
    int syncFolder(const std::string& folder) override { return inner_.syncFolder(folder); }

protected:
    FileIo& inner() { return inner_; }

private:
    FileIo& inner_;
};

// The real files.
FileIo& posixFileIo();

// The instance the process uses now (posixFileIo() unless a scope swapped it).
FileIo& currentFileIo();

// Puts another instance in place for its lifetime; scopes nest.
class ScopedFileIo {
public:
    explicit ScopedFileIo(FileIo& io);
    ~ScopedFileIo();
    ScopedFileIo(const ScopedFileIo&) = delete;
    ScopedFileIo& operator=(const ScopedFileIo&) = delete;

private:
    FileIo* previous_;
};

}  // namespace sys
