#include "platform/sys/file_io.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace sys {
namespace {

class PosixFileIo final : public FileIo {
public:
    int open(const std::string& path, OpenMode mode, int& fd) override {
        // O_CLOEXEC: an inherited descriptor would keep our OFD locks alive
        // in a child after we closed the file.
        int flags = O_RDWR | O_CLOEXEC;
        if (mode == OpenMode::OpenOrCreate || mode == OpenMode::OpenOrCreatePrivate)
            flags |= O_CREAT;
        else if (mode == OpenMode::CreateNew || mode == OpenMode::CreateNewPrivate)
            flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
        const bool owners = mode == OpenMode::OpenOrCreatePrivate || mode == OpenMode::CreateNewPrivate;
        const mode_t permissions = owners ? 0600 : 0666;
        do {
            fd = ::open(path.c_str(), flags, permissions);
        } while (fd < 0 && errno == EINTR);
        return fd < 0 ? errno : 0;
    }

    int close(int fd) override {
        // Linux releases the descriptor even when close reports an error, so
        // it is never repeated (EINTR included).
        return ::close(fd) < 0 ? errno : 0;
    }

    int pread(int fd, void* buffer, size_t n, int64_t offset, size_t& done) override {
        done = 0;
        char* p = static_cast<char*>(buffer);
        while (done < n) {
            const ssize_t r = ::pread(fd, p + done, n - done, offset + static_cast<int64_t>(done));
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            if (r == 0)
                break;
            done += static_cast<size_t>(r);
        }
        return 0;
    }

    int pwrite(int fd, const void* buffer, size_t n, int64_t offset, size_t& done) override {
        done = 0;
        const char* p = static_cast<const char*>(buffer);
        while (done < n) {
            const ssize_t r = ::pwrite(fd, p + done, n - done, offset + static_cast<int64_t>(done));
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            if (r == 0)
                return EIO;  // no progress and no error: never spin
            done += static_cast<size_t>(r);
        }
        return 0;
    }

    int size(int fd, int64_t& length) override {
        struct stat st;
        if (::fstat(fd, &st) < 0)
            return errno;
        length = st.st_size;
        return 0;
    }

    int truncate(int fd, int64_t length) override {
        int r;
        do {
            r = ::ftruncate(fd, length);
        } while (r < 0 && errno == EINTR);
        return r < 0 ? errno : 0;
    }

    int sync(int fd) override { return ::fdatasync(fd) < 0 ? errno : 0; }

    // One thread per file but the first, which the caller's thread syncs:
    // the waits overlap, so the round takes about as long as its slowest file.
    // Once a thread cannot be had (no thread, no memory for one) the rest wait
    // in turn here; the threads already started are joined however this ends.
    int syncAll(const std::vector<int>& fds, std::vector<int>& errors) override {
        errors.assign(fds.size(), 0);
        std::vector<std::jthread> others;
        others.reserve(fds.size());
        size_t i = 1;
        for (; i < fds.size(); ++i) {
            try {
                others.emplace_back([this, &fds, &errors, i] { errors[i] = sync(fds[i]); });
            } catch (...) {
                break;
            }
        }
        for (; i < fds.size(); ++i)
            errors[i] = sync(fds[i]);
        if (!fds.empty())
            errors[0] = sync(fds[0]);
        others.clear();  // joins them
        for (int e : errors)
            if (e)
                return e;
        return 0;
    }

    int reserve(int fd, int64_t offset, int64_t length) override {
        if (length <= 0)
            return 0;
        int r;
        do {
            r = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, offset, length);
        } while (r < 0 && errno == EINTR);
        if (r < 0 && errno == ENOSYS)
            return EOPNOTSUPP;
        return r < 0 ? errno : 0;
    }

    int setLock(int fd, LockType type, int64_t start, int64_t length) override {
        struct flock fl = describe(type, start, length);
        return ::fcntl(fd, F_OFD_SETLK, &fl) < 0 ? errno : 0;
    }

    int testLock(int fd, LockType type, int64_t start, int64_t length, bool& conflict) override {
        struct flock fl = describe(type, start, length);
        if (::fcntl(fd, F_OFD_GETLK, &fl) < 0)
            return errno;
        conflict = fl.l_type != F_UNLCK;
        return 0;
    }

    int rename(const std::string& from, const std::string& to, RenameMode mode) override {
        if (mode == RenameMode::Replace)
            return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return 0;
        if (errno != EINVAL && errno != ENOSYS)
            return errno;
        // No flag support here: a small window remains between test and rename.
        struct stat st;
        if (::lstat(to.c_str(), &st) == 0)
            return EEXIST;
        return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    }

    int link(const std::string& from, const std::string& to) override {
        return ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    }

    int remove(const std::string& path) override { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

    int syncFolder(const std::string& folder) override {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return errno;
        const int e = ::fsync(fd) == 0 ? 0 : errno;
        ::close(fd);
        return e;
    }

private:
    static struct flock describe(LockType type, int64_t start, int64_t length) {
        struct flock fl {};
        fl.l_type = type == LockType::Read ? F_RDLCK : type == LockType::Write ? F_WRLCK : F_UNLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = start;
        fl.l_len = length;  // callers never pass 0: that would reach the share sentinel
        fl.l_pid = 0;       // required for OFD requests
        return fl;
    }
};

FileIo*& current() {
    static FileIo* io = &posixFileIo();
    return io;
}

}  // namespace

FileIo& posixFileIo() {
    static PosixFileIo io;
    return io;
}

FileIo& currentFileIo() { return *current(); }

ScopedFileIo::ScopedFileIo(FileIo& io) : previous_(current()) { current() = &io; }
ScopedFileIo::~ScopedFileIo() { current() = previous_; }

}  // namespace sys
