#pragma once
// Records the reads and writes that reach the file I/O for its scope, with
// their offsets and sizes, and passes every call on; onWrite runs as each
// write is recorded, before it is made (a process can die there).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/sys/file_io.h"

namespace testing_support {

class IoRecorder final : public sys::FileIo {
public:
    struct Transfer {
        int fd;
        int64_t offset;
        size_t n;
        bool operator==(const Transfer&) const = default;
    };

    IoRecorder() : inner_(sys::currentFileIo()), scope_(*this) {}

    std::function<void()> onWrite;

    const std::vector<Transfer>& reads() const { return reads_; }
    const std::vector<Transfer>& writes() const { return writes_; }
    size_t readBytes() const { return sum(reads_); }
    size_t writtenBytes() const { return sum(writes_); }
    void clear() {
        reads_.clear();
        writes_.clear();
    }

    int open(const std::string& path, sys::OpenMode mode, int& fd) override { return inner_.open(path, mode, fd); }
    int close(int fd) override { return inner_.close(fd); }
    int pread(int fd, void* buffer, size_t n, int64_t offset, size_t& done) override {
        reads_.push_back({fd, offset, n});
        return inner_.pread(fd, buffer, n, offset, done);
    }
    int pwrite(int fd, const void* buffer, size_t n, int64_t offset, size_t& done) override {
        writes_.push_back({fd, offset, n});
        if (onWrite)
            onWrite();
        return inner_.pwrite(fd, buffer, n, offset, done);
    }
    int size(int fd, int64_t& length) override { return inner_.size(fd, length); }
    int truncate(int fd, int64_t length) override { return inner_.truncate(fd, length); }
    int sync(int fd) override { return inner_.sync(fd); }
    int reserve(int fd, int64_t offset, int64_t length) override { return inner_.reserve(fd, offset, length); }
    int setLock(int fd, sys::LockType type, int64_t start, int64_t length) override {
        return inner_.setLock(fd, type, start, length);
    }
    int testLock(int fd, sys::LockType type, int64_t start, int64_t length, bool& conflict) override {
        return inner_.testLock(fd, type, start, length, conflict);
    }

private:
    static size_t sum(const std::vector<Transfer>& list) {
        size_t total = 0;
        for (const auto& t : list)
            total += t.n;
        return total;
    }

    sys::FileIo& inner_;
    sys::ScopedFileIo scope_;
    std::vector<Transfer> reads_;
    std::vector<Transfer> writes_;
};

}  // namespace testing_support
