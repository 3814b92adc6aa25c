#pragma once
// The files one update writes (locked over their whole length and cached)
// and reads (cached), released together when the update ends: caches newest
// first, then locks newest first. Levels nest in MFile, so a file in two
// lock sets, or twice in one, is released by the outermost.
//
// The set keeps each listed file alive: a record set destroyed before its
// lock set does not leave the set holding a closed file.
#include <memory>
#include <vector>

#include "foundation/mlib/MFileRegistry.h"

class LockSet {
public:
    LockSet();
    // Ends every cache and lock; a failed write-back is thrown unless the
    // update is already unwinding with an exception of its own.
    ~LockSet() noexcept(false);
    LockSet(const LockSet&) = delete;
    LockSet& operator=(const LockSet&) = delete;

    // Locks the handle's file (with the record file's retries and question)
    // and caches it. A lock not obtained leaves the file out of the set.
    void AddWrite(const MLib::MFileRef& handle);
    void AddRead(const MLib::MFileRef& handle);
    // Ends every cache and releases every lock even when a write-back fails,
    // then throws the first failure. The set can be filled again.
    void UnlockAll();

    size_t LockedCount() const { return locked_.size(); }
    size_t CachedCount() const { return cached_.size(); }

private:
    std::vector<std::shared_ptr<MLib::MFile>> locked_;
    std::vector<std::shared_ptr<MLib::MFile>> cached_;
};
