/*
 * Chooses a Serbian keyboard layout from the handles the system lists and activates that exact
 * handle; a separate test reads the effective user id.
 */
#include "foundation/mlib/Environment.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/sys/keyboard_layouts.h"

namespace MLib {

std::optional<uint32_t> MatchSerbianKeyboard(std::span<const uint32_t> installed) {
    installed = installed.first(std::min<size_t>(installed.size(), 10));
    // Preference outranks list position: with 0x041A081A listed before 0x0424081A, the second is
    // still returned.
    for (uint32_t preferred : SerbianKeyboardLayouts)
        for (uint32_t handle : installed)
            if ((handle & 0xFFFF0FFF) == preferred)
                return handle;
    return std::nullopt;
}

bool ActivateSerbianKeyboard() {
    const std::vector<uint32_t> installed = sys::installedKeyboardLayouts();
    const auto match = MatchSerbianKeyboard(installed);
    return match && sys::activateKeyboardLayout(*match);
}

bool IsProcessElevated() {
    return geteuid() == 0;
}

}  // namespace MLib
