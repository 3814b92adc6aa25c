/*
 * Counts each call, then either returns a planned errno or forwards the call to the wrapped
 * FileIo. Every override goes through counted, which raises both the kind's count and the Any
 * count before injected compares them with the planned faults. Counts are never reset, so calls
 * made before failAt also count towards its nth.
 */
#include "platform/sys/faulty_file_io.h"

namespace sys {

void FaultyFileIo::failAt(FileCall call, int nth, int error, FaultRepeat repeat) {
    faults_.push_back({call, nth, error, repeat});
}

int FaultyFileIo::counted(FileCall call) {
    ++counts_[static_cast<size_t>(call)];
    ++counts_[static_cast<size_t>(FileCall::Any)];
    return injected(call);
}

// Faults are tried in the order they were added and the first that matches decides. A Write fault
// with nth 3 lets writes 1 and 2 through; Once fails only write 3, FromThenOn fails write 3 and
// all later ones.
int FaultyFileIo::injected(FileCall call) {
    for (const Fault& f : faults_) {
        if (f.call != call && f.call != FileCall::Any)
            continue;
        // The count is that of the fault's own kind, so an Any fault is measured against the total
        // over all kinds.
        const int count = calls(f.call);
        if (count == f.nth || (f.repeat == FaultRepeat::FromThenOn && count > f.nth))
            return f.error;
    }
    return 0;
}

int FaultyFileIo::open(const std::string& path, OpenMode mode, int& fd) {
    if (int e = counted(FileCall::Open)) {
        fd = -1;
        return e;
    }
    return FileIoWrapper::open(path, mode, fd);
}

int FaultyFileIo::close(int fd) {
    // A failed close still releases the descriptor, as on Linux.
    const int e = counted(FileCall::Close);
    const int r = FileIoWrapper::close(fd);
    // The injected error wins over the real result.
    return e ? e : r;
}

int FaultyFileIo::pread(int fd, void* buffer, size_t n, int64_t offset, size_t& done) {
    // Set before the fault check, so an injected failure reports no bytes transferred.
    done = 0;
    if (int e = counted(FileCall::Read))
        return e;
    return FileIoWrapper::pread(fd, buffer, n, offset, done);
}

int FaultyFileIo::pwrite(int fd, const void* buffer, size_t n, int64_t offset, size_t& done) {
    done = 0;
    if (int e = counted(FileCall::Write))
        return e;
    return FileIoWrapper::pwrite(fd, buffer, n, offset, done);
}

int FaultyFileIo::size(int fd, int64_t& length) {
    if (int e = counted(FileCall::Size))
        return e;
    return FileIoWrapper::size(fd, length);
}

int FaultyFileIo::truncate(int fd, int64_t length) {
    if (int e = counted(FileCall::Truncate))
        return e;
    return FileIoWrapper::truncate(fd, length);
}

int FaultyFileIo::sync(int fd) {
    // Recorded before the fault check, so failed syncs appear in rounds() too.
    rounds_.push_back(1);
    if (int e = counted(FileCall::Sync))
        return e;
    return FileIoWrapper::sync(fd);
}

int FaultyFileIo::syncAll(const std::vector<int>& fds, std::vector<int>& errors) {
    rounds_.push_back(static_cast<int>(fds.size()));
    const int e = counted(FileCall::Sync);
    if (e == 0)
        return FileIoWrapper::syncAll(fds, errors);
    // Every file starts with the injected error; the files let through get their real result
    // further down.
    errors.assign(fds.size(), e);
    std::vector<size_t> passing;
    // With 4 files and roundPass_ 2, InList picks indexes 0 and 1, Reversed picks 3 and 2. A
    // roundPass_ above the list's length picks every file.
    for (size_t k = 0; k < fds.size() && k < static_cast<size_t>(roundPass_); ++k)
        passing.push_back(roundOrder_ == RoundOrder::InList ? k : fds.size() - 1 - k);
    if (passing.empty())
        return e;
    std::vector<int> part, partErrors;
    for (size_t i : passing)
        part.push_back(fds[i]);
    FileIoWrapper::syncAll(part, partErrors);
    // partErrors follows the order of passing, so each result is put back at its file's index in
    // the full list.
    for (size_t k = 0; k < passing.size(); ++k)
        errors[passing[k]] = partErrors[k];
    // The round fails even when all its files were let through and synced.
    return e;
}

int FaultyFileIo::reserve(int fd, int64_t offset, int64_t length) {
    if (int e = counted(FileCall::Reserve))
        return e;
    return FileIoWrapper::reserve(fd, offset, length);
}

int FaultyFileIo::setLock(int fd, LockType type, int64_t start, int64_t length) {
    if (int e = counted(FileCall::SetLock))
        return e;
    return FileIoWrapper::setLock(fd, type, start, length);
}

int FaultyFileIo::testLock(int fd, LockType type, int64_t start, int64_t length, bool& conflict) {
    conflict = false;
    if (int e = counted(FileCall::TestLock))
        return e;
    return FileIoWrapper::testLock(fd, type, start, length, conflict);
}

int FaultyFileIo::rename(const std::string& from, const std::string& to, RenameMode mode) {
    if (int e = counted(FileCall::Rename))
        return e;
    return FileIoWrapper::rename(from, to, mode);
}

int FaultyFileIo::link(const std::string& from, const std::string& to) {
    if (int e = counted(FileCall::Link))
        return e;
    return FileIoWrapper::link(from, to);
}

int FaultyFileIo::remove(const std::string& path) {
    if (int e = counted(FileCall::Remove))
        return e;
    return FileIoWrapper::remove(path);
}

int FaultyFileIo::syncFolder(const std::string& folder) {
    if (int e = counted(FileCall::SyncFolder))
        return e;
    return FileIoWrapper::syncFolder(folder);
}

}  // namespace sys
