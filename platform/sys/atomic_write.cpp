#include "platform/sys/atomic_write.h"

#include <errno.h>
#include <sys/stat.h>

#include "platform/sys/file_io.h"

namespace sys {
namespace {

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

class Writer {
public:
    Writer(const std::string& path) : path_(path), tmp_(path + ".tmp"), old_(path + ".old"), folder_(folderOf(path)) {}

    AtomicWriteResult run(const void* data, size_t size) {
        FileIo& io = currentFileIo();
        // A crash may have left either name; neither is the only copy.
        for (const std::string* leftover : {&tmp_, &old_})
            if (int e = io.remove(*leftover); e != 0 && e != ENOENT)
                return {e, FileOp::Delete};

        int fd = -1;
        if (int e = io.open(tmp_, OpenMode::CreateNew, fd))
            return {e, FileOp::Open};
        AtomicWriteResult r = fill(io, fd, data, size);
        if (int e = io.close(fd); e != 0 && r)
            r = {e, FileOp::Close};
        if (!r) {
            io.remove(tmp_);
            return r;
        }

        bool hadOld = true;
        if (int e = io.link(path_, old_)) {
            if (e != ENOENT) {
                io.remove(tmp_);
                return {e, FileOp::Rename};
            }
            hadOld = false;
        }
        if (int e = io.rename(tmp_, path_, RenameMode::Replace)) {
            io.remove(tmp_);
            if (hadOld)
                io.remove(old_);
            return {e, FileOp::Rename};
        }
        if (int e = io.syncFolder(folder_)) {
            // The new name may not survive a power cut: put the old file back
            // rather than report a save that may vanish.
            if (hadOld)
                io.rename(old_, path_, RenameMode::Replace);
            else
                io.remove(path_);
            return {e, FileOp::Sync};
        }
        // The new file is durable; a second name that stays is removed by
        // the next write.
        if (hadOld)
            io.remove(old_);
        return {};
    }

private:
    static AtomicWriteResult fill(FileIo& io, int fd, const void* data, size_t size) {
        // The umask does not decide who reads a file of secrets.
        if (::fchmod(fd, S_IRUSR | S_IWUSR) < 0)
            return {errno, FileOp::Open};
        size_t done = 0;
        if (int e = io.pwrite(fd, data, size, 0, done))
            return {e, FileOp::Write};
        if (int e = io.sync(fd))
            return {e, FileOp::Sync};
        return {};
    }

    std::string path_, tmp_, old_, folder_;
};

}  // namespace

AtomicWriteResult writeFileAtomically(const std::string& path, const void* data, size_t size) {
    return Writer(path).run(data, size);
}

}  // namespace sys
