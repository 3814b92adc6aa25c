/*
 * Carries out copies, moves and deletes on path lists and answers simple questions about file
 * status. The public calls split their lists and pass each pair to CopyOne or MoveOne, or each
 * path to DeleteOne, which do the work on the host file system. Nonzero flags reach these helpers
 * only as a yes or no for whole folders. Failures become false along the way, and a failed item
 * does not stop the ones after it.
 */
#include "foundation/mlib/FileOps.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "foundation/mlib/FileError.h"
#include "foundation/mlib/MPath.h"
#include "foundation/mlib/PathLists.h"
#include "platform/sys/folder_picker.h"
#include "platform/sys/fs.h"
#include "platform/sys/utf.h"

namespace MLib {
namespace {

namespace fs = std::filesystem;

std::string Native(std::u16string_view path) { return sys::toUtf8(MPath(path).Text()); }

// An invalid_argument raised while building the path becomes an empty result, which lets the
// folder-and-name calls return false instead of throwing.
std::optional<std::u16string> Join(std::u16string_view folder, std::u16string_view name) {
    try {
        return MPath(folder).Append(name).Text();
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

bool MakeParentFolder(const std::u16string& path) {
    try {
        MPath folder(path);
        folder.RemoveLast();
        // A bare file name has nothing left once its last part is removed, and then there is no
        // folder to create.
        if (!folder.IsEmpty())
            folder.CreateFolders();
        return true;
    } catch (const FileError&) {
        return false;
    } catch (const std::invalid_argument&) {
        return false;
    }
}

// symlink_status looks at the link itself, so a link to a folder does not count as a folder here.
// DeleteOne relies on this to remove the link rather than the contents behind it.
bool IsRealFolder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(path, ec));
}

bool CopyOne(const std::u16string& destination, const std::u16string& source, bool wholeFolders) {
    if (!MakeParentFolder(destination))
        return false;
    const std::string from = Native(source), to = Native(destination);
    std::error_code ec;
    if (wholeFolders && IsRealFolder(from)) {
        // Links inside the folder are copied as links, and files already at the destination are
        // replaced; other files there stay.
        fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing |
                               fs::copy_options::copy_symlinks, ec);
        return !ec;
    }
    // Without whole-folder mode a folder source ends up here too and fails, since copy_file takes
    // regular files. A link to a file is followed, so the destination receives the contents.
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    return !ec;
}

bool DeleteOne(const std::u16string& path, bool wholeFolders) {
    const std::string target = Native(path);
    // remove_all reports no error for a path that does not exist, but a missing path fails the
    // folder test and goes to unlink, which makes the result false.
    if (wholeFolders && IsRealFolder(target)) {
        std::error_code ec;
        fs::remove_all(target, ec);
        return !ec;
    }
    return unlink(target.c_str()) == 0;
}

// The delete runs only after a complete copy. When it fails, both source and destination exist and
// the result is false.
bool MoveOne(const std::u16string& destination, const std::u16string& source, bool wholeFolders) {
    return CopyOne(destination, source, wholeFolders) && DeleteOne(source, wholeFolders);
}

// Runs op over each pair of two lists of equal length; every pair is tried.
template <class Op>
bool EachPair(const std::vector<std::u16string>& destinations, const std::vector<std::u16string>& sources, Op op) {
    if (destinations.size() != sources.size())
        return false;
    bool all = true;
    // op stands to the left of && so that it still runs after an earlier pair has failed; swapping
    // the operands would skip the remaining pairs.
    for (size_t i = 0; i < sources.size(); ++i)
        all = op(destinations[i], sources[i]) && all;
    return all;
}

// An empty source list is refused here because EachPair on two empty lists would report success.
// Lists of unequal length fail before anything is touched.
template <class Op>
bool EachListPair(std::u16string_view destination, std::u16string_view source, Op op) {
    const std::vector<std::u16string> sources = SplitPathList(source);
    return !sources.empty() && EachPair(SplitPathList(destination), sources, op);
}

// stat follows links, so times and sizes are those of the target.
bool StatOf(std::u16string_view path, struct stat& st) {
    return stat(Native(path).c_str(), &st) == 0;
}

}  // namespace

bool CopyFileTo(std::u16string_view destination, std::u16string_view source, unsigned flags) {
    return EachListPair(destination, source,
                        [flags](const auto& d, const auto& s) { return CopyOne(d, s, flags != 0); });
}

