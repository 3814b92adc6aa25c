#include "platform/sys/faulty_file_io.h"

namespace sys {

void FaultyFileIo::failAt(FileCall call, int nth, int error, FaultRepeat repeat) {
    faults_.push_back({call, nth, error, repeat});
}

int FaultyFileIo::injected(FileCall call) {
    ++counts_[static_cast<size_t>(call)];
    ++counts_[static_cast<size_t>(FileCall::Any)];
    for (const Fault& f : faults_) {
        if (f.call != call && f.call != FileCall::Any)
            continue;
        const int count = calls(f.call);
        if (count == f.nth || (f.repeat == FaultRepeat::FromThenOn && count > f.nth))
            return f.error;
    }
    return 0;
}

int FaultyFileIo::open(const std::string& path, OpenMode mode, int& fd) {
    if (int e = injected(FileCall::Open)) {
        fd = -1;
        return e;
    }
    return inner_.open(path, mode, fd);
}

int FaultyFileIo::close(int fd) {
    // A failed close still releases the descriptor, as on Linux.
    const int e = injected(FileCall::Close);
    const int r = inner_.close(fd);
    return e ? e : r;
}

int FaultyFileIo::pread(int fd, void* buffer, size_t n, int64_t offset, size_t& done) {
    done = 0;
    if (int e = injected(FileCall::Read))
        return e;
    return inner_.pread(fd, buffer, n, offset, done);
}

int FaultyFileIo::pwrite(int fd, const void* buffer, size_t n, int64_t offset, size_t& done) {
    done = 0;
    if (int e = injected(FileCall::Write))
        return e;
    return inner_.pwrite(fd, buffer, n, offset, done);
}

int FaultyFileIo::size(int fd, int64_t& length) {
    if (int e = injected(FileCall::Size))
        return e;
    return inner_.size(fd, length);
}

int FaultyFileIo::truncate(int fd, int64_t length) {
    if (int e = injected(FileCall::Truncate))
        return e;
    return inner_.truncate(fd, length);
}

int FaultyFileIo::sync(int fd) {
    if (int e = injected(FileCall::Sync))
        return e;
    return inner_.sync(fd);
}

int FaultyFileIo::reserve(int fd, int64_t offset, int64_t length) {
    if (int e = injected(FileCall::Reserve))
        return e;
    return inner_.reserve(fd, offset, length);
}

int FaultyFileIo::setLock(int fd, LockType type, int64_t start, int64_t length) {
    if (int e = injected(FileCall::SetLock))
        return e;
    return inner_.setLock(fd, type, start, length);
}

int FaultyFileIo::testLock(int fd, LockType type, int64_t start, int64_t length, bool& conflict) {
    conflict = false;
    if (int e = injected(FileCall::TestLock))
        return e;
    return inner_.testLock(fd, type, start, length, conflict);
}

}  // namespace sys
