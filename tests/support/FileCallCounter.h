#pragma once
// Counts the reads and writes that reach the file I/O through it: of every
// file, or only of the files of one name (the last path part) opened while
// it is in place. Reads of exactly pageSize bytes (an index page, say) are
// also counted apart. Put it in place with a sys::ScopedFileIo where the
// counting should happen.
#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include "platform/sys/file_io.h"

namespace testing_support {

class FileCallCounter : public sys::FileIoWrapper {
public:
    explicit FileCallCounter(sys::FileIo& inner, std::string name = {}, size_t pageSize = 0)
        : FileIoWrapper(inner), name_(std::move(name)), pageSize_(pageSize) {}

    long reads() const { return reads_; }
    long pageReads() const { return pageReads_; }
    long writes() const { return writes_; }

    int open(const std::string& path, sys::OpenMode mode, int& fd) override {
        const int rc = FileIoWrapper::open(path, mode, fd);
        if (rc == 0 && !name_.empty() && std::filesystem::path(path).filename() == name_)
            fds_.insert(fd);
        return rc;
    }
    int close(int fd) override {
        fds_.erase(fd);
        return FileIoWrapper::close(fd);
    }
    int pread(int fd, void* buffer, size_t n, int64_t offset, size_t& done) override {
        if (Counts(fd)) {
            ++reads_;
            pageReads_ += pageSize_ != 0 && n == pageSize_ ? 1 : 0;
        }
        return FileIoWrapper::pread(fd, buffer, n, offset, done);
    }
    int pwrite(int fd, const void* buffer, size_t n, int64_t offset, size_t& done) override {
        writes_ += Counts(fd) ? 1 : 0;
        return FileIoWrapper::pwrite(fd, buffer, n, offset, done);
    }

private:
    bool Counts(int fd) const { return name_.empty() || fds_.count(fd) != 0; }

    std::string name_;
    size_t pageSize_;
    std::set<int> fds_;
    long reads_ = 0;
    long pageReads_ = 0;
    long writes_ = 0;
};

}  // namespace testing_support
