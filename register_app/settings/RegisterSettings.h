#pragma once
// Settings of the register's key that the configuration needs, read through
// the reader the application installs over its settings store
// (users::setSettingReader, beside the master password); a missing value
// takes the default built into this release. Each is read once, at its first
// use. A value that cannot be used is a configuration error, reported as a
// file error of the setting (MLib::FileError, cause 6).
#include <cstdint>
#include <string>
#include <vector>

namespace conf {

// The amounts of ScrambleText: 8 to 64 bytes as hex. Stored secrets depend on
// it, so a register keeps the key its records were written with.
constexpr char16_t kScrambleKeySetting[] = u"ScrambleKey";
constexpr char16_t kScrambleKeyDefault[] =
    u"5A1FC3077E92B46D08E13BA5D24C6F1997C2305EE84B1D6AF9037C5128B6E40D";

// The virtual processor's address of a new record and of the upgrade; the
// default comes from the build (REGISTER_DEFAULT_VPFR_URL) and must be https.
constexpr char16_t kVpfrUrlSetting[] = u"VpfrUrl";
std::u16string BuiltInVpfrUrl();

std::vector<uint8_t> ScrambleKey();
std::u16string DefaultVpfrUrl();

// Forgets what was read, so the next use reads the settings again (tests
// that install another reader).
void ForgetRegisterSettings();

}  // namespace conf
