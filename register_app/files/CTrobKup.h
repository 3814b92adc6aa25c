#pragma once
// The register's customer file: "TrKup.dat" with "TrKupId.idx", which files
// both the customer code and the buyer identification of a record (each
// only when set), and the accounting number index "TrKupRt.idx". The payment
// and card-deposit dialogs look customers up; only the accounting link
// writes, and the document never saves a customer (card amounts it changes
// stay in memory).
#include <string>
#include <string_view>
#include <vector>

#include "register_app/files/KupRecord.h"
#include "register_app/files/RegisterTable.h"

struct KupRules {
    using Record = KupRecord;
    using Key = MLib::MString<38>;
    static constexpr const char16_t* kRecordFile = u"TrKup.dat";
    static constexpr const char16_t* kKeyIndex = u"TrKupId.idx";
    static constexpr const char16_t* kNumberIndex = u"TrKupRt.idx";
    static void Clear(KupRecord& rec) { rec = KupRecord{}; }
    static void Keys(const KupRecord& rec, std::vector<Key>& keys) {
        if (!rec.code.IsEmpty())
            keys.emplace_back(rec.code.view());
        if (!rec.buyerId.IsEmpty())
            keys.push_back(rec.buyerId);
    }
};

extern template class RegisterTable<KupRules>;

class CTrobKup : public RegisterTable<KupRules> {
public:
    static constexpr int kRecordSize = sizeof(KupRecord);

    explicit CTrobKup(const std::u16string& folder, Open open = Open::ForUse) : RegisterTable(folder, open) {}

    // Zeroed record, number 0.
    void Clear() { ClearRecord(); }
    // A customer code or a buyer identification (at most 37 characters).
    // False and a cleared record when neither files it.
    bool FindById(const MLib::MString<38>& id) { return FindByKey(id); }
    bool FindById(std::u16string_view id) { return FindByKey(MLib::MString<38>(id)); }
    bool FindById(const char16_t* id) { return FindById(std::u16string_view(id)); }
};
