// Update locks and the retry policy of record files.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <utility>

#include <time.h>
#include <unistd.h>

#include "foundation/mlib/MFile.h"
#include "foundation/mlib/MFileJournal.h"
#include "platform/sys/file_cause.h"
#include "platform/sys/file_io.h"
#include "platform/sys/prompts.h"
#include "platform/sys/share_lock.h"
#include "platform/sys/utf.h"

namespace MLib {
namespace {

int& retryCount() { static int n = 10; return n; }

// The files this process holds an update's lock on, by their paths written
// plainly: a lock is held per open file, so another read of one of them here
// would meet our own lock.
std::map<std::string, int>& heldHere() {
    static std::map<std::string, int> held;
    return held;
}
std::string PlainPath(const std::string& path) { return std::filesystem::path(path).lexically_normal().string(); }
bool& askOnRetry() { static bool on = true; return on; }

// A conflict usually ends within one update of another register, a few
// milliseconds: the pauses start short and double up to a cap, so we resume
// within about kMaxPauseMs of the release. The question comes after the
// time the retry count stood for (one second a retry), summed over the
// pauses asked of the sleeper rather than read from a clock.
//
// Polling rather than a blocking F_OFD_SETLKW: a blocking wait cannot be
// bounded without a signal or a thread, has no counterpart for the probe of
// an unlocked read, and on network shares is polled by the client anyway.
constexpr int kFirstPauseMs = 1;
constexpr int kMaxPauseMs = 8;
constexpr int64_t kMsPerRetry = 1000;

}  // namespace

void MFile::SetRetryCount(int n) { retryCount() = n; }
int MFile::GetRetryCount() { return retryCount(); }
void MFile::SetAskOnRetry(bool on) { askOnRetry() = on; }
bool MFile::GetAskOnRetry() { return askOnRetry(); }

bool MFile::AskRetry(const MFileException& e) {
    if (!askOnRetry())
        return false;
    char16_t text[255];
    e.GetErrorMessage(text, 255);
    return sys::askYesNo(std::u16string(text) + u"\n\nPONOVNI POKUŠAJ?");
}

void MFile::Retrying(const std::function<int()>& attempt, int retryCause) { Retrying(attempt, retryCause, path_); }

void MFile::Retrying(const std::function<int()>& attempt, int retryCause, const std::u16string& path) {
    int64_t waited = 0;
    int pause = kFirstPauseMs;
    for (;;) {
        const int cause = attempt();
        if (cause == 0)
            return;
        if (retryCause != kAnyCause && cause != retryCause)
            throw MFileException(cause, path);
        const int64_t budget = std::max(0, retryCount()) * kMsPerRetry;
        if (waited < budget) {
            const int asked = std::max(pause, std::exchange(pauseAtLeastMs_, 0));
            const int ms = static_cast<int>(std::min<int64_t>(asked, budget - waited));
            sys::sleepMs(ms);
            waited += ms;
            pause = std::min(pause * 2, kMaxPauseMs);
            continue;
        }
        const MFileException e(cause, path);
        if (!AskRetry(e))
            throw e;
        waited = 0;
        pause = kFirstPauseMs;
    }
}

void MFile::LockRetry() {
    Retrying([this] {
        const int e = sys::lockRange(sys::currentFileIo(), fd_, lockedLength_);
        return e ? sys::fileCauseOf(e, sys::FileOp::Lock) : 0;
    }, kAnyCause);
}

// For a moment outside the update levels: [0, length) locked, as an
// update's lock covers it, and released even when body fails. Nested in
// itself (a write under it settles the journal, which locks too) it widens
// the range it holds and leaves the release to the outermost: a release
// drops the whole range of the descriptor.
void MFile::WhileLocked(int64_t length, const std::function<void()>& body) {
    if (momentLocks_ > 0) {
        if (length > lockedLength_) {
            const int64_t held = lockedLength_;
            lockedLength_ = length;
            try {
                LockRetry();
            } catch (...) {
                lockedLength_ = held;
                throw;
            }
        }
        body();
        return;
    }
    RetryingPastSetFileBusy([&] {
        if (const int e = sys::lockRange(sys::currentFileIo(), fd_, length))
            return sys::fileCauseOf(e, sys::FileOp::Lock);
        lockedLength_ = length;
        RunLocked(body);
        return 0;
    }, kAnyCause);
}

bool MFile::TryWhileLocked(int64_t length, const std::function<void()>& body) {
    if (const int e = sys::lockRange(sys::currentFileIo(), fd_, length)) {
        if (sys::isLockConflict(e))
            return false;
        Fail(sys::fileCauseOf(e, sys::FileOp::Lock));
    }
    lockedLength_ = length;
    RunLocked(body);
    return true;
}

// body under the range just taken, released even when body fails.
void MFile::RunLocked(const std::function<void()>& body) {
    ++momentLocks_;
    std::exception_ptr failure;
    try {
        body();
    } catch (...) {
        failure = std::current_exception();
    }
    --momentLocks_;
    ReleaseRange(failure);
}

// The next retry's pause: longer than a waiting reader's longest, so that
// it finds the file free, and uneven, so that two recoveries that let go of their files at
// one moment do not take them again at one moment, over and over.
void MFile::PauseAfterSetFileBusy() {
    static std::minstd_rand jitter(static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(::time(nullptr)));
    pauseAtLeastMs_ = kMaxPauseMs + static_cast<int>(jitter() % (kMaxPauseMs + 1));
}

void MFile::RecoverAlone() {
    RetryingPastSetFileBusy([this] {
        RecoverJournal();
        return 0;
    }, kAnyCause);
}

// attempt retried as Retrying does, and after a pause when it meets a set's
// file busy (SetFileBusy), which the question then names.
void MFile::RetryingPastSetFileBusy(const std::function<int()>& attempt, int retryCause) {
    std::u16string waitingFor = path_;
    Retrying([&] {
        waitingFor = path_;
        try {
            return attempt();
        } catch (const SetFileBusy& busy) {
            waitingFor = busy.Path();
            PauseAfterSetFileBusy();
            return busy.Cause();
        }
    }, retryCause, waitingFor);
}

// The locked range goes; the earlier failure is thrown, else the release's own.
void MFile::ReleaseRange(const std::exception_ptr& failure) {
    const int e = sys::unlockRange(sys::currentFileIo(), fd_, lockedLength_);
    lockedLength_ = 0;
    if (failure)
        std::rethrow_exception(failure);
    if (e)
        Fail(sys::fileCauseOf(e, sys::FileOp::Lock));
}

void MFile::Lock() {
    RequireOpen();
    if (lockLevel_ > 0) {
        ++lockLevel_;
        return;
    }
    RetryingPastSetFileBusy([this] {
        const int64_t length = Length();
        lockedLength_ = length > 0 ? length : recordSize_;
        if (const int e = sys::lockRange(sys::currentFileIo(), fd_, lockedLength_)) {
            lockedLength_ = 0;
            return sys::fileCauseOf(e, sys::FileOp::Lock);
        }
        lockLevel_ = 1;
        try {
            TakenLock();
        } catch (...) {
            lockLevel_ = 0;
            if (readLocked_)
                sys::readLockRange(sys::currentFileIo(), fd_, std::max(readLockedLength_, lockedLength_));
            else
                sys::unlockRange(sys::currentFileIo(), fd_, lockedLength_);
            lockedLength_ = 0;
            if (shared_ && cacheLevel_ == 0)
                writeThrough_ = true;
            throw;
        }
        return 0;
    }, kAnyCause);
}

// The update lock was just taken: what the file holds is settled and read.
void MFile::TakenLock() {
    // Records another update appended while we waited are ours too. Our
    // updates' locks all start at 0, so only a foreign program's lock on
    // part of them can refuse this; the lock then stays as first taken.
    if (const int64_t now = Length(); now > lockedLength_ && sys::lockRange(sys::currentFileIo(), fd_, now) == 0)
        lockedLength_ = now;
    // A write-out a power cut tore, before anything is read. Another
    // process may have emptied the journal since we last looked.
    journalDurable_ = false;
    RecoverJournal();
    // Whatever another process appended before we got the lock.
    SetWriteThrough(true);
    GetRecordCount();
    SetWriteThrough(false);
    if (cacheLevel_ > 0)
        RenewCleanCache();
    ++heldHere()[PlainPath(sys::toUtf8(path_))];
}

// A file an update only reads is held read-locked while it is cached, so
// that all it reads of the file is one state: no other process's update
// begins or ends in between (an update's lock waits for the read lock to
// go, as the read lock waits for an update under way). A journal a dead
// writer left marked is completed first, under the file's lock.
void MFile::TakeReadLock() {
    Retrying([this] {
        const int64_t length = Length();
        const int64_t range = length > 0 ? length : recordSize_;
        if (const int e = sys::readLockRange(sys::currentFileIo(), fd_, range))
            return sys::isLockConflict(e) ? static_cast<int>(kLockViolation) : sys::fileCauseOf(e, sys::FileOp::Lock);
        if (temporary_ || !OpenJournal(false) || !ReadJournalHead().marked) {
            readLocked_ = true;
            readLockedLength_ = range;
            return 0;
        }
        sys::unlockRange(sys::currentFileIo(), fd_, range);
        SettledJournalHead();
        return static_cast<int>(kLockViolation);
    }, kLockViolation);
}

void MFile::ReleaseReadLock() noexcept {
    if (!readLocked_)
        return;
    readLocked_ = false;
    if (lockLevel_ == 0 && momentLocks_ == 0)
        sys::unlockRange(sys::currentFileIo(), fd_, readLockedLength_);
    readLockedLength_ = 0;
}

void MFile::Unlock() {
    if (lockLevel_ == 0)
        return;
    if (--lockLevel_ == 0)
        ReleaseLock();
}

bool MFile::HeldHere(const std::string& path) { return heldHere().count(PlainPath(path)) > 0; }

void MFile::ReleaseLock() {
    if (const auto it = heldHere().find(PlainPath(sys::toUtf8(path_))); it != heldHere().end() && --it->second == 0)
        heldHere().erase(it);
    // The range is released even when the flush fails: a lock left behind
    // would stop every other register until we exit.
    std::exception_ptr failure;
    if (shared_ && cacheLevel_ == 0) {
        try {
            SetWriteThrough(true);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (readLocked_ && cacheLevel_ > 0) {
        // An outer set still reads the file: the update lock turns back
        // into its read lock in one step, leaving no moment for another
        // update between.
        readLockedLength_ = std::max(readLockedLength_, lockedLength_);
        lockedLength_ = 0;
        const int e = sys::readLockRange(sys::currentFileIo(), fd_, readLockedLength_);
        if (failure)
            std::rethrow_exception(failure);
        if (e)
            Fail(sys::fileCauseOf(e, sys::FileOp::Lock));
        return;
    }
    ReleaseRange(failure);
}

}  // namespace MLib
