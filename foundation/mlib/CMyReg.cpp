/*
 * Reads, writes, deletes and lists settings grouped in sections. The value methods all go through
 * GetSection, which finds the section's store or makes one from the scope, company and application
 * that SetKeyPath fixed. Listing works apart from this, on a copy of the names that OpenForEnum
 * takes and NextValueName hands out.
 */
#include "foundation/mlib/CMyReg.h"

#include <algorithm>
#include <cstring>

#include "foundation/mlib/ResText.h"
#include "platform/sys/fs.h"
#include "platform/sys/utf.h"

namespace MLib {

// A number outside 0 to 0xFFFF gives an empty text that is still not null, so SetKeyPath would use
// it as a name and not fall back to its default.
RegName::RegName(int id) : null_(false) {
    if (id >= 0 && id <= 0xFFFF)
        text_ = LoadResText(static_cast<unsigned>(id));
}

void CMyReg::SetKeyPath(RegName company, RegName application, int hive) {
    company_ = company.IsNull() ? std::u16string(kRegistryCompany) : company.Text();
    if (application.IsNull()) {
        const std::string program = sys::programPath();
        // "/opt/app/tool" gives "tool". Without a slash rfind returns npos, and npos + 1 wraps to
        // 0, so the whole text is taken.
        application_ = sys::fromUtf8(program.substr(program.rfind('/') + 1));
    } else {
        application_ = application.Text();
    }
    hive_ = hive;
    keyPath_ = MPath(u"Software");
    keyPath_.Append(company_).Append(application_);
}

sys::SettingsScope CMyReg::Scope() const {
    return hive_ ? sys::SettingsScope::Machine : sys::SettingsScope::User;
}

void CMyReg::RequireKeyPath() {
    // SetKeyPath begins the path with "Software", so an empty path means that it has not run yet.
    if (keyPath_.IsEmpty())
        SetKeyPath(nullptr, nullptr, 0);
}

// The store sits behind a pointer, so the returned reference survives growth of sections_, but not
// a DeleteSection of the same name.
sys::SettingsStore& CMyReg::GetSection(RegName section) {
    for (const SECKEY& key : sections_)
        if (key.name == section.Text() && key.store)
            return *key.store;
    RequireKeyPath();
    sections_.push_back({section.Text(),
                         std::make_unique<sys::SettingsStore>(Scope(), company_, application_, section.Text())});
    return *sections_.back().store;
}

std::u16string CMyReg::GetString(RegName section, std::u16string_view value, std::u16string_view def) {
    const std::optional<std::u16string> text = GetSection(section).readString(value);
    return text ? *text : std::u16string(def);
}

int CMyReg::GetInt(RegName section, std::u16string_view value, int def) {
    return GetSection(section).readInt(value).value_or(def);
}

int CMyReg::ReadBinary(RegName section, std::u16string_view value, void* buffer, int size) {
    const std::optional<std::string> bytes = GetSection(section).readBinary(value);
    if (!bytes || size <= 0)
        return 0;
    // A longer value is cut without notice: 10 stored bytes with size 4 copy 4 and return 4.
    const size_t n = std::min(bytes->size(), static_cast<size_t>(size));
    std::memcpy(buffer, bytes->data(), n);
    return static_cast<int>(n);
}

bool CMyReg::WriteString(RegName section, std::u16string_view value, std::u16string_view text) {
    return GetSection(section).writeString(value, text);
}

bool CMyReg::WriteInt(RegName section, std::u16string_view value, int number) {
    return GetSection(section).writeInt(value, number);
}

bool CMyReg::WriteBinary(RegName section, std::u16string_view value, const void* bytes, int length) {
    // A negative length would turn into a huge size_t in the cast below.
    if (length < 0)
        return false;
    return GetSection(section).writeBinary(value,
                                           std::string_view(static_cast<const char*>(bytes), static_cast<size_t>(length)));
}

bool CMyReg::DeleteValue(RegName section, std::u16string_view value) {
    return GetSection(section).deleteValue(value);
}

bool CMyReg::DeleteSection(RegName section) {
    // The section's own hive: deleting the user's copy of a machine section
    // would throw away settings nobody asked to lose.
    const bool deleted = GetSection(section).deleteGroup();
    std::erase_if(sections_, [&](const SECKEY& key) { return key.name == section.Text(); });
    return deleted;
}

void CMyReg::OpenForEnum(RegName section) {
    enumNames_.reset();
    RequireKeyPath();
    // A store of its own, built from the current key path and not added to sections_, even if an
    // earlier path's store is kept there.
    enumNames_ = sys::SettingsStore(Scope(), company_, application_, section.Text()).valueNames();
    enumIndex_ = 0;
}

std::optional<std::u16string> CMyReg::NextValueName() {
    if (!enumNames_)
        return std::nullopt;
    if (static_cast<size_t>(enumIndex_) < enumNames_->size())
        return (*enumNames_)[static_cast<size_t>(enumIndex_++)];
    // Dropping the list ends the enumeration: after two names the third call gives none, and so do
    // later ones until OpenForEnum runs again.
    enumNames_.reset();
    return std::nullopt;
}

}  // namespace MLib
