#pragma once
// The kinds of buyer identification ("SifIdKupca.dat") and of optional
// buyer data ("SifOptKup.dat") a receipt may name, each a two-column CSV
// table of a numeric code and a description in the data folder. Both are
// loaded at start-up; the register does not run without them.
#include <string>
#include <string_view>
#include <vector>

class AppMessages;

class CKupSifr {
public:
    static constexpr const char16_t* kIdKindsFile = u"SifIdKupca.dat";
    static constexpr const char16_t* kOptionalKindsFile = u"SifOptKup.dat";

    struct Entry {
        std::u16string code;  // "%d" of the integer in column 1; "0" when it is not one
        std::u16string text;  // column 2; empty when it is not text
    };

    // Loads the identification kinds, then (only when they loaded) the
    // optional kinds; IsLoaded tells whether both did.
    CKupSifr(std::u16string folder, AppMessages& messages);

    bool IsLoaded() const { return loaded_; }
    // A table of the folder; false (reported) unless it reads as exactly two columns.
    bool LoadTable(std::u16string_view name, std::vector<Entry>& list);
    // The first entry whose code is exactly the text, -1 when none.
    int FindCode(std::u16string_view code, bool idKinds) const;
    // Every identification is accepted, of every kind.
    bool CheckBuyerId(std::u16string_view kind, std::u16string_view id, bool idKinds) const;
    std::vector<Entry> GetEntries(bool idKinds) const { return List(idKinds); }

private:
    // Shown as a blocking error and logged.
    void ReportError(std::u16string_view text) const;
    const std::vector<Entry>& List(bool idKinds) const { return idKinds ? idKinds_ : optionalKinds_; }
    // The identification kind "11" has a check of its own; it accepts all.
    static bool CheckKind11(std::u16string_view id) { return true; }

    std::u16string folder_;
    AppMessages& messages_;
    bool loaded_ = false;
    std::vector<Entry> idKinds_;
    std::vector<Entry> optionalKinds_;
};
