#pragma once
// The register receipts of one premises in the accounting database, as
// files: "TrRacXX.dat" with its lines "TrRopXX.dat" ("XX" = the premises
// number), keyed by processor date-time in "TrRacXX.idx" (64-bit, signed)
// and by processor invoice number in "TrRacInvXX.idx" (30 UTF-16 units as
// one key). The posting of receipts builds on it; everything that only
// reads, searches or reindexes works here without goods.
//
// A reindexing keys every record, deleted ones included, so readers skip
// empty headers; an index entry past the record count is skipped too.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "accounting_db/IndexFile.h"
#include "accounting_db/ReceiptRecords.h"
#include "accounting_db/CTrobHdrSet.h"
#include "foundation/mlib/CTime.h"
#include "foundation/mlib/MWString.h"

class LockSet;
class ProgressWindow;

#pragma pack(push, 1)
// One receipt found by a search.
struct RacSearchHit {
    int32_t premises;  // +0 the location's premises number
    int32_t record;    // +4
    TROBHDR header;    // +8
};
#pragma pack(pop)
static_assert(sizeof(RacSearchHit) == 312);
static_assert(offsetof(RacSearchHit, record) == 4);
static_assert(offsetof(RacSearchHit, header) == 8);

struct RacRecord {
    int32_t record;
    TROBHDR header;
};

// Where a register's receipt already is, and whether its posting finished.
struct StoredReceipt {
    int record = 0;       // 0: not stored
    bool posted = false;  // a posting number and its date-time key
};

using RacTimeKey = MLib::CTime;
using RacInvoiceKey = MLib::MWString<TROBHDR::kTextUnits>;

class CTrobRacFiles {
public:
    static constexpr const char16_t* kTimeIndexName = u"TrRacXX.idx";
    static constexpr const char16_t* kInvoiceIndexName = u"TrRacInvXX.idx";
    // Invoice numbers are looked up by this many leading units.
    static constexpr size_t kInvoiceLookupUnits = 29;

    // The location must name a premises.
    explicit CTrobRacFiles(const DataLocation& location);

    // The header file, its lines, then both indexes.
    void AddReadLocks(LockSet& locks);
    void AddWriteLocks(LockSet& locks);
    // Under the write locks (IndexFile::Mend).
    void MendIndexes();

    static RacTimeKey TimeKey(const TROBHDR& h) { return RacTimeKey(h.processorTime); }
    // All 30 units as stored, terminated or not.
    static RacInvoiceKey InvoiceKey(const TROBHDR& h);
    // Two headers are one receipt: the same register, issue time and invoice
    // number. An empty header is no receipt.
    static bool SameReceipt(const TROBHDR& a, const TROBHDR& b);

    // Both keys of header h as record n, each only when not there yet.
    void EnsureKeys(const TROBHDR& h, int n);
    void RemoveKeys(const TROBHDR& h, int n);
    bool HasTimeKey(const TROBHDR& h, int n);

    // Appends the receipts signed in [from, to] that the filter accepts, in
    // date-time order. Takes read locks.
    void SearchByTime(std::vector<RacSearchHit>& hits, int64_t from, int64_t to, const CRacFilter& filter);
    // Calls visit(n, header) for every non-empty receipt keyed in [from, to],
    // in key order. Takes no lock.
    template <class Visit>
    void WalkTime(int64_t from, int64_t to, Visit visit);
    // The same in two steps, for a caller that makes room first: the records
    // keyed in [from, to], in key order, appended to records (deleted ones
    // and entries past the count included); then visit(n, header) for those
    // whose header is there and not empty. Take no lock.
    void KeyedInTime(int64_t from, int64_t to, std::vector<int32_t>& records);
    template <class Visit>
    void VisitHeaders(const std::vector<int32_t>& records, Visit visit);
    // The first live receipt whose invoice number equals the text's first
    // kInvoiceLookupUnits units; 0 when none.
    int FindByInvoice(std::u16string_view invoice);
    // Rebuilds both indexes from every record; returns true.
    bool Reindex(ProgressWindow** progressSlot = nullptr);
    // Non-empty receipts carrying the old-format flag, by processor date-time.
    std::vector<RacRecord> ListFlagged();
    // The stored copy of the register's receipt h: by its invoice key, by its
    // date-time key, then the newest receipt of its register (a register
    // finishes one receipt before it sends the next, so an appended receipt
    // whose posting broke off is its register's newest). Never by the
    // register's own record number, which a full copy renumbers.
    StoredReceipt FindStored(const TROBHDR& h);

    // Header n, or nothing when n lies past the record count.
    bool ReadHeader(int n, TROBHDR& h);

    CTrobHdrSet& Headers() { return headers_; }
    IndexFile<RacTimeKey>& TimeIndex() { return timeIndex_; }
    IndexFile<RacInvoiceKey>& InvoiceIndex() { return invoiceIndex_; }
    const DataLocation& GetLocation() const { return headers_.GetLocation(); }
    int GetPremises() const { return headers_.GetLocation().GetPremises(); }

private:
    template <class K>
    static bool HasEntry(IndexFile<K>& index, const K& key, int n);
    int FindInIndex(const TROBHDR& h);
    int FindNewestOfRegister(const TROBHDR& h);

    CTrobHdrSet headers_;
    IndexFile<RacTimeKey> timeIndex_;
    IndexFile<RacInvoiceKey> invoiceIndex_;
};

template <class Visit>
void CTrobRacFiles::WalkTime(int64_t from, int64_t to, Visit visit) {
    std::vector<int32_t> records;
    KeyedInTime(from, to, records);
    VisitHeaders(records, visit);
}

template <class Visit>
void CTrobRacFiles::VisitHeaders(const std::vector<int32_t>& records, Visit visit) {
    TROBHDR h;
    for (const int32_t n : records)
        if (ReadHeader(n, h) && !h.IsEmpty())
            visit(n, h);
}

// Converts the location's receipt file to the 304-byte format and, when that
// succeeds, reindexes it. The conversion's result.
bool ConvertAndReindexReceipts(const DataLocation& location);
