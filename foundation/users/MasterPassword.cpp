/*
 * Keeps the Administrator's master password in a setting, as the hex of its transform, and
 * compares typed transforms with it. Reading goes through one reader shared by the whole program,
 * while storing writes directly to the given store. A reader made by ReaderOverValues holds a
 * snapshot, so a newly stored password is seen only once a fresh reader is installed.
 */
#include "foundation/users/MasterPassword.h"

#include <map>

#include "foundation/mlib/Collation.h"
#include "foundation/users/UserRecord.h"
#include "platform/sys/settings_store.h"

namespace users {
namespace {

SettingReader& Reader() {
    static SettingReader reader;
    return reader;
}

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

}  // namespace

SettingReader setSettingReader(SettingReader reader) {
    SettingReader old = std::move(Reader());
    Reader() = std::move(reader);
    return old;
}

std::string AdminMasterPassword() {
    const std::optional<std::u16string> value = ReadSetting(kAdminMasterPasswordSetting);
    if (!value)
        return {};
    const std::optional<std::string> bytes = HexSettingBytes(*value);
    // The compare stops at the first NUL, so "410042" would otherwise count as the single byte
    // 0x41, and a value starting with 00 as the empty password.
    if (!bytes || bytes->find('\0') != std::string::npos)
        return {};
    return *bytes;
}

bool IsAdminMasterPassword(const std::string& transform) {
    const std::string master = AdminMasterPassword();
    // The empty test is needed because an empty typed password has an empty transform, which would
    // equal a master password that is off.
    return !master.empty() && MLib::CollateCompareNoCase(transform, master) == 0;
}

bool StoreAdminMasterPassword(sys::SettingsStore& store, std::u16string_view password) {
    // Removal also counts as done when the delete reports false but no text can be read under the
    // name afterwards.
    if (password.empty())
        return store.deleteValue(kAdminMasterPasswordSetting) || !store.readString(kAdminMasterPasswordSetting);
    // The login's password field takes no more: a longer one could never be typed.
    const std::optional<std::string> transform = UserPasswordTransform(password);
    if (!transform || transform->size() > kMaxPasswordBytes)
        return false;
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string hex;
    for (const char c : *transform) {
        // The cast comes before the shift because char may be signed: 0xC5 must give the digits C
        // and 5, not a negative index.
        hex += kDigits[static_cast<uint8_t>(c) >> 4];
        hex += kDigits[static_cast<uint8_t>(c) & 15];
    }
    return store.writeString(kAdminMasterPasswordSetting, hex);
}

SettingReader ReaderOverValues(const sys::SettingsStore& store) {
    std::map<std::u16string, std::u16string> values;
    for (const std::u16string& name : store.valueNames())
        if (std::optional<std::u16string> text = store.readString(name))
            values.emplace(name, std::move(*text));
    // The closure owns the map, so it stays usable after the store is gone.
    return [values = std::move(values)](const std::u16string& name) -> std::optional<std::u16string> {
        const auto it = values.find(name);
        if (it == values.end())
            return std::nullopt;
        return it->second;
    };
}

std::optional<std::string> HexSettingBytes(std::u16string_view hex) {
    // An empty text passes this test and yields an empty string rather than none.
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

std::optional<std::u16string> ReadSetting(const std::u16string& name) {
    // Calling an empty std::function would throw, so a missing reader is answered as a setting
    // that is not set.
    if (!Reader())
        return std::nullopt;
    return Reader()(name);
}

}  // namespace users
