#pragma once
// The files one update writes (locked over their whole length and cached)
// and reads (cached), released together when the update ends: caches newest
// first, then locks newest first. Levels nest in MFile, so a file in two
// lock sets, or twice in one, is released by the outermost.
//
// The set keeps each listed file alive: a record set destroyed before its
// lock set does not leave the set holding a closed file.
#include <exception>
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
    void AddRead(const MLib::MFileRef& handle);
    // Writes back the files in the order they were added (a table adds its
    // record file before its index files) and releases every lock. When one
    // file's write-back fails, the files after it write nothing, and the
    // failure is thrown once all are released. The set can be filled again.
    void UnlockAll();
    // Ends the update as failed: nothing is written, every lock released.
    void AbandonAll() noexcept;

    size_t LockedCount() const { return locked_.size(); }
    size_t CachedCount() const { return cached_.size(); }

private:
    void ReleaseLocks(std::exception_ptr& first) noexcept;

    int exceptionsAtStart_;
    std::vector<std::shared_ptr<MLib::MFile>> locked_;
    std::vector<std::shared_ptr<MLib::MFile>> cached_;
};