bool MoveFileTo(std::u16string_view destination, std::u16string_view source, unsigned flags) {
    return EachListPair(destination, source,
                        [flags](const auto& d, const auto& s) { return MoveOne(d, s, flags != 0); });
}

bool DeletePath(std::u16string_view path, unsigned flags) {
    const std::vector<std::u16string> paths = SplitPathList(path);
    // An empty list counts as failure, unlike in DeleteFiles, where an empty vector gives true.
    bool all = !paths.empty();
    for (const std::u16string& p : paths)
        all = DeleteOne(p, flags != 0) && all;
    return all;
}

bool CopyFileBetweenFolders(std::u16string_view destinationFolder, std::u16string_view sourceFolder,
                            std::u16string_view name, unsigned flags) {
    // Both paths are built before the copy starts, so a bad name or folder changes nothing on
    // disk.
    const auto to = Join(destinationFolder, name), from = Join(sourceFolder, name);
    return to && from && CopyFileTo(*to, *from, flags);
}

bool MoveFileBetweenFolders(std::u16string_view destinationFolder, std::u16string_view sourceFolder,
                            std::u16string_view name, unsigned flags) {
    const auto to = Join(destinationFolder, name), from = Join(sourceFolder, name);
    return to && from && MoveFileTo(*to, *from, flags);
}

bool DeleteFolderFile(std::u16string_view folder, std::u16string_view name, unsigned flags) {
    const auto path = Join(folder, name);
    return path && DeletePath(*path, flags);
}

// Each element may itself be a path list, because CopyFileTo splits it again; an inner pair of
// unequal lengths fails alone.
bool CopyFiles(const std::vector<std::u16string>& destinations, const std::vector<std::u16string>& sources,
               unsigned flags) {
    return EachPair(destinations, sources, [flags](const auto& d, const auto& s) { return CopyFileTo(d, s, flags); });
}

bool MoveFiles(const std::vector<std::u16string>& destinations, const std::vector<std::u16string>& sources,
               unsigned flags) {
    return EachPair(destinations, sources, [flags](const auto& d, const auto& s) { return MoveFileTo(d, s, flags); });
}

bool DeleteFiles(const std::vector<std::u16string>& paths, unsigned flags) {
    bool all = true;
    for (const std::u16string& p : paths)
        all = DeletePath(p, flags) && all;
    return all;
}

// Unlike CopyFiles, this joins each side into one list, so the counts are compared once, over
// everything, after splitting.
bool CopyFileList(const std::vector<std::u16string>& destinations, const std::vector<std::u16string>& sources,
                  unsigned flags) {
    return CopyFileTo(JoinPathList(destinations), JoinPathList(sources), flags);
}

// Nothing is caught here, so errors from building the path reach the caller as well as those from
// the rename.
void RenameFileInPlace(std::u16string_view folder, std::u16string_view oldName, std::u16string_view newName) {
    MPath path(folder);
    path.Append(oldName).Rename(newName);
}

int64_t GetFileCreationTime(std::u16string_view path) {
    int64_t seconds = 0;
    return sys::birthTime(Native(path), seconds) == 0 ? seconds : 0;
}

int64_t GetFileModificationTime(std::u16string_view path) {
    struct stat st;
    return StatOf(path, st) ? static_cast<int64_t>(st.st_mtime) : 0;
}

int64_t GetFileSize(std::u16string_view path) {
    struct stat st;
    // A file of 5368709120 bytes gives 1073741824. The masked value is never negative, so -1 can
    // only mean a failed status call.
    return StatOf(path, st) ? static_cast<int64_t>(static_cast<uint64_t>(st.st_size) & 0xFFFFFFFFu) : -1;
}

bool SetCurrentFolder(std::u16string_view path) { return chdir(Native(path).c_str()) == 0; }

bool BrowseForFolder(char16_t* buffer, std::u16string_view title, size_t size) {
    const std::optional<std::u16string> folder = sys::pickFolder(std::u16string(title));
    // The folder must be shorter than size to leave room for the NUL: a size of 4 takes at most 3
    // characters. On failure the buffer is left untouched.
    if (!buffer || !folder || folder->size() >= size)
        return false;
    std::copy(folder->begin(), folder->end(), buffer);
    buffer[folder->size()] = u'\0';
    return true;
}

}  // namespace MLib
