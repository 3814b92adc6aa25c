#pragma once
// Path joins and splits on plain strings, with '/' as the separator ('\\' in
// a text taken in is normalised to it). The "Backslash" names are the
// system's own and stay, though the separator they add or drop is '/'.
#include <string>
#include <string_view>

namespace MLib {

// Trailing blanks removed, then '/' appended when missing / one trailing '/'
// removed. An empty text throws std::invalid_argument.
std::u16string& AddBackslashStr(std::u16string& path);
std::u16string& RemoveBackslashStr(std::u16string& path);
// A null name leaves the path as it is; see MPath::Append.
std::u16string& AppendToPath(std::u16string& path, const char16_t* name);
std::u16string& AppendToPath(std::u16string& path, std::u16string_view name);
// See MPath::SplitLast and MPath::RemoveLast.
std::u16string& SplitLastStr(std::u16string& path, std::u16string& out);
std::u16string& RemoveLastStr(std::u16string& path);
void GetLastNameStr(const std::u16string& path, std::u16string& out);

bool FileExists(std::u16string_view path);
bool FolderHasFile(std::u16string_view folder, std::u16string_view name);

// See MPath::CreateFolders (FileError cause 3, std::invalid_argument).
std::u16string CreateFolderTree(std::u16string_view path);
std::u16string& AppendAndCreateFolder(std::u16string& path, std::u16string_view name);

// Linux has no short (8.3) names: both leave the path as it is.
std::u16string& ToShortPath(std::u16string& path);
std::u16string& ShortenFolderPart(std::u16string& path);

}  // namespace MLib
