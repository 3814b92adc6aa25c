#pragma once
// The files one update writes (locked over their whole length and cached)
// and reads (cached), released together when the update ends: written back
// in their sync rounds (see UnlockAll), then unlocked. Levels nest in MFile,
// so a file in two lock sets, or twice in one, is released by the outermost.
//
// The set keeps each listed file alive: a record set destroyed before its
// lock set does not leave the set holding a closed file.
#include <exception>
#include <map>
#include <memory>
#include <vector>

#include "foundation/mlib/MFileRegistry.h"

class LockSet {
public:
    LockSet();
    // Ends every cache and lock. Ending by an exception, the update has
    // failed: its files' dirty blocks are dropped, not written back. Else a
    // failed write-back is thrown.
    ~LockSet() noexcept(false);
    LockSet(const LockSet&) = delete;
    LockSet& operator=(const LockSet&) = delete;

    // Locks the handle's file (with the record file's retries and question)
    // and caches it. A lock not obtained leaves the file out of the set.
    void AddWrite(const MLib::MFileRef& handle);
    // Caches the file; one not locked is held read-locked until the set
    // ends, so that what the set reads of it is one state: another
    // process's update waits for the set, and the set for an update under
    // way (with the same retries and question).
    void AddRead(const MLib::MFileRef& handle);
    // Sync rounds. Files that join the set after SyncRound(n), n >= 1, are
    // written back in round n; the overload with a handle moves a file of
    // the set to round n. A file keeps the round it first joined with.
    // Rounds go in ascending order, each written back and then synced in
    // one call of the file seam, so a power cut leaves every round before
    // the one it hits durable and any part of that one. Files joined
    // outside a round (round 0) are each a round of their own, before
    // round 1: a set that never names a round syncs every file alone.
    void SyncRound(int round);
    void SyncRound(const MLib::MFileRef& handle, int round);
    // Within a round, earlier is written back and synced before later,
    // whatever order their locks were taken in (the lock order stays): a
    // file whose records name records of another goes after that one, so
    // a crash between them never leaves a name of what the disk lacks.
    void WriteBackBefore(const MLib::MFileRef& earlier, const MLib::MFileRef& later);
    // Syncs what every file of the set holds on the disk now, in one round,
    // before this update keeps anything a broken one left: a writer killed
    // within a round leaves its writes readable but not yet durable, and a
    // power cut would take them from under what names them.
    void SyncStored();

    // Writes back the files round by round, in the order they were added
    // within a round (a table adds its record file before its index files),
    // and releases every lock. When one file's write-back fails, the files
    // after it write nothing, and the failure is thrown once all are
    // released. Before the journals are durable the update is taken back;
    // after, files that witness each other are left as a cut there would
    // leave them, and the next lock or read of any of them settles the set
    // whole (MFile::LeaveToRecovery). The set can be filled again.
    void UnlockAll();
    // Ends the update as failed: nothing is written, every lock released.
    void AbandonAll() noexcept;

    size_t LockedCount() const { return locked_.size(); }
    size_t CachedCount() const { return cached_.size(); }

private:
    void ReleaseLocks(std::exception_ptr& first) noexcept;
    // The set's files in the order they joined, each once.
    std::vector<MLib::MFile*> Files() const;

    // The files to end, in rounds of write-back and sync.
    std::vector<std::vector<MLib::MFile*>> Rounds(const std::vector<MLib::MFile*>& ending) const;

    int exceptionsAtStart_;
    int joining_ = 0;                   // the round files join in now
    std::map<MLib::MFile*, int> round_; // each file's round
    std::vector<std::shared_ptr<MLib::MFile>> locked_;
    std::vector<std::shared_ptr<MLib::MFile>> cached_;
};
