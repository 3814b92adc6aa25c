/*
 * Tracks what would survive a power cut while passing the calls on to the inner FileIo. Each file
 * gets an index into files_, where its last synced bytes are kept; named_ finds the index by
 * inode, open_ by descriptor, and durable_ records which index each name held at its folder's last
 * sync. Operations on names therefore register them before the inner call changes anything, and
 * the syncs move the durable state forward only on success. cut() compares durable_ with the disk,
 * restores it and starts afresh.
 */
#include "platform/sys/power_cut_file_io.h"

#include "platform/sys/whole_files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace sys {
namespace {

namespace fs = std::filesystem;
using whole::canonicalFolder;
using whole::canonicalName;
using whole::readAll;
using whole::readName;
using whole::writeName;

// Takes the code from errno, so it must directly follow the failed call.
[[noreturn]] void fail(const std::string& what, const std::string& name) {
    throw std::system_error(errno, std::generic_category(), what + " " + name);
}

}  // namespace

// Entries stay in files_ until cut(), so an index remains valid after the file has lost its last
// name, and the file can still be made again.
size_t PowerCutFileIo::newFile(const struct stat& st, std::string bytes) {
    files_.push_back({std::move(bytes), static_cast<mode_t>(st.st_mode & 07777)});
    named_[{st.st_dev, st.st_ino}] = files_.size() - 1;
    return files_.size() - 1;
}

// A file seen for the first time has its present content taken as synced, so this must run before
// that content changes.
size_t PowerCutFileIo::fileOf(const struct stat& st, const std::string& name) {
    const auto it = named_.find({st.st_dev, st.st_ino});
    return it != named_.end() ? it->second : newFile(st, readName(name));
}

std::optional<size_t> PowerCutFileIo::current(const std::string& name) {
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return fileOf(st, name);
}

void PowerCutFileIo::meet(const std::string& name) {
    if (!durable_.count(name))
        durable_[name] = current(name);
}

// Expects a stat taken before the name went: a link count of 1 then means no name is left. Without
// the erase, a new file given the same inode number would be taken for the old one.
void PowerCutFileIo::forgetIfLastName(const struct stat& st) {
    if (st.st_nlink <= 1)
        named_.erase({st.st_dev, st.st_ino});
}

int PowerCutFileIo::open(const std::string& path, OpenMode mode, int& fd) {
    const std::string name = canonicalName(path);
    meet(name);
    struct stat st;
    // Looked up before the inner open, which may create the file and so hide the difference.
    const bool existed = ::lstat(name.c_str(), &st) == 0;
    if (const int e = FileIoWrapper::open(path, mode, fd))
        return e;
    // A created file starts with empty synced bytes: if only its folder is synced, the cut leaves
    // it there with no content.
    if (::fstat(fd, &st) == 0)
        open_[fd] = existed ? fileOf(st, name) : newFile(st, {});
    return 0;
}

int PowerCutFileIo::close(int fd) {
    open_.erase(fd);
    return FileIoWrapper::close(fd);
}

int PowerCutFileIo::sync(int fd) {
    const int e = FileIoWrapper::sync(fd);
    const auto it = open_.find(fd);
    // The entry belongs to the file, not the descriptor, so a sync through one descriptor also
    // covers writes made through another. A failed sync keeps the older bytes.
    if (e == 0 && it != open_.end())
        files_[it->second].synced = readAll(fd);
    return e;
}

int PowerCutFileIo::syncAll(const std::vector<int>& fds, std::vector<int>& errors) {
    const int e = FileIoWrapper::syncAll(fds, errors);
    for (size_t i = 0; i < fds.size() && i < errors.size(); ++i) {
        const auto it = open_.find(fds[i]);
        if (errors[i] == 0 && it != open_.end())
            files_[it->second].synced = readAll(fds[i]);
    }
    return e;
}

int PowerCutFileIo::rename(const std::string& from, const std::string& to, RenameMode mode) {
    const std::string source = canonicalName(from), target = canonicalName(to);
    meet(source);
    meet(target);
    const std::optional<size_t> moved = current(source);
    struct stat replaced;
    // Two names of the same file do not count as replacing, because such a rename removes no file.
    // The stat must come first, as the old target can't be examined afterwards.
    const bool replaces = ::lstat(target.c_str(), &replaced) == 0 && current(target) != moved;
    const int e = FileIoWrapper::rename(from, to, mode);
    if (e == 0 && replaces)
        forgetIfLastName(replaced);
    return e;
}

int PowerCutFileIo::link(const std::string& from, const std::string& to) {
    const std::string source = canonicalName(from), target = canonicalName(to);
    meet(source);
    meet(target);
    // Called for its side effect: meet() skips a name it already knows, though that name may hold
    // another file by now, and this registers it.
    current(source);
    return FileIoWrapper::link(from, to);
}

int PowerCutFileIo::remove(const std::string& path) {
    const std::string name = canonicalName(path);
    meet(name);
    struct stat st;
    const bool present = current(name) && ::lstat(name.c_str(), &st) == 0;
    const int e = FileIoWrapper::remove(path);
    if (e == 0 && present)
        forgetIfLastName(st);
    return e;
}

int PowerCutFileIo::syncFolder(const std::string& folder) {
    const int e = FileIoWrapper::syncFolder(folder);
    if (e != 0)
        return e;
    const std::string synced = canonicalFolder(folder);
    // Covers only names directly in this folder, not in subfolders. A name that is gone becomes
    // empty, which makes its removal durable. current() may add files but never touches durable_,
    // so the loop stays valid.
    for (auto& [name, file] : durable_) {
        if (fs::path(name).parent_path() == fs::path(synced))
            file = current(name);
    }
    return 0;
}

void PowerCutFileIo::cut() {
    // First every name that holds something else than its durable file
    // goes; then each durable file is written back where a name still holds
    // it, or made anew, and gets its other names again.
    std::map<size_t, std::vector<std::string>> namesOf;
    // Example: a (file 0) was renamed over b (file 1) without a folder sync. Here b holds 0 but
    // wants 1, so it is unlinked; the second loop then makes a from file 0 and b from file 1.
    for (const auto& [name, want] : durable_) {
        const std::optional<size_t> now = current(name);
        if (now && now != want && ::unlink(name.c_str()) != 0)
            fail("remove", name);
        if (want)
            namesOf[*want].push_back(name);
    }
    for (const auto& [file, names] : namesOf) {
        const File f = files_[file];  // current() below may add to files_
        // A name that still holds the file is rewritten in place, which keeps its other hard links
        // attached; otherwise the file is created with its recorded mode.
        const auto kept = std::find_if(names.begin(), names.end(),
                                       [&](const std::string& name) { return current(name) == file; });
        const std::string& first = kept != names.end() ? *kept : names.front();
        if (kept != names.end())
            writeName(first, f.synced, O_TRUNC, 0);
        else
            writeName(first, f.synced, O_CREAT | O_EXCL, f.mode);
        for (const std::string& name : names) {
            if (name != first && !current(name) && ::link(first.c_str(), name.c_str()) != 0)
                fail("link", name);
        }
    }
    // The other maps hold indices into files_, so all four are emptied together.
    files_.clear();
    named_.clear();
    durable_.clear();
    open_.clear();
}

}  // namespace sys
