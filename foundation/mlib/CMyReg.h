#pragma once
// Settings below one key path Software / company / application, one store
// per section (sys::SettingsStore: an INI file of QSettings standing in for
// the registry). Stores are kept from a section's first use to the object's
// end or DeleteSection, so repeated reads reuse them. Section names compare
// exactly: "settings" and "Settings" are two sections.
//
// Reading a missing section or value gives the default and creates nothing.
// Writes and deletions report whether the store saved them; the machine's
// hive (hive flag not 0) is read-only here, so they report false there.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/mlib/MPath.h"
#include "platform/sys/settings_store.h"

namespace MLib {

// The company key the register's settings live under.
inline constexpr char16_t kRegistryCompany[] = u"Lumvar";

// A company, application or section name: a text, or the number (at most
// 0xFFFF) of a text of the program's string table. Null means none given.
class RegName {
public:
    RegName(std::nullptr_t) {}
    RegName(const char16_t* text) : null_(text == nullptr), text_(text ? text : u"") {}
    RegName(std::u16string_view text) : null_(false), text_(text) {}
    RegName(const std::u16string& text) : null_(false), text_(text) {}
    RegName(int id);

    bool IsNull() const { return null_; }
    const std::u16string& Text() const { return text_; }

private:
    bool null_ = true;
    std::u16string text_;
};

class CMyReg {
public:
    struct SECKEY {
        std::u16string name;
        std::unique_ptr<sys::SettingsStore> store;
    };

    CMyReg() = default;
    CMyReg(const CMyReg&) = delete;
    CMyReg& operator=(const CMyReg&) = delete;

    // A null company is kRegistryCompany, a null application the program
    // file's name. Sections already used keep their stores.
    void SetKeyPath(RegName company, RegName application, int hive);
    // The key path set, as "Software/<company>/<application>"; empty before.
    const MPath& GetKeyPath() const { return keyPath_; }

    // Sets the default key path first when none is set.
    sys::SettingsStore& GetSection(RegName section);

    std::u16string GetString(RegName section, std::u16string_view value, std::u16string_view def = {});
    int GetInt(RegName section, std::u16string_view value, int def);
    // Copies at most size bytes of the value; the count copied, 0 when the
    // value cannot be read.
    int ReadBinary(RegName section, std::u16string_view value, void* buffer, int size);

    bool WriteString(RegName section, std::u16string_view value, std::u16string_view text);
    bool WriteInt(RegName section, std::u16string_view value, int number);
    bool WriteBinary(RegName section, std::u16string_view value, const void* bytes, int length);
    bool DeleteValue(RegName section, std::u16string_view value);
    // The section with everything below it; its store is dropped either way.
    bool DeleteSection(RegName section);

    // Takes the section's value names as they are now; NextValueName then
    // gives each once and, at the end, none (and the enumeration is over).
    void OpenForEnum(RegName section);
    std::optional<std::u16string> NextValueName();

private:
    sys::SettingsScope Scope() const;
    void RequireKeyPath();

    int enumIndex_ = 0;
    std::optional<std::vector<std::u16string>> enumNames_;
    int hive_ = 0;
    std::vector<SECKEY> sections_;
    MPath keyPath_;
    std::u16string company_;
    std::u16string application_;
};

}  // namespace MLib
