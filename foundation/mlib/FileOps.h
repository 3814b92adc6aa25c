#pragma once
// Copy, move and delete of files, file status and the current folder.
//
// The flags are the Windows shell file operation's; 0 asks for the plain
// file functions. Any other value gives the same plain operations, except
// that a source folder is copied, moved or deleted with everything in it;
// the flags' other meanings (confirmations, progress, undo) do not apply.
// A source or destination may be a path list (PathLists.h): the operation
// runs over each pair. Results are flags; nothing here throws, except the
// renames.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/mlib/PathBuffers.h"

namespace MLib {

// The destination's folder is created first; an existing file is replaced.
bool CopyFileTo(std::u16string_view destination, std::u16string_view source, unsigned flags = 0);
// Copies, then deletes the source when the copy succeeded; the result is
// that of the delete. A failed copy leaves the source in place.
bool MoveFileTo(std::u16string_view destination, std::u16string_view source, unsigned flags = 0);
// False for a missing file.
bool DeletePath(std::u16string_view path, unsigned flags = 0);

bool CopyFileBetweenFolders(std::u16string_view destinationFolder, std::u16string_view sourceFolder,
                            std::u16string_view name, unsigned flags = 0);
bool MoveFileBetweenFolders(std::u16string_view destinationFolder, std::u16string_view sourceFolder,
                            std::u16string_view name, unsigned flags = 0);
bool DeleteFolderFile(std::u16string_view folder, std::u16string_view name, unsigned flags = 0);

// Pair by pair; true only when every step succeeded (all are tried).
bool CopyFiles(const std::vector<std::u16string>& destinations, const std::vector<std::u16string>& sources,
               unsigned flags = 0);
bool MoveFiles(const std::vector<std::u16string>& destinations, const std::vector<std::u16string>& sources,
               unsigned flags = 0);
bool DeleteFiles(const std::vector<std::u16string>& paths, unsigned flags = 0);
bool CopyFileList(const std::vector<std::u16string>& destinations, const std::vector<std::u16string>& sources,
                  unsigned flags = 0);

// Never over an existing file; throws FileError as MPath::Rename.
void RenameFileInPlace(std::u16string_view folder, std::u16string_view oldName, std::u16string_view newName);

// Seconds since 1970; 0 when the status cannot be read, and for the
// creation time also where the file system keeps none.
int64_t GetFileCreationTime(std::u16string_view path);
int64_t GetFileModificationTime(std::u16string_view path);
// The size's low 32 bits, or -1.
int64_t GetFileSize(std::u16string_view path);

bool SetCurrentFolder(std::u16string_view path);

// Asks the installed folder picker (sys::setFolderPicker); on success the
// chosen folder is written into the buffer. False when nothing was picked
// or the folder does not fit.
bool BrowseForFolder(char16_t* buffer, std::u16string_view title, size_t size = kPathBufSize);

}  // namespace MLib
