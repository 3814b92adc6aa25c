#pragma once
// The register's goods file: "TrRb.dat" with the code index "TrRbEan.idx"
// and the accounting number index "TrRbRx.idx". The entry form looks goods
// up by code, the goods search by name; only the accounting link writes.
//
// Codes compare through the Serbian collation with case folded: "ab1" finds
// "AB1".
#include <string>
#include <string_view>
#include <vector>

#include "register_app/files/RbRecord.h"
#include "register_app/files/RegisterTable.h"

struct RbRules {
    using Record = RbRecord;
    using Key = MLib::MString<15>;
    static constexpr const char16_t* kRecordFile = u"TrRb.dat";
    static constexpr const char16_t* kKeyIndex = u"TrRbEan.idx";
    static constexpr const char16_t* kNumberIndex = u"TrRbRx.idx";
    static void Clear(RbRecord& rec);
    static void Keys(const RbRecord& rec, std::vector<Key>& keys) { keys.push_back(rec.code); }
};

extern template class RegisterTable<RbRules>;

class CTrobRb : public RegisterTable<RbRules> {
public:
    static constexpr int kRecordSize = sizeof(RbRecord);

    // One row of the name search as the list shows it.
    struct FoundRow {
        std::u16string number;  // "%6d." of the row index + 1
        std::u16string code;
        std::u16string name;
        std::u16string unit;
        std::u16string price;   // two decimals, decimal comma
    };

    explicit CTrobRb(const std::u16string& folder, Open open = Open::ForUse);

    // Also lets go of the search result.
    void Close();
    // Zeroed record, code "0", number 0.
    void Clear() { ClearRecord(); }
    // Outside any update, as the till does. False and a cleared record when
    // the code is not filed.
    bool FindByCode(const MLib::MString<15>& code) { return FindByKey(code); }
    bool FindByCode(std::u16string_view code) { return FindByKey(MLib::MString<15>(code)); }
    bool FindByCode(const char16_t* code) { return FindByCode(std::u16string_view(code)); }

    // The live records whose name holds the text (code page 1250, case
    // folded as the collation does), in file order, read under read locks.
    // An empty text finds nothing. Returns the number of rows.
    int SearchByName(std::u16string_view text);
    int GetFoundCount() const { return static_cast<int>(found_.size()); }
    // The row's texts; its record is read only when another row was asked
    // for last. A row outside the result gives empty texts; a record that
    // can no longer be read (a full copy emptied the file) throws
    // MFileException, for the list's caller to catch.
    const FoundRow& GetFoundRow(int row);
    // The row's code, at most 14 characters.
    void GetFoundCode(int row, MLib::MString<15>& code);

    // Deletes "TrRb.dat" of the folder, and its two index files with it,
    // unless the file stores the record size 93 (a missing file or one too
    // short for its prefix counts as 0). True when deleted. A size that
    // cannot be read throws MFileException naming the file; nothing goes.
    static bool CheckFormat(const std::u16string& folder);

private:
    void CacheRow(int row);

    std::vector<int> found_;  // record numbers in file order
    int cachedRow_ = -1;
    FoundRow cached_;
    MLib::MString<15> cachedCode_;
};
