#pragma once
// A data folder with the register's goods and customer files, and what the
// tests read of them from outside the objects: a record's bytes, the free
// list and the entries of an index.
#include <string>
#include <vector>

#include "accounting_db/IndexFile.h"
#include "register_app/files/CTrobKup.h"
#include "register_app/files/CTrobRb.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/TempDir.h"

namespace goods_test {

struct Goods {
    std::u16string code;
    int32_t accountingNo;
    std::u16string name = u"ROBA";
    double price = 0;
    std::u16string unit = u"kom";
};

struct Customer {
    std::u16string code;
    std::u16string buyerId;
    int32_t accountingNo;
};

inline void Fill(RbRecord& rec, const Goods& g) {
    rec.SetCode(g.code);
    rec.SetName(g.name);
    rec.SetUnit(g.unit);
    rec.SetPrice(g.price);
    rec.SetAccountingNo(g.accountingNo);
}

inline void Fill(KupRecord& rec, const Customer& c) {
    rec.SetCode(c.code);
    rec.SetBuyerId(c.buyerId);
    rec.SetAccountingNo(c.accountingNo);
}

// A new record filed the way the accounting link files one; its number.
template <class Table, class Values>
int AddNew(Table& table, const Values& values) {
    table.Clear();
    Fill(table.Rec(), values);
    table.Save();
    return table.GetRecordNumber();
}

// Record n's bytes as the file stores them.
inline std::string RecordBytes(const testing_support::TempDir& dir, const char* file, int size, int n) {
    return testing_support::fileBytes(dir.path() / file).substr(12 + static_cast<size_t>((n - 1) * size),
                                                                 static_cast<size_t>(size));
}

inline bool SameKey(int a, int b) { return a == b; }
template <size_t N>
bool SameKey(const MLib::MString<N>& a, const MLib::MString<N>& b) { return a.Compare(b) == 0; }

// The record numbers filed under key k of an index, in index order.
template <class K>
std::vector<int> RecordsUnder(const testing_support::TempDir& dir, const char16_t* name, const K& key) {
    IndexFile<K> index;
    index.Open(dir.folder().c_str(), name);
    std::vector<int> out;
    index.BeginWalk(key);
    while (const auto e = index.NextEntry()) {
        if (e->record == 0 || !SameKey(e->key, key))
            break;
        out.push_back(e->record);
    }
    return out;
}

// The free list of a goods or customer file: records under key 0.
inline std::vector<int> FreeList(const testing_support::TempDir& dir, const char16_t* numberIndex) {
    return RecordsUnder<int>(dir, numberIndex, 0);
}

}  // namespace goods_test
