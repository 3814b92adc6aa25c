/*
 * Gives plain strings the path operations of MPath: each edit builds a temporary MPath from the
 * text, runs one operation and assigns the resulting text back. The assignment comes last, so an
 * operation that throws leaves the caller's path as it was. The edits return the reference they
 * were given, so calls can be nested.
 */
#include "foundation/mlib/PathText.h"

#include "foundation/mlib/MPath.h"

namespace MLib {

std::u16string& AddBackslashStr(std::u16string& path) {
    return path = MPath(path).AddTrailingSeparator().Text();
}

std::u16string& RemoveBackslashStr(std::u16string& path) {
    return path = MPath(path).RemoveTrailingSeparator().Text();
}

std::u16string& AppendToPath(std::u16string& path, const char16_t* name) {
    // The null test must come first, as a string_view cannot be built from a null pointer.
    return name ? AppendToPath(path, std::u16string_view(name)) : path;
}

std::u16string& AppendToPath(std::u16string& path, std::u16string_view name) {
    return path = MPath(path).Append(name).Text();
}

std::u16string& SplitLastStr(std::u16string& path, std::u16string& out) {
    return path = MPath(path).SplitLast(out).Text();
}

std::u16string& RemoveLastStr(std::u16string& path) {
    return path = MPath(path).RemoveLast().Text();
}

void GetLastNameStr(const std::u16string& path, std::u16string& out) {
    MPath(path).GetFileName(out);
}

bool FileExists(std::u16string_view path) { return MPath::Exists(MPath(path).Text()); }

bool FolderHasFile(std::u16string_view folder, std::u16string_view name) {
    return MPath::Exists(MPath(folder).Append(name).Text());
}

std::u16string CreateFolderTree(std::u16string_view path) {
    MPath folder(path);
    folder.CreateFolders();
    return folder.Text();
}

// The join is stored in path before any folder is made, so path keeps the joined text if
// CreateFolderTree throws.
std::u16string& AppendAndCreateFolder(std::u16string& path, std::u16string_view name) {
    return path = CreateFolderTree(AppendToPath(path, name));
}

std::u16string& ToShortPath(std::u16string& path) { return path; }
std::u16string& ShortenFolderPart(std::u16string& path) { return path; }

}  // namespace MLib
