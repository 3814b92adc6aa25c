#pragma once
// A small table the way the accounting tables keep their indexes: a record
// file "Fix.dat" of 24-byte records and two index files,
//   "FixNr.idx" (int, the record's number; blank records under key 0) and
//   "FixCd.idx" (15-byte text, the record's code; blank records left out).
// Record: +0 live flag (0 = blank), +4 number, +8 code[15], +23 unused.
#include <cstdio>
#include <cstring>
#include <string>

#include "accounting_db/KeylessRecords.h"
#include "accounting_db/Reindex.h"
#include "foundation/mlib/LockSet.h"
#include "foundation/mlib/MFileRegistry.h"

namespace index_test {

class FixtureTable {
public:
    static constexpr int kRecordSize = 24;

    explicit FixtureTable(const std::u16string& folder) : folder_(folder) {
        file.Open(folder_.c_str(), u"Fix.dat", kRecordSize, MLib::MFile::kHeaderMode | MLib::MFile::kShared, 0);
        // A damaged index must not keep the table from being reindexed.
        try {
            numbers.Open(folder_.c_str(), u"FixNr.idx");
        } catch (const MLib::MFileException&) {
        }
        try {
            codes.Open(folder_.c_str(), u"FixCd.idx");
        } catch (const MLib::MFileException&) {
        }
    }

    static bool IsBlank(const char* record) { return GetInt(record) == 0; }
    static int NumberOf(const char* record) { return GetInt(record + 4); }
    static MLib::MString<15> CodeOf(const char* record) {
        MLib::MString<15> code;
        std::memcpy(code.data(), record + 8, 15);
        return code;
    }

    // The first thing of each update: what a killed writer left counted
    // without its keys is taken back or completed.
    void AddWriteLocks(LockSet& locks) {
        locks.AddWrite(file);
        locks.AddWrite(numbers.Handle());
        locks.AddWrite(codes.Handle());
        Keyless().Settle(file, IsBlank, [](char* record) { PutInt(record, 0); });
    }

    KeylessRecords Keyless() {
        KeylessRecords mend;
        mend.Index(numbers, NumberKeys(), {0}).Index(codes, CodeKeys());
        return mend;
    }

    // Appends a live record and files its keys; returns its number.
    int Add(int number, const std::string& code) {
        LockSet locks;
        AddWriteLocks(locks);
        char record[kRecordSize] = {};
        PutInt(record, 1);
        PutInt(record + 4, number);
        std::memcpy(record + 8, MLib::MString<15>(code).data(), 15);
        const int r = file.GetRecordCount() + 1;
        file.WriteRecord(record, r);
        numbers.Insert(number, r);
        codes.Insert(CodeOf(record), r);
        return r;
    }

    void Delete(int r) {
        LockSet locks;
        AddWriteLocks(locks);
        char record[kRecordSize];
        file.ReadRecord(record, r);
        numbers.Remove(NumberOf(record), r);
        codes.Remove(CodeOf(record), r);
        char blank[kRecordSize] = {};
        file.WriteRecord(blank, r);
        numbers.Insert(0, r);
    }

    int Reindex(ProgressWindow** progress = nullptr) {
        ::Reindex job(u"Fiksture", u"Reindeksiranje fikstura");
        job.Index(numbers, NumberKeys(), {0}).Index(codes, CodeKeys());
        return job.Run(file, IsBlank, [this](LockSet& l) { AddWriteLocks(l); }, progress);
    }

    IndexCheckReport CheckNumbers() {
        return numbers.Check(file.GetRecordCount(), KeysOfRecords<int>(file, IsBlank, NumberKeys(), {0}));
    }
    IndexCheckReport CheckCodes() {
        return codes.Check(file.GetRecordCount(), KeysOfRecords<MLib::MString<15>>(file, IsBlank, CodeKeys()));
    }

    MLib::MFileRef file;
    IndexFile<int> numbers;
    IndexFile<MLib::MString<15>> codes;

private:
    static int GetInt(const char* p) { return index_detail::LoadLE<int32_t>(reinterpret_cast<const unsigned char*>(p)); }
    static void PutInt(char* p, int v) { index_detail::StoreLE<int32_t>(reinterpret_cast<unsigned char*>(p), v); }
    static RecordBytesKeysFn<int> NumberKeys() {
        return [](const char* record, std::vector<int>& keys) { keys.push_back(NumberOf(record)); };
    }
    static RecordBytesKeysFn<MLib::MString<15>> CodeKeys() {
        return [](const char* record, std::vector<MLib::MString<15>>& keys) { keys.push_back(CodeOf(record)); };
    }

    std::u16string folder_;
};

// The code of the record numbered number: "K" and six digits, so codes sort as numbers do.
inline std::string CodeOf(int number) {
    char text[16];
    std::snprintf(text, sizeof text, "K%06d", number);
    return text;
}

// Records 1..n in one update, record r with number r and code CodeOf(r):
// the code index (15-byte keys, 53 to a leaf, 44 to an inner page) fills in order.
inline void Build(const std::u16string& folder, int n) {
    FixtureTable table(folder);
    LockSet update;
    table.AddWriteLocks(update);
    for (int r = 1; r <= n; ++r)
        table.Add(r, CodeOf(r));
}

}  // namespace index_test
