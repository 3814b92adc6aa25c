/*
 * Turns an errno into a cause with one switch, where the operation decides between causes for
 * errnos that several kinds of call can return. Zero stays 0, and an errno without a case becomes
 * 1.
 */
#include "platform/sys/file_cause.h"

#include <errno.h>

namespace sys {

int fileCauseOf(int error, FileOp op) {
    const bool naming = op == FileOp::Open || op == FileOp::Rename || op == FileOp::Delete;
    const bool positioning = op == FileOp::Read || op == FileOp::Write || op == FileOp::Seek ||
                             op == FileOp::Truncate;
    switch (error) {
    case 0:
        return 0;
    case ENOENT:
        return 2;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: case EXDEV:
        return 3;
    case EMFILE: case ENFILE:
        return 4;
    case EBADF:
        return 6;
    case ENOTEMPTY:
        return 7;
    case EIO:
        return 10;
    case ENOSPC: case EDQUOT: case EFBIG:
        return 13;
    case EAGAIN:
        return op == FileOp::Lock ? 12 : 1;
    case EACCES:
        // EACCES gives 12 for a lock or a read, 5 for Open, Rename or Delete, and 1 for the rest,
        // such as Write.
        if (op == FileOp::Lock || op == FileOp::Read)
            return 12;
        return naming ? 5 : 1;
    case EPERM: case EROFS: case EEXIST: case ETXTBSY:
        return naming ? 5 : 1;
    case EBUSY:
        return op == FileOp::Open ? 11 : 1;
    case EINVAL: case EOVERFLOW:
        // EINVAL from a Seek gives 9, from a Sync 1.
        return positioning ? 9 : 1;
    default:
        return 1;
    }
}

}  // namespace sys
