#pragma once
// A folder whose disk is full for the scope: a write, a space reservation,
// a file's growth or a new file under it fails with ENOSPC, while files
// elsewhere and every read, lock and sync go on as before.
#include <errno.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/sys/file_io.h"

namespace testing_support {

class ScopedFullFolder final : public sys::FileIoWrapper {
public:
    explicit ScopedFullFolder(const std::filesystem::path& folder)
        : FileIoWrapper(sys::currentFileIo()),
          folder_(std::filesystem::weakly_canonical(std::filesystem::absolute(folder)).string() + "/") {}

    int open(const std::string& path, sys::OpenMode mode, int& fd) override {
        const bool inside = Inside(path);
        if (inside && mode != sys::OpenMode::OpenExisting && ::access(path.c_str(), F_OK) != 0)
            return ENOSPC;
        const int e = FileIoWrapper::open(path, mode, fd);
        if (e == 0)
            full_[fd] = inside;
        return e;
    }
    int close(int fd) override {
        full_.erase(fd);
        return FileIoWrapper::close(fd);
    }
    int pwrite(int fd, const void* buffer, size_t n, int64_t offset, size_t& done) override {
        done = 0;
        return full_[fd] ? ENOSPC : FileIoWrapper::pwrite(fd, buffer, n, offset, done);
    }
    int reserve(int fd, int64_t offset, int64_t length) override {
        return full_[fd] ? ENOSPC : FileIoWrapper::reserve(fd, offset, length);
    }
    int truncate(int fd, int64_t length) override {
        int64_t now = 0;
        if (full_[fd] && size(fd, now) == 0 && length > now)
            return ENOSPC;
        return FileIoWrapper::truncate(fd, length);
    }

private:
    bool Inside(const std::string& path) const {
        const std::string p =
            std::filesystem::weakly_canonical(std::filesystem::absolute(path)).string();
        return p.compare(0, folder_.size(), folder_) == 0;
    }

    std::string folder_;
    std::map<int, bool> full_;
    sys::ScopedFileIo scope_{*this};  // last: in place once the rest is made
};

}  // namespace testing_support
