#include "foundation/users/MasterPassword.h"

#include "foundation/mlib/Collation.h"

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
    std::optional<std::u16string> value;
    if (Reader())
        value = Reader()(kAdminMasterPasswordSetting);
    const std::u16string hex = value ? *value : std::u16string(kAdminMasterPasswordDefault);
    if (hex.size() % 2 != 0)
        return {};
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0 || (hi | lo) == 0)
            return {};
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

bool IsAdminMasterPassword(const std::string& transform) {
    const std::string master = AdminMasterPassword();
    return !master.empty() && MLib::CollateCompareNoCase(transform, master) == 0;
}

}  // namespace users
