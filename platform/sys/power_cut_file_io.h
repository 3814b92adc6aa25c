#pragma once
// A FileIo that knows what a power cut would leave on the disk, and a cut()
// that puts the files back to it:
// - a file holds what it held at its last sync (fdatasync keeps data and
//   length); later writes and truncations are lost; of a round of syncs,
//   the files the round reports synced;
// - a name is what it was at the last sync of its folder: a file created
//   since disappears, a rename, link or removal since is undone.
// Whatever a name held when this object first met it counts as durable.
// Calls pass on unchanged; put a FaultyFileIo in front to stop them at any
// point ("the power goes at call n"), close the files, then cut().
#include <sys/stat.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/sys/file_io.h"

namespace sys {

class PowerCutFileIo : public FileIoWrapper {
public:
    explicit PowerCutFileIo(FileIo& inner) : FileIoWrapper(inner) {}

    int open(const std::string& path, OpenMode mode, int& fd) override;
    int close(int fd) override;
    int sync(int fd) override;
    int syncAll(const std::vector<int>& fds, std::vector<int>& errors) override;
    int rename(const std::string& from, const std::string& to, RenameMode mode) override;
    int link(const std::string& from, const std::string& to) override;
    int remove(const std::string& path) override;
    int syncFolder(const std::string& folder) override;

    // Puts every name met since the start (or the last cut) back to its
    // durable state; what is on the disk then counts as durable. The files
    // must be closed. Throws std::system_error when the disk refuses.
    void cut();

private:
    struct File {
        std::string synced;  // the bytes as of the last sync
        mode_t mode = 0;
    };
    using Inode = std::pair<dev_t, ino_t>;

    // The file a name holds now (met on the way), or none.
    std::optional<size_t> current(const std::string& name);
    size_t fileOf(const struct stat& st, const std::string& name);
    size_t newFile(const struct stat& st, std::string bytes);
    // The first time a name is met, what it holds is durable.
    void meet(const std::string& name);
    // After the last name of a file went: its inode number may come back.
    void forgetIfLastName(const struct stat& st);

    std::vector<File> files_;
    std::map<Inode, size_t> named_;  // files that still have a name
    std::map<std::string, std::optional<size_t>> durable_;
    std::map<int, size_t> open_;
};

}  // namespace sys
