/*
 * Forwards both layout calls to a replaceable pair of functions in a function-local static,
 * testing each one separately, so either can be installed without the other.
 */
#include "platform/sys/keyboard_layouts.h"

#include <utility>

namespace sys {
namespace {
KeyboardLayouts& hooks() { static KeyboardLayouts h; return h; }
}  // namespace

std::vector<uint32_t> installedKeyboardLayouts() {
    return hooks().installed ? hooks().installed() : std::vector<uint32_t>{};
}

bool activateKeyboardLayout(uint32_t handle) {
    return hooks().activate ? hooks().activate(handle) : false;
}

KeyboardLayouts setKeyboardLayouts(KeyboardLayouts h) { std::swap(hooks(), h); return h; }

}  // namespace sys
