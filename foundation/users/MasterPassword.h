#pragma once
// The Administrator's master password: a setting "AdminMasterPassword" under
// the register's key, holding the password transform as hex, never the clear
// text. There is no built-in value: without the setting (or with an empty
// one) no master password logs in. The application installs a reader over
// its settings store at start-up.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sys/scoped_hook.h"

namespace sys { class SettingsStore; }

namespace users {

constexpr char16_t kAdminMasterPasswordSetting[] = u"AdminMasterPassword";

// The stored value of a setting, or none when it is not set.
using SettingReader = std::function<std::optional<std::u16string>(const std::u16string& name)>;
// Returns the previous reader; an empty function restores the default.
SettingReader setSettingReader(SettingReader reader);
using ScopedSettingReader = sys::ScopedHook<SettingReader, &setSettingReader>;
// A reader over the text values the store's group holds now. They are taken
// once, so the reader reaches no store afterwards and serves any thread.
SettingReader ReaderOverValues(const sys::SettingsStore& store);

// The transform the setting holds; empty when it is off. A value that is not
// even-length hex, or holds a zero byte, counts as off rather than as some
// other password.
std::string AdminMasterPassword();
bool IsAdminMasterPassword(const std::string& transform);
// Stores the password's transform as the master password; the empty
// password removes it. False when the store could not be written, the
// password is longer than the login's password field (14 bytes) or holds a
// character that has no transform (kPasswordCharactersText).
bool StoreAdminMasterPassword(sys::SettingsStore& store, std::u16string_view password);

// A setting of the register's key through the installed reader; none when no
// reader is installed or the store lacks it. The register's other settings
// (the scramble key, the processor's default address) are read here too.
std::optional<std::u16string> ReadSetting(const std::u16string& name);
// The bytes of an even-length hex value, either case; none for anything else.
std::optional<std::string> HexSettingBytes(std::u16string_view hex);

}  // namespace users
