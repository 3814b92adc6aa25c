/*
 * Splits opens by access: read-write goes through the given FileIo and is emptied by a second
 * call, while the others are one direct open with flags.
 */
#include "platform/sys/open_access.h"

#include <errno.h>
#include <fcntl.h>

namespace sys {

int openForAccess(FileIo& io, const std::string& path, Access access, bool create, bool truncate, int& fd) {
    if (access == Access::ReadWrite) {
        if (const int e = io.open(path, create ? OpenMode::OpenOrCreate : OpenMode::OpenExisting, fd))
            return e;
        if (truncate) {
            if (const int e = io.truncate(fd, 0)) {
                // An error must not leave the caller a descriptor to close, so the open one is
                // given up here.
                io.close(fd);
                fd = -1;
                return e;
            }
        }
        return 0;
    }
    int flags = (access == Access::Read ? O_RDONLY : O_WRONLY) | O_CLOEXEC;
    if (create)
        flags |= O_CREAT;
    if (truncate)
        flags |= O_TRUNC;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? errno : 0;
}

}  // namespace sys
