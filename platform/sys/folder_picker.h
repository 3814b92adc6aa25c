#pragma once
// The folder picker the core asks for a folder. The application installs its
// dialog; tests install a scripted one. With none installed nothing is picked.
#include <functional>
#include <optional>
#include <string>

#include "platform/sys/scoped_hook.h"

namespace sys {

// The chosen folder, or nullopt when the user cancelled. The picker opens at
// `start` when it names a folder.
using FolderPicker =
    std::function<std::optional<std::u16string>(const std::u16string& title, const std::u16string& start)>;

std::optional<std::u16string> pickFolder(const std::u16string& title, const std::u16string& start = {});
// Returns the previous picker so a scope can put it back.
FolderPicker setFolderPicker(FolderPicker picker);
using ScopedFolderPicker = ScopedHook<FolderPicker, &setFolderPicker>;

}  // namespace sys
