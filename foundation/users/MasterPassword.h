#pragma once
// The Administrator's master password: a setting "AdminMasterPassword" under
// the register's key, holding the 8-byte password transform as hex, never
// the clear text. An empty value turns the master password off. The
// application installs a reader over its settings store; without one, or
// when the store lacks the value, the default applies.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sys/scoped_hook.h"

namespace users {

constexpr char16_t kAdminMasterPasswordSetting[] = u"AdminMasterPassword";
// The transform of the 8-character password the register has always had.
constexpr char16_t kAdminMasterPasswordDefault[] = u"B2F8A0E7EFD0B3BE";

// The stored value of a setting, or none when it is not set.
using SettingReader = std::function<std::optional<std::u16string>(const std::u16string& name)>;
// Returns the previous reader; an empty function restores the default.
SettingReader setSettingReader(SettingReader reader);
using ScopedSettingReader = sys::ScopedHook<SettingReader, &setSettingReader>;

// The transform the setting holds; empty when it is off. A value that is not
// even-length hex, or holds a zero byte, counts as off rather than as some
// other password.
std::string AdminMasterPassword();
bool IsAdminMasterPassword(const std::string& transform);

// A setting of the register's key through the installed reader; none when no
// reader is installed or the store lacks it. The register's other settings
// (the scramble key, the processor's default address) are read here too.
std::optional<std::u16string> ReadSetting(const std::u16string& name);
// The bytes of an even-length hex value, either case; none for anything else.
std::optional<std::string> HexSettingBytes(std::u16string_view hex);

}  // namespace users
