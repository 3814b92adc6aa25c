/*
 * Turns share modes and update locks into single setLock and testLock calls, the share lock on the
 * sentinel byte and the update locks on the bytes from 0.
 */
#include "platform/sys/share_lock.h"

#include <errno.h>

namespace sys {

// POSIX lets a lock call report a held lock with either value.
bool isLockConflict(int error) { return error == EAGAIN || error == EACCES; }

int takeShareLock(FileIo& io, int fd, ShareMode mode) {
    return io.setLock(fd, mode == ShareMode::Shared ? LockType::Read : LockType::Write, kShareSentinel, 1);
}

int lockRange(FileIo& io, int fd, int64_t length) {
    return length > 0 ? io.setLock(fd, LockType::Write, 0, length) : EINVAL;
}

int readLockRange(FileIo& io, int fd, int64_t length) {
    return length > 0 ? io.setLock(fd, LockType::Read, 0, length) : EINVAL;
}

int unlockRange(FileIo& io, int fd, int64_t length) {
    return length > 0 ? io.setLock(fd, LockType::Unlock, 0, length) : EINVAL;
}

int probeAccess(FileIo& io, int fd, bool write, int64_t start, int64_t length, bool& conflict) {
    conflict = false;
    // An empty range meets no lock, so it is no conflict.
    if (length <= 0)
        return 0;
    return io.testLock(fd, write ? LockType::Write : LockType::Read, start, length, conflict);
}

}  // namespace sys
