/*
 * Stores the partner cards, an entry per debt document, with an index by partner that also lists
 * free entries under key 0. Write gives out ids from a counter in the file header and moves an
 * entry's key when its partner changes. Taking the write locks first settles entries left without
 * a key, so Write then works on an index that matches the file.
 */
#include "accounting_db/CKomKart.h"

#include <cstddef>
#include <cstring>

namespace {

int32_t PartnerOf(const char* record) {
    int32_t partner;
    std::memcpy(&partner, record + offsetof(KOMKART, partner), sizeof partner);
    return partner;
}

bool IsBlankEntry(const char* record) { return PartnerOf(record) == 0; }
// Only the partner is cleared; the other fields keep their old bytes.
void MakeBlankEntry(char* record) { std::memset(record + offsetof(KOMKART, partner), 0, sizeof(int32_t)); }

void PartnerKeys(const char* record, std::vector<int>& keys) { keys.push_back(PartnerOf(record)); }

}  // namespace

CKomKart::CKomKart(const DataLocation& location) : CMySet(location, &rec_) {
    location_.SetNeedsPremises(0);
    const std::u16string& folder = location_.GetCompanyFolder().Text();
    file_.Open(folder.c_str(), u"KomKart.dat", sizeof(KOMKART),
               MLib::MFile::kHeaderMode | MLib::MFile::kShared | MLib::MFile::kCounterHeader, kHeaderSize);
    byPartner_.Open(folder.c_str(), u"KomKart.idx");
    Clear();
}

CKomKart::~CKomKart() = default;

std::unique_ptr<unsigned char[]> CKomKart::NewRecord() { return std::make_unique<unsigned char[]>(sizeof(KOMKART)); }

std::unique_ptr<unsigned char[]> CKomKart::CopyRecord() {
    auto copy = std::make_unique_for_overwrite<unsigned char[]>(sizeof(KOMKART));
    std::memcpy(copy.get(), &rec_, sizeof rec_);
    return copy;
}

// Reads the partner from the very start of the record, so it must stay the first field of KOMKART.
bool CKomKart::IsEmptyRecord(const void* record) {
    int32_t partner;
    std::memcpy(&partner, record, sizeof partner);
    return partner == 0;
}

void CKomKart::Clear() {
    rec_ = KOMKART{};
    recNo_ = 0;
}

void CKomKart::AddReadLocks(LockSet& locks) {
    CMySet::AddReadLocks(locks);
    locks.AddRead(byPartner_.Handle());
}

void CKomKart::AddWriteLocks(LockSet& locks) {
    CMySet::AddWriteLocks(locks);
    locks.AddWrite(byPartner_.Handle());
    // Needs the locks on both the record file and the index, so it follows them.
    freeRecords_.Settled(SettleKeylessRecords());
}

KeylessRecords CKomKart::Keys() {
    KeylessRecords records;
    records.Index<int>(byPartner_, PartnerKeys, {0});
    return records;
}

KeylessRecords::Outcome CKomKart::SettleKeylessRecords() { return Keys().Settle(file_, IsBlankEntry, MakeBlankEntry); }

void CKomKart::SettleKeylessRecord(int r) {
    // Record 0, an entry not yet written, is passed over, like a number past the end.
    if (r >= 1 && r <= GetRecordCount())
        Keys().SettleRecord(file_, r, IsBlankEntry, MakeBlankEntry);
}

std::string CKomKart::CheckIndexes() {
    return byPartner_.Check(GetRecordCount(), KeysOfRecords<int>(file_, IsBlankEntry, PartnerKeys, {0})).Text();
}

bool CKomKart::NamesDebt(int r, const KOMKART& debt) {
    // Partner 0 is refused, or a blank debt could match a blank entry. Premises and code are not
    // compared.
    if (r < 1 || r > GetRecordCount() || debt.partner == 0)
        return false;
    KOMKART entry;
    file_.ReadRecord(&entry, r);
    return entry.partner == debt.partner && entry.kind == debt.kind && entry.id == debt.id &&
           entry.debtRecord == debt.debtRecord && byPartner_.Holds(int32_t{debt.partner}, r);
}

int CKomKart::FindFreeRecNo() { return freeRecords_.Take(byPartner_, 0, file_, IsBlankEntry); }

int32_t CKomKart::GetLastId() {
    int32_t last = 0;
    file_.ReadHeader(&last);
    return last;
}

int CKomKart::Write() {
    LockSet locks;
    AddWriteLocks(locks);
    int r = recNo_;
    if (r <= 0) {
        r = FindFreeRecNo();
        // An id already set, such as a debt's own stamp, is kept and the counter stays put.
        // Otherwise a counter at 41 gives 42 and is stored as 42. The unsigned sum wraps past
        // 2147483647 to a negative number, which ListCards still sorts as the higher one.
        if (rec_.id == 0) {
            // The counter is read and raised under the lock: ids stay unique
            // between registers.
            const int32_t id = static_cast<int32_t>(static_cast<uint32_t>(GetLastId()) + 1);
            rec_.id = id;
            file_.WriteHeader(&id);
        }
        byPartner_.Insert(int32_t{rec_.partner}, r);
    } else {
        KOMKART stored;
        file_.ReadRecord(&stored, r);
        // The partner is the only key. Going from 7 to 0 moves the entry to the free ones.
        if (stored.partner != rec_.partner) {
            byPartner_.Remove(int32_t{stored.partner}, r);
            byPartner_.Insert(int32_t{rec_.partner}, r);
        }
    }
    file_.WriteRecord(&rec_, r);
    recNo_ = r;
    // Resets the record number too, so the next Write adds an entry instead of reusing this one;
    // the caller still gets r.
    if (rec_.partner == 0)
        Clear();
    locks.UnlockAll();
    return r;
}

int CKomKart::ListCards(std::vector<KOMKART>& cards, int32_t partner) {
    LockSet locks;
    AddReadLocks(locks);
    // The blank entry at position 0 is what stops the insertion below.
    cards.assign(1, KOMKART{});
    byPartner_.BeginWalk(partner);
    while (auto e = byPartner_.NextEntry()) {
        if (e->record == 0 || e->key > partner)
            break;
        KOMKART entry;
        file_.ReadRecord(&entry, e->record);
        auto at = cards.end();
        // Sorts each entry in from the end: with ids 5 and 9 listed, 7 goes between them. Stopping
        // at an equal id keeps index order.
        while (at - 1 != cards.begin() && static_cast<uint32_t>((at - 1)->id) > static_cast<uint32_t>(entry.id))
            --at;
        cards.insert(at, entry);
    }
    locks.UnlockAll();
    return static_cast<int>(cards.size()) - 1;
}

// Find gives record 0 when nothing is filed. For partner 0 the answer concerns free entries.
bool CKomKart::HasCards(int32_t partner) { return byPartner_.Find(partner) != 0; }
