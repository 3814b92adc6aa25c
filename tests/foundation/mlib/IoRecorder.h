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

class IoRecorder final : public sys::FileIoWrapper {
public:
    struct Transfer {
        int fd;
        int64_t offset;
        size_t n;
        bool operator==(const Transfer&) const = default;
    };

    IoRecorder() : FileIoWrapper(sys::currentFileIo()), scope_(*this) {}

    std::function<void()> onWrite;

    const std::vector<Transfer>& reads() const { return reads_; }
    const std::vector<Transfer>& writes() const { return writes_; }
    size_t readBytes() const { return sum(reads_); }
    size_t writtenBytes() const { return sum(writes_); }
    void clear() {
        reads_.clear();
        writes_.clear();
    }

    int pread(int fd, void* buffer, size_t n, int64_t offset, size_t& done) override {
        reads_.push_back({fd, offset, n});
        return FileIoWrapper::pread(fd, buffer, n, offset, done);
    }
    int pwrite(int fd, const void* buffer, size_t n, int64_t offset, size_t& done) override {
        writes_.push_back({fd, offset, n});
        if (onWrite)
            onWrite();
        return FileIoWrapper::pwrite(fd, buffer, n, offset, done);
    }

private:
    static size_t sum(const std::vector<Transfer>& list) {
        size_t total = 0;
        for (const auto& t : list)
            total += t.n;
        return total;
    }

    sys::ScopedFileIo scope_;
    std::vector<Transfer> reads_;
    std::vector<Transfer> writes_;
};

}  // namespace testing_support
