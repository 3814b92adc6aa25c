/*
 * Walks source folders beside their destinations and then copies, moves or deletes what was found.
 * WalkFolder pairs up the lists and WalkPair descends, creating destination folders and collecting
 * files and folders in a FolderWalk. The tree operations finish the walk before they touch a file,
 * then hand the lists to the calls in FileOps and, where folders must go, to RemoveFolders. An
 * incomplete walk does not stop them: they handle what was collected and return false.
 */
#include "foundation/mlib/FolderTree.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "foundation/mlib/FileError.h"
#include "foundation/mlib/FileOps.h"
#include "foundation/mlib/MPath.h"
#include "foundation/mlib/PathLists.h"
#include "platform/sys/utf.h"

namespace MLib {
namespace {

namespace fs = std::filesystem;

struct Entry {
    std::u16string name;
    bool folder;  // a real folder, not a link to one
};

// On failure entries may already hold part of the folder; WalkPair then drops them and lists
// nothing from it.
bool ReadFolder(const std::u16string& folder, std::vector<Entry>& entries) {
    std::error_code ec;
    fs::directory_iterator it(sys::toUtf8(folder), ec);
    if (ec)
        return false;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            return false;
        // is_directory follows links, so the second test is needed to keep a link to a folder from
        // being entered.
        const bool isFolder = it->is_directory(ec) && !it->is_symlink(ec);
        entries.push_back({sys::fromUtf8(it->path().filename().string()), isFolder});
    }
    // Sorted, so a walk's lists do not depend on the directory's order.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return !ec;
}

bool WalkPair(const MPath& destination, const MPath& source, bool recursive, FolderWalk& out) {
    std::vector<Entry> entries;
    // The source is read before the destination is created, so a missing source leaves no empty
    // destination behind.
    if (!ReadFolder(source.Text(), entries))
        return false;
    try {
        destination.CreateFolders();
    } catch (const FileError&) {
        return false;
    }
    bool all = true;
    for (const Entry& e : entries) {
        MPath to(destination), from(source);
        to.Append(e.name);
        from.Append(e.name);
        if (!e.folder) {
            out.destinationFiles.push_back(to.Text());
            out.sourceFiles.push_back(from.Text());
        } else if (recursive) {
            // The recursive call comes first so that a failed subfolder does not keep its siblings
            // from being walked. Without recursive, subfolders are neither entered nor listed.
            all = WalkPair(to, from, recursive, out) && all;
        }
    }
    // Adding the folder after its children gives a/b before a, the order rmdir needs, since it
    // removes only empty folders.
    out.folders.push_back(source.Text());
    return all;
}

}  // namespace

bool WalkFolder(std::u16string_view destinations, std::u16string_view sources, bool recursive, unsigned flags,
                FolderWalk& out) {
    const std::vector<std::u16string> to = SplitPathList(destinations), from = SplitPathList(sources);
    if (from.empty() || to.size() != from.size())
        return false;
    bool all = true;
    for (size_t i = 0; i < from.size(); ++i) {
        // The try sits inside the loop so that one bad pair does not end the walk. Results are
        // appended to out, which is not cleared first.
        try {
            all = WalkPair(MPath(to[i]), MPath(from[i]), recursive, out) && all;
        } catch (const std::invalid_argument&) {
            all = false;  // an empty folder text
        }
    }
    return all;
}

bool CollectTree(std::u16string_view destinations, std::u16string_view sources, bool recursive, unsigned flags,
                 CollectedTree& out) {
    FolderWalk walk;
    const bool ok = WalkFolder(destinations, sources, recursive, flags, walk);
    // The lists are filled even when the walk failed, so the caller receives the partial result
    // along with false.
    out.destinationFiles = JoinStringList(walk.destinationFiles);
    out.sourceFiles = JoinStringList(walk.sourceFiles);
    out.folders = JoinStringList(walk.folders);
    return ok;
}

// A folder that still holds something, such as a file that could not be moved, survives because
// rmdir refuses it.
void RemoveFolders(std::u16string_view list) {
    for (const std::u16string& folder : SplitPathList(list))
        rmdir(sys::toUtf8(folder).c_str());
}

bool CopyFolderTree(std::u16string_view destination, std::u16string_view source, bool recursive, unsigned flags) {
    FolderWalk walk;
    const bool walked = WalkFolder(destination, source, recursive, flags, walk);
    // CopyFiles stands before walked so that the files found are copied even after a partial walk.
    return CopyFiles(walk.destinationFiles, walk.sourceFiles) && walked;
}

bool MoveFolderTree(const std::vector<std::u16string>& destinations, const std::vector<std::u16string>& sources,
                    unsigned flags) {
    FolderWalk walk;
    const bool walked = WalkFolder(JoinPathList(destinations), JoinPathList(sources), true, flags, walk);
    const bool moved = MoveFiles(walk.destinationFiles, walk.sourceFiles);
    // This must follow the moves, as the folders are not empty until then.
    RemoveFolders(JoinPathList(walk.folders));
    return moved && walked;
}

bool DeleteFolderFiles(std::u16string_view folder, unsigned flags) {
    FolderWalk walk;
    // The folder serves as its own destination, so the walk's folder creation meets only folders
    // it has just read.
    const bool walked = WalkFolder(folder, folder, true, flags, walk);
    return DeleteFiles(walk.sourceFiles) && walked;
}

bool DeleteFolderTree(std::u16string_view folder, unsigned flags) {
    FolderWalk walk;
    const bool walked = WalkFolder(folder, folder, true, flags, walk);
    const bool deleted = DeleteFiles(walk.sourceFiles);
    RemoveFolders(JoinPathList(walk.folders));
    bool gone = true;
    // RemoveFolders reports nothing, so success is judged by whether each top folder still exists.
    // A folder missing from the start still gives false, because its walk failed.
    for (const std::u16string& f : SplitPathList(folder))
        gone = !MPath::Exists(f) && gone;
    return walked && deleted && gone;
}

bool DeleteFolderTrees(const std::vector<std::u16string>& folders, unsigned flags) {
    bool all = true;
    for (const std::u16string& f : folders)
        all = DeleteFolderTree(f, flags) && all;
    return all;
}

}  // namespace MLib
