#pragma once
// Installed keyboard layouts (Windows-style handles: high word the layout,
// low word the language) and activating one. On Linux the desktop owns the
// layout: with nothing installed the list is empty and nothing is activated;
// the shop sets up the "rs(latin)" layout itself.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/sys/scoped_hook.h"

namespace sys {

struct KeyboardLayouts {
    std::function<std::vector<uint32_t>()> installed;
    std::function<bool(uint32_t handle)> activate;
};

std::vector<uint32_t> installedKeyboardLayouts();
bool activateKeyboardLayout(uint32_t handle);
// Returns the previous hooks.
KeyboardLayouts setKeyboardLayouts(KeyboardLayouts hooks);
using ScopedKeyboardLayouts = ScopedHook<KeyboardLayouts, &setKeyboardLayouts>;

}  // namespace sys
