#include "foundation/mlib/LockSet.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace {
const std::shared_ptr<MLib::MFile>& RequireOpen(const MLib::MFileRef& handle) {
    if (!handle.IsOpen())
        throw std::logic_error("LockSet: the handle holds no open file");
    return handle.SharedFile();
}
}  // namespace

LockSet::LockSet() : exceptionsAtStart_(std::uncaught_exceptions()) {
    locked_.reserve(10);
    cached_.reserve(5);
}

LockSet::~LockSet() noexcept(false) {
    if (std::uncaught_exceptions() > exceptionsAtStart_)
        AbandonAll();
    else
        UnlockAll();
}

void LockSet::AddWrite(const MLib::MFileRef& handle) {
    const auto& file = RequireOpen(handle);
    file->Lock();
    try {
        AddRead(handle);
    } catch (...) {
        file->Unlock();
        throw;
    }
    locked_.push_back(file);
}

void LockSet::AddRead(const MLib::MFileRef& handle) {
    const auto& file = RequireOpen(handle);
    file->BeginCache();
    cached_.push_back(file);
}

// Files in the order added, each once. The levels a file was added with
// beyond its last are ended first; a file whose last level is this set's
// own is written back in steps: room for the appended records of every
// such file, then those records (a full disk fails the update there,
// before anything shows, and they are cut away again), then each file's
// count, changes and header in turn.
void LockSet::UnlockAll() {
    std::vector<MLib::MFile*> ending;
    std::vector<MLib::MFile*> seen;
    for (const auto& file : cached_) {
        if (std::find(seen.begin(), seen.end(), file.get()) != seen.end())
            continue;
        seen.push_back(file.get());
        const auto times = std::count(cached_.begin(), cached_.end(), file);
        for (auto i = times; i > 1; --i)
            file->EndCache();
        if (file->EndsUpdateNext())
            ending.push_back(file.get());
        else
            file->EndCache();
    }
    std::exception_ptr first;
    try {
        for (MLib::MFile* file : ending)
            file->ReserveGrowth();
        for (MLib::MFile* file : ending)
            file->WriteGrowth();
    } catch (...) {
        first = std::current_exception();
    }
    for (MLib::MFile* file : ending) {
        if (first) {
            file->AbandonCache();
            continue;
        }
        try {
            file->EndCache();
        } catch (...) {
            first = std::current_exception();
        }
    }
    cached_.clear();
    ReleaseLocks(first);
    if (first)
        std::rethrow_exception(first);
}

void LockSet::AbandonAll() noexcept {
    for (auto it = cached_.rbegin(); it != cached_.rend(); ++it)
        (*it)->AbandonCache();
    cached_.clear();
    std::exception_ptr ignored;  // the update has failed already; its own error is the one to report
    ReleaseLocks(ignored);
}

void LockSet::ReleaseLocks(std::exception_ptr& first) noexcept {
    for (auto it = locked_.rbegin(); it != locked_.rend(); ++it) {
        try {
            (*it)->Unlock();
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    locked_.clear();  // files whose last handle went meanwhile close here
}
