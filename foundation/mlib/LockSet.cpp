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
    round_.emplace(file.get(), joining_);
}

void LockSet::SyncRound(int round) {
    if (round < 0)
        throw std::invalid_argument("LockSet: a sync round is 0 or above");
    joining_ = round;
}

void LockSet::SyncRound(const MLib::MFileRef& handle, int round) {
    if (round < 0)
        throw std::invalid_argument("LockSet: a sync round is 0 or above");
    const auto it = round_.find(RequireOpen(handle).get());
    if (it == round_.end())
        throw std::logic_error("LockSet: the file is not in the set");
    it->second = round;
}

void LockSet::WriteBackBefore(const MLib::MFileRef& earlier, const MLib::MFileRef& later) {
    const auto first = [this](const MLib::MFileRef& handle) {
        const auto it = std::find(cached_.begin(), cached_.end(), RequireOpen(handle));
        if (it == cached_.end())
            throw std::logic_error("LockSet: the file is not in the set");
        return it;
    };
    const auto e = first(earlier), l = first(later);
    // The write-back takes each file where it is first listed.
    if (e > l)
        std::rotate(l, e, e + 1);
}

std::vector<MLib::MFile*> LockSet::Files() const {
    std::vector<MLib::MFile*> files;
    for (const auto& file : cached_)
        if (std::find(files.begin(), files.end(), file.get()) == files.end())
            files.push_back(file.get());
    return files;
}

void LockSet::SyncStored() { MLib::MFile::SyncStored(Files()); }

std::vector<std::vector<MLib::MFile*>> LockSet::Rounds(const std::vector<MLib::MFile*>& ending) const {
    std::vector<std::vector<MLib::MFile*>> rounds;
    std::map<int, std::vector<MLib::MFile*>> numbered;
    for (MLib::MFile* file : ending) {
        const int round = round_.at(file);
        if (round == 0)
            rounds.push_back({file});
        else
            numbered[round].push_back(file);
    }
    for (auto& [round, files] : numbered)
        rounds.push_back(std::move(files));
    return rounds;
}

// Files in the order added, each once. The levels a file was added with
// beyond its last are ended first; a file whose last level is this set's
// own is written back in steps: room for the appended records of every
// such file, then those records (a full disk fails the update there,
// before anything shows, and they are cut away again) and their sync, in
// one round with the journals of what the files rewrite in place (each
// naming the first round's changes as witnesses, MFileJournal.h), then,
// round by round, each file's count, changes and header, and the round's
// sync; a file's journal is emptied once its round is synced, the first
// round's once the last is (MFileJournal.h).
void LockSet::UnlockAll() {
    std::vector<MLib::MFile*> ending;
    for (MLib::MFile* file : Files()) {
        const auto times = std::count_if(cached_.begin(), cached_.end(),
                                         [file](const auto& listed) { return listed.get() == file; });
        for (auto i = times; i > 1; --i)
            file->EndCache();
        if (file->EndsUpdateNext())
            ending.push_back(file);
        else
            file->EndCache();
    }
    const std::vector<std::vector<MLib::MFile*>> rounds = Rounds(ending);
    std::exception_ptr first;
    try {
        for (MLib::MFile* file : ending)
            file->ReserveGrowth();
        for (MLib::MFile* file : ending)
            file->WriteGrowth();
        MLib::MFile::SyncBeforeCounts(rounds);
    } catch (...) {
        first = std::current_exception();
    }
    // From here every journal is durable: a failure leaves the files as a
    // cut would, for the set's recovery to settle them together.
    const bool journaled = !first;
    for (const std::vector<MLib::MFile*>& round : rounds) {
        for (MLib::MFile* file : round) {
            if (first) {
                if (!journaled)
                    file->AbandonCache();
                continue;
            }
            try {
                file->EndCacheUnsynced();
            } catch (...) {
                first = std::current_exception();
            }
        }
        if (first)
            continue;
        try {
            MLib::MFile::SyncTogether(round);
        } catch (...) {
            first = std::current_exception();
        }
    }
    for (MLib::MFile* file : ending) {
        if (first && journaled)
            file->LeaveToRecovery();
        file->ReleaseKeptJournal();
    }
    cached_.clear();
    round_.clear();
    joining_ = 0;
    ReleaseLocks(first);
    if (first)
        std::rethrow_exception(first);
}

void LockSet::AbandonAll() noexcept {
    for (auto it = cached_.rbegin(); it != cached_.rend(); ++it)
        (*it)->AbandonCache();
    cached_.clear();
    round_.clear();
    joining_ = 0;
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
