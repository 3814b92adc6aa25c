#pragma once
// Windows share modes and mandatory byte-range locks on top of OFD locks.
//
// A record file is at most 4 GB, so the byte at 2^32 is never data: it is the
// share sentinel. A shared open holds a read lock on it, an exclusive open a
// write lock, so an exclusive open conflicts with any other open and shared
// opens live together. OFD locks belong to the open file description, so two
// opens in one process conflict just as two Windows handles do.
//
// Update locks cover [0, locked length) and never use length 0 ("to the end"),
// which would take the sentinel too. Reads and writes of a shared file outside
// its own lock probe their range first, as a mandatory lock would refuse them.
#include <cstdint>

#include "platform/sys/file_io.h"

namespace sys {

constexpr int64_t kShareSentinel = int64_t{1} << 32;

enum class ShareMode { Shared, Exclusive };

// The lock call's way of saying "someone else holds it".
bool isLockConflict(int error);

// 0, or the errno of the lock call (a conflict per isLockConflict).
int takeShareLock(FileIo& io, int fd, ShareMode mode);

// Update lock over [0, length), non-blocking; length must be above 0.
int lockRange(FileIo& io, int fd, int64_t length);
// The same as a read lock: others may read-lock it too, nobody may update.
int readLockRange(FileIo& io, int fd, int64_t length);
int unlockRange(FileIo& io, int fd, int64_t length);

// Whether another holder's lock would refuse reading (or writing) the range.
int probeAccess(FileIo& io, int fd, bool write, int64_t start, int64_t length, bool& conflict);

}  // namespace sys
