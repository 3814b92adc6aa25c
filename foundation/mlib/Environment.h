#pragma once
// Start-up helpers on the host system.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace MLib {

// Serbian Latin keyboard layouts in order of preference.
inline constexpr uint32_t SerbianKeyboardLayouts[] = {
    0xF0C0081A, 0xF0C1081A, 0x0424081A, 0x041A081A, 0x081A081A, 0x181A081A, 0x081A041A,
};

// The installed handle to activate: the first preferred layout that one of
// the first ten installed handles equals once its bits 12-15 are cleared.
std::optional<uint32_t> MatchSerbianKeyboard(std::span<const uint32_t> installed);
// Activates the match among the installed layouts; false (nothing changed)
// when there is none. On Linux the desktop owns the layout and none is listed.
bool ActivateSerbianKeyboard();

inline constexpr std::u16string_view GetSerbianLocaleName() { return u"sr-Latn-RS"; }

// Always true here: the checks it guarded are about older Windows.
inline constexpr bool IsVistaOrLater() { return true; }
// Running as root.
bool IsProcessElevated();

inline constexpr bool InvertIf(bool flag, bool value) { return flag ? !value : value; }

}  // namespace MLib
