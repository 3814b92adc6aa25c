#pragma once
// A FileIo that passes every call to another one, except the calls chosen to
// fail: the Nth call of a kind (disk full on the 3rd write), or every call of
// a kind from the Nth on (a share that went away). FileCall::Any counts all
// calls together. A round of syncs (syncAll) is one call of kind Sync; a
// fault there may first let some of the round's files through, as a power
// cut in the middle of a round leaves some synced and the others not.
#include <array>
#include <vector>

#include "platform/sys/file_io.h"

namespace sys {

enum class FaultRepeat { Once, FromThenOn };
// Which files of a round pass before its fault: the first ones of the list,
// or the last ones (the list read backwards).
enum class RoundOrder { InList, Reversed };

class FaultyFileIo : public FileIoWrapper {
public:
    explicit FaultyFileIo(FileIo& inner) : FileIoWrapper(inner) {}

    // nth counts from 1 over the calls made through this object.
    void failAt(FileCall call, int nth, int error, FaultRepeat repeat = FaultRepeat::Once);
    int calls(FileCall call) const { return counts_[static_cast<size_t>(call)]; }
    // A fault that falls on a round syncs this many of its files, taken in
    // the order given, before it fails; 0 (the default) syncs none.
    void passBeforeFault(int files, RoundOrder order) {
        roundPass_ = files;
        roundOrder_ = order;
    }
    // The files of each call of kind Sync made through this object, in
    // order: 1 for a sync, the list's length for a round.
    const std::vector<int>& rounds() const { return rounds_; }

    int open(const std::string& path, OpenMode mode, int& fd) override;
    int close(int fd) override;
    int pread(int fd, void* buffer, size_t n, int64_t offset, size_t& done) override;
    int pwrite(int fd, const void* buffer, size_t n, int64_t offset, size_t& done) override;
    int size(int fd, int64_t& length) override;
    int truncate(int fd, int64_t length) override;
    int sync(int fd) override;
    int syncAll(const std::vector<int>& fds, std::vector<int>& errors) override;
    int reserve(int fd, int64_t offset, int64_t length) override;
    int setLock(int fd, LockType type, int64_t start, int64_t length) override;
    int testLock(int fd, LockType type, int64_t start, int64_t length, bool& conflict) override;
    int rename(const std::string& from, const std::string& to, RenameMode mode) override;
    int link(const std::string& from, const std::string& to) override;
    int remove(const std::string& path) override;
    int syncFolder(const std::string& folder) override;

protected:
    // Every call passes here first, already counted: the errno it must fail
    // with, or 0. A stand-in that acts at a given call (a crash) overrides it.
    virtual int injected(FileCall call);

private:
    struct Fault {
        FileCall call;
        int nth;
        int error;
        FaultRepeat repeat;
    };
    int counted(FileCall call);

    std::vector<Fault> faults_;
    std::vector<int> rounds_;
    int roundPass_ = 0;
    RoundOrder roundOrder_ = RoundOrder::InList;
    std::array<int, static_cast<size_t>(FileCall::Any) + 1> counts_{};
};

}  // namespace sys
