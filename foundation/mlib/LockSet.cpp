#include "foundation/mlib/LockSet.h"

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

void LockSet::UnlockAll() {
    std::exception_ptr first;
    for (const auto& file : cached_) {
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
