/*
 * Ties a premises' receipt headers to two indexes, one keyed by time and one by invoice number,
 * and finds receipts through them. A lookup walks an index from the wanted key while the key still
 * matches, reads the header behind an entry and checks it, since an entry alone does not prove a
 * live or matching receipt. The searches meant to stand alone take read locks on their own; the
 * key upkeep and the helpers take none and rely on locks the caller holds. FindStored joins the
 * parts: index first, then a backward scan of the headers.
 */
#include "accounting_db/CTrobRacFiles.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "accounting_db/ReceiptConversion.h"
#include "accounting_db/Reindex.h"
#include "foundation/mlib/LockSet.h"
#include "foundation/mlib/NumberedName.h"

namespace {

// Overloads for both key types, so that the templated walks can be written once.
bool SameKey(const RacTimeKey& a, const RacTimeKey& b) { return a == b; }
bool SameKey(const RacInvoiceKey& a, const RacInvoiceKey& b) { return a.Compare(b) == 0; }

}  // namespace

CTrobRacFiles::CTrobRacFiles(const DataLocation& location) : headers_(location) {
    const std::u16string& folder = location.GetCompanyFolder().Text();
    timeIndex_.Open(folder.c_str(), MLib::MakeNumberedName(kTimeIndexName, location.GetPremises()));
    invoiceIndex_.Open(folder.c_str(), MLib::MakeNumberedName(kInvoiceIndexName, location.GetPremises()));
}

void CTrobRacFiles::AddReadLocks(LockSet& locks) {
    headers_.AddReadLocks(locks);
    locks.AddRead(timeIndex_.Handle());
    locks.AddRead(invoiceIndex_.Handle());
}

// The header set goes first and brings its line file along, with the rule that lines are written
// back before headers.
void CTrobRacFiles::AddWriteLocks(LockSet& locks) {
    headers_.AddWriteLocks(locks);
    locks.AddWrite(timeIndex_.Handle());
    locks.AddWrite(invoiceIndex_.Handle());
}

void CTrobRacFiles::MendIndexes() {
    timeIndex_.Mend();
    invoiceIndex_.Mend();
}

// Copies the whole fixed-size field, bytes after a terminator included, so the key must be at
// least that large.
RacInvoiceKey CTrobRacFiles::InvoiceKey(const TROBHDR& h) {
    RacInvoiceKey key;
    std::memcpy(key.data(), h.invoiceNo, sizeof h.invoiceNo);
    return key;
}

bool CTrobRacFiles::SameReceipt(const TROBHDR& a, const TROBHDR& b) {
    return !a.IsEmpty() && a.registerNo == b.registerNo && a.issueTime == b.issueTime &&
           std::memcmp(a.invoiceNo, b.invoiceNo, sizeof a.invoiceNo) == 0;
}

// Equal keys may belong to several records, so the walk passes them one by one: with records 5 and
// 9 under one key, asking for 9 steps over 5. Another key or record 0 ends it.
template <class K>
bool CTrobRacFiles::HasEntry(IndexFile<K>& index, const K& key, int n) {
    index.BeginWalk(key);
    while (auto e = index.NextEntry()) {
        if (e->record == 0 || !SameKey(e->key, key))
            return false;
        if (e->record == n)
            return true;
    }
    return false;
}

// Each index is checked separately, so a record keyed in only one gets just the missing key and a
// repeated call adds no duplicate.
void CTrobRacFiles::EnsureKeys(const TROBHDR& h, int n) {
    const RacTimeKey time = TimeKey(h);
    if (!HasEntry(timeIndex_, time, n))
        timeIndex_.Insert(time, n);
    const RacInvoiceKey invoice = InvoiceKey(h);
    if (!HasEntry(invoiceIndex_, invoice, n))
        invoiceIndex_.Insert(invoice, n);
}

// The keys are computed from h, so h must still hold the values the record was keyed with; a
// changed header would give other keys.
void CTrobRacFiles::RemoveKeys(const TROBHDR& h, int n) {
    timeIndex_.Remove(TimeKey(h), n);
    invoiceIndex_.Remove(InvoiceKey(h), n);
}

bool CTrobRacFiles::HasTimeKey(const TROBHDR& h, int n) { return HasEntry(timeIndex_, TimeKey(h), n); }

// Guards against an index entry that names a record outside the file; h is then left untouched.
bool CTrobRacFiles::ReadHeader(int n, TROBHDR& h) {
    if (n < 1 || n > headers_.GetRecordCount())
        return false;
    headers_.FileRef().ReadRecord(&h, n);
    return true;
}

// The upper bound is inclusive: with to = 200 an entry at 200 is taken and one at 201 ends the
// walk. Numbers are appended unchecked, so deleted receipts can be among them.
void CTrobRacFiles::KeyedInTime(int64_t from, int64_t to, std::vector<int32_t>& records) {
    timeIndex_.BeginWalk(RacTimeKey(from));
    while (auto e = timeIndex_.NextEntry()) {
        if (e->record == 0 || e->key.GetTime() > to)
            break;
        records.push_back(e->record);
    }
}

void CTrobRacFiles::SearchByTime(std::vector<RacSearchHit>& hits, int64_t from, int64_t to,
                                 const CRacFilter& filter) {
    LockSet locks;
    AddReadLocks(locks);
    WalkTime(from, to, [&](int n, const TROBHDR& h) {
        if (filter.Accepts(h))
            hits.push_back(RacSearchHit{GetPremises(), n, h});
    });
    locks.UnlockAll();
}

