/*
 * Pins how an errno value and the operation that met it together select a numeric cause. Neither
 * is enough alone: EACCES gives 5 on open but 12 on lock and read, and EINVAL gives 9 on seek but
 * 1 on open.
 */
#include "platform/sys/file_cause.h"

#include <errno.h>
#include <gtest/gtest.h>

using sys::FileOp;

TEST(FileCause, MapsErrnoByOperation) {
    // Pairs that differ only in the operation guard against a lookup by errno alone: EPERM is 5 on
    // delete and 1 on write, EBUSY 11 on open and 1 on write.
    struct Case { int error; FileOp op; int cause; } cases[] = {
        {ENOENT,       FileOp::Open,     2},
        {ENOTDIR,      FileOp::Open,     3},
        {ENAMETOOLONG, FileOp::Open,     3},
        {ELOOP,        FileOp::Open,     3},
        {EXDEV,        FileOp::Rename,   3},
        {EMFILE,       FileOp::Open,     4},
        {ENFILE,       FileOp::Open,     4},
        {EACCES,       FileOp::Open,     5},
        {EPERM,        FileOp::Delete,   5},
        {EROFS,        FileOp::Open,     5},
        {EEXIST,       FileOp::Rename,   5},
        {ETXTBSY,      FileOp::Open,     5},
        {EBADF,        FileOp::Read,     6},
        {ENOTEMPTY,    FileOp::Delete,   7},
        {EINVAL,       FileOp::Seek,     9},
        {EOVERFLOW,    FileOp::Read,     9},
        {EINVAL,       FileOp::Open,     1},   // not positioning
        {EIO,          FileOp::Sync,     10},
        {EBUSY,        FileOp::Open,     11},
        {EBUSY,        FileOp::Write,    1},
        {EAGAIN,       FileOp::Lock,     12},
        {EACCES,       FileOp::Lock,     12},
        {EACCES,       FileOp::Read,     12},
        {ENOSPC,       FileOp::Write,    13},
        {EDQUOT,       FileOp::Sync,     13},
        {EFBIG,        FileOp::Truncate, 13},
        {ENOMEM,       FileOp::Open,     1},
        {EPERM,        FileOp::Write,    1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sys::fileCauseOf(c.error, c.op), c.cause) << "errno " << c.error << " op " << int(c.op);
}
