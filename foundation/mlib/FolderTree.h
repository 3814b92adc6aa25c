#pragma once
// Walks over folder trees and the copy, move and delete of whole trees.
// Folder arguments may be path lists (PathLists.h): every destination /
// source pair is walked. A symlinked folder is never followed: the walk
// lists the link as a file, so deleting a tree removes the link and leaves
// what it points to alone.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace MLib {

struct FolderWalk {
    std::vector<std::u16string> destinationFiles;  // where each file found goes
    std::vector<std::u16string> sourceFiles;       // each file found
    std::vector<std::u16string> folders;           // source folders, children before their parent
};

// Each destination folder is created when its source exists. False when a
// source folder is missing or cannot be read, or a destination folder
// cannot be made; what was found is kept in out.
bool WalkFolder(std::u16string_view destinations, std::u16string_view sources, bool recursive, unsigned flags,
                FolderWalk& out);

struct CollectedTree {
    std::unique_ptr<char16_t[]> destinationFiles, sourceFiles, folders;  // double-terminated lists
};
bool CollectTree(std::u16string_view destinations, std::u16string_view sources, bool recursive, unsigned flags,
                 CollectedTree& out);

// Removes each (empty) folder of the list; failures are ignored.
void RemoveFolders(std::u16string_view list);

// Each file found copied over any existing one; true when all succeeded.
bool CopyFolderTree(std::u16string_view destination, std::u16string_view source, bool recursive, unsigned flags = 0);
// Every file moved, then the emptied source folders removed.
bool MoveFolderTree(const std::vector<std::u16string>& destinations, const std::vector<std::u16string>& sources,
                    unsigned flags = 0);
// Every file of the tree deleted, the folders kept.
bool DeleteFolderFiles(std::u16string_view folder, unsigned flags = 0);
// Every file deleted, then the folders; true when the folder is gone.
bool DeleteFolderTree(std::u16string_view folder, unsigned flags = 0);
bool DeleteFolderTrees(const std::vector<std::u16string>& folders, unsigned flags = 0);

}  // namespace MLib