// Text longer than kInvoiceLookupUnits is cut, so only its beginning decides the match. Returns 0
// when no live receipt has the key.
int CTrobRacFiles::FindByInvoice(std::u16string_view invoice) {
    const RacInvoiceKey key(invoice.substr(0, std::min(invoice.size(), kInvoiceLookupUnits)));
    LockSet locks;
    AddReadLocks(locks);
    int found = 0;
    invoiceIndex_.BeginWalk(key);
    while (auto e = invoiceIndex_.NextEntry()) {
        if (e->record == 0 || !SameKey(e->key, key))
            break;
        TROBHDR h;
        if (ReadHeader(e->record, h) && !h.IsEmpty()) {  // a deleted twin stays keyed after a reindexing
            found = e->record;
            break;
        }
    }
    locks.UnlockAll();
    return found;
}

bool CTrobRacFiles::Reindex(ProgressWindow** progressSlot) {
    ::Reindex rebuild(u"Trob računi", u"Reindeksiranje trob računa");
    rebuild.Index<RacTimeKey>(timeIndex_, [](const char* record, std::vector<RacTimeKey>& keys) {
        keys.push_back(TimeKey(*reinterpret_cast<const TROBHDR*>(record)));
    });
    rebuild.Index<RacInvoiceKey>(invoiceIndex_, [](const char* record, std::vector<RacInvoiceKey>& keys) {
        keys.push_back(InvoiceKey(*reinterpret_cast<const TROBHDR*>(record)));
    });
    // Every record is keyed, empty or not, as the back office's reindexing does.
    rebuild.Run(headers_.FileRef(), [](const char*) { return false; }, [this](LockSet& l) { AddWriteLocks(l); },
                progressSlot);
    return true;
}

std::vector<RacRecord> CTrobRacFiles::ListFlagged() {
    std::vector<RacRecord> list;
    LockSet locks;
    headers_.AddReadLocks(locks);
    const int count = headers_.GetRecordCount();
    for (int n = 1; n <= count; ++n) {
        TROBHDR h;
        headers_.FileRef().ReadRecord(&h, n);
        if (!h.IsEmpty() && h.oldFormatFlag != 0)
            list.push_back(RacRecord{n, h});
    }
    locks.UnlockAll();
    // Sorted on the copies after unlocking. Equal times keep record order and time 0 comes first:
    // records 3, 4, 5 with times 20, 0, 20 come out as 4, 3, 5.
    std::stable_sort(list.begin(), list.end(), [](const RacRecord& a, const RacRecord& b) {
        return a.header.processorTime < b.header.processorTime;
    });
    return list;
}

int CTrobRacFiles::FindInIndex(const TROBHDR& h) {
    const auto search = [&](auto& index, const auto& key) {
        index.BeginWalk(key);
        while (auto e = index.NextEntry()) {
            if (e->record == 0 || !SameKey(e->key, key))
                break;
            TROBHDR stored;
            if (ReadHeader(e->record, stored) && SameReceipt(stored, h))
                return static_cast<int>(e->record);
        }
        return 0;
    };
    // Only one index is asked: a numbered receipt missing from the invoice index is not looked for
    // by time, but left to FindNewestOfRegister.
    if (h.invoiceNo[0] != 0)
        return search(invoiceIndex_, InvoiceKey(h));
    return search(timeIndex_, TimeKey(h));  // unsigned: card deposits
}

// Backwards a cache block at a time, each block's records asked for in one
// list: the cache then reads the block once, where reading backwards one
// record at a time costs a read each (a round trip on a share), and every
// posting lock is held meanwhile.
int CTrobRacFiles::FindNewestOfRegister(const TROBHDR& h) {
    MLib::MFileRef& file = headers_.FileRef();
    const int perBlock = std::max(1, MLib::MFile::kBlockSize / static_cast<int>(sizeof(TROBHDR)));
    std::vector<int> numbers;
    std::vector<TROBHDR> block;
    for (int last = headers_.GetRecordCount(); last >= 1;) {
        // Rounds down to the block's first record: with 10 per block, last = 23 reads 21 to 23,
        // then 11 to 20, then 1 to 10.
        const int first = (last - 1) / perBlock * perBlock + 1;
        numbers.resize(static_cast<size_t>(last - first + 1));
        std::iota(numbers.begin(), numbers.end(), first);
        block.resize(numbers.size());
        file.ReadRecords(numbers, block.data());
        for (size_t i = block.size(); i-- > 0;) {
            const TROBHDR& stored = block[i];
            if (stored.IsEmpty() || stored.registerNo != h.registerNo)
                continue;
            // The register's newest live record decides alone; if it is another receipt, older
            // ones are not searched.
            return SameReceipt(stored, h) ? numbers[i] : 0;
        }
        last = first - 1;
    }
    return 0;
}

StoredReceipt CTrobRacFiles::FindStored(const TROBHDR& h) {
    StoredReceipt found;
    if (h.IsEmpty())
        return found;
    LockSet locks;
    AddReadLocks(locks);
    found.record = FindInIndex(h);
    if (found.record == 0)
        found.record = FindNewestOfRegister(h);
    if (found.record != 0) {
        TROBHDR stored;
        ReadHeader(found.record, stored);
        // A receipt found by the scan may lack its time key; it is then reported as stored but not
        // as posted, even with its posting field set.
        found.posted = stored.posting != 0 && HasTimeKey(stored, found.record);
    }
    locks.UnlockAll();
    return found;
}

bool ConvertAndReindexReceipts(const DataLocation& location) {
    const bool converted = ConvertReceiptFileAt(location);
    // The files are opened for reindexing only after a conversion took place, so the keys are
    // built from the converted records.
    if (converted)
        CTrobRacFiles(location).Reindex();
    return converted;
}
