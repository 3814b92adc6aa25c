/*
 * Keeps one process-wide picker that pickFolder calls; while it is empty, pickFolder returns
 * nullopt, the same answer as a cancelled dialog.
 */
#include "platform/sys/folder_picker.h"

#include <utility>

namespace sys {
namespace {
FolderPicker& picker() { static FolderPicker f; return f; }
}  // namespace

std::optional<std::u16string> pickFolder(const std::u16string& title, const std::u16string& start) {
    return picker() ? picker()(title, start) : std::nullopt;
}

FolderPicker setFolderPicker(FolderPicker f) { std::swap(picker(), f); return f; }

}  // namespace sys
