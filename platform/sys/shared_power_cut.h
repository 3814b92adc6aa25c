#pragma once
// A power cut of a shared folder that several processes use at once: one
// cut takes every process's unsynced writes away at the same instant, as the
// one disk they share would lose them.
//
// The disk's durable state lives in a model folder of its own, which every
// process reaches by path (forked or started afresh):
// - per file, the bytes of its last sync, whoever made it: a sync writes back
//   the file's pages, other processes' writes to it included;
// - per name under the roots, the file it held at the last sync of its
//   folder; a name made since disappears, a removal or rename is undone;
// - a power flag, shared through a mapped page: once it is off, each
//   process's seam stops at its next call.
// Model updates are made under one lock, so a later sync always leaves the
// later bytes. Files outside the roots are not modelled.
//
// Layout of the model folder: "power" (page: int32 flag, 1 = off; int32
// pages of the write-out the power went in), "lock", "state" (text: one
// "root", "next", "inode", "name" or "mode" line each, a path last on its
// line), and "f<id>" with each file's durable bytes.
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/sys/file_io.h"

namespace sys {

// The model as the process running a sweep sees it.
class SharedDisk {
public:
    static constexpr int kPageSize = 4096;

    // folder: the model's own, outside every root; made when missing.
    explicit SharedDisk(std::string folder);
    const std::string& folder() const { return folder_; }

    // Everything under the roots, as it is now, is durable; the power is on.
    void arm(const std::vector<std::string>& roots);
    // The power goes now: every seam stops at its next call.
    void powerOff();
    bool powered() const;
    // The changed pages of the sync or round of syncs the power went in,
    // which a torn cut can choose from; 0 when it went at another call.
    int pagesAtCut() const;
    // Once every process that used the model has stopped: each name under
    // the roots gets back its durable file, names made since go, and the
    // model is armed again over the same roots. Throws std::system_error
    // when the disk refuses.
    void cut();

private:
    std::string folder_;
};

// Which calls a seam counts toward the call the power goes at.
enum class CutCount {
    EveryCall,  // every call of the seam
    Changes,    // calls that change a file or make it durable (creates, writes,
                // truncations, reservations, name changes, syncs)
};

// What a seam does once the power is off: the process ends at once (with
// kPowerGoneExit), as a machine without power does, or every call fails
// with EIO and reaches nothing (a sweep run inside the test's process).
enum class PowerGone { Exit, Fail };

class SharedPowerCutFileIo : public FileIoWrapper {
public:
    static constexpr int kPowerGoneExit = 98;

    SharedPowerCutFileIo(FileIo& inner, const std::string& modelFolder, PowerGone gone = PowerGone::Exit);
    ~SharedPowerCutFileIo() override;

    // The power goes before this process's nth counted call. At a sync or a
    // round of syncs, tornPage >= 0 lets the write-out reach the disk up to
    // that changed page (counted over the round's files in list order), of
    // which only a prefix is written: the bytes before the middle of what
    // changed in it; the file keeps the length the disk had (the length is
    // committed after the data). -1: the call reaches nothing.
    void powerOffAt(int nth, CutCount count = CutCount::Changes, int tornPage = -1);
    // As powerOffAt, but of the write-out the power goes in, exactly these
    // changed pages (numbered as for tornPage) reach the disk, each whole,
    // in whatever order the disk took them; the file keeps the length the
    // disk had unless every page arrived.
    void powerOffKeeping(int nth, CutCount count, std::vector<int> keptPages);
    int counted() const { return counted_; }
    // The power went at this process's counted call.
    bool cutHere() const { return cutHere_; }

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

private:
    // Before every call: 0 to go on, EIO when the power is off (or goes at
    // this call) and the seam fails. fds: the files of a sync or round.
    int gate(FileCall call, bool creates, const std::vector<int>& fds = {});
    int stopped();
    // The files' current bytes made durable (under the model's lock).
    void recordSyncs(const std::vector<int>& fds);

    std::string model_;
    PowerGone gone_;
    int nth_ = 0;
    CutCount count_ = CutCount::Changes;
    int tornPage_ = -1;
    bool keeps_ = false;
    std::vector<int> keptPages_;
    int counted_ = 0;
    bool cutHere_ = false;
    std::vector<std::pair<int, std::string>> paths_;  // open descriptors' canonical paths
};

}  // namespace sys
