#pragma once
// Counts the reads that reach the file I/O for its scope, for the files
// of one name (the last path part) opened while it is in place.
#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include "platform/sys/file_io.h"

namespace testing_support {

class FileReadCounter final : public sys::FileIoWrapper {
public:
    explicit FileReadCounter(std::string name)
        : FileIoWrapper(sys::currentFileIo()), name_(std::move(name)), scope_(*this) {}

    int reads() const { return reads_; }

    int open(const std::string& path, sys::OpenMode mode, int& fd) override {
        const int rc = FileIoWrapper::open(path, mode, fd);
        if (rc == 0 && std::filesystem::path(path).filename() == name_)
            fds_.insert(fd);
        return rc;
    }
    int close(int fd) override {
        fds_.erase(fd);
        return FileIoWrapper::close(fd);
    }
    int pread(int fd, void* buffer, size_t n, int64_t offset, size_t& done) override {
        reads_ += fds_.count(fd) != 0 ? 1 : 0;
        return FileIoWrapper::pread(fd, buffer, n, offset, done);
    }

private:
    std::string name_;
    std::set<int> fds_;
    int reads_ = 0;
    sys::ScopedFileIo scope_;
};

}  // namespace testing_support
