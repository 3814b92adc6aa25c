/*
 * Keeps the goods records of one premises in a record file with two indexes, one by master and one
 * by base article. Write locks file and indexes, then Store checks the buffer, picks a number for
 * a new record and lets UpdateIndexes compare it with the stored one, move its keys and choose the
 * journal event before the record is written. Deleted records stay in the file, filed under key 0
 * of the master index, where FindFreeRecNo takes numbers for new records.
 */
#include <cstring>
#include <memory>
#include <vector>

#include "accounting_db/GoodsRecordBytes.h"
#include "accounting_db/CRobaSet.h"
#include "foundation/mlib/NumberedName.h"

namespace {

constexpr int kFlags = MLib::MFile::kHeaderMode | MLib::MFile::kShared;

ROBAOBJ PremisesRecordOf(const char* record) {
    ROBAOBJ r;
    std::memcpy(&r, record, sizeof r);
    return r;
}

// The keys of a live premises record, as a reindexing files them.
void MasterKeys(const char* record, std::vector<int>& keys) {
    const int master = PremisesRecordOf(record).master;  // a copy: the record is packed
    keys.push_back(master);
}
// A base article of 0 means the record is no package, so it gets no key here, just as in
// UpdateIndexes.
void BaseKeys(const char* record, std::vector<int>& keys) {
    const int base = PremisesRecordOf(record).baseArticle;
    if (base != 0)
        keys.push_back(base);
}

}  // namespace

CRobaSetObj::CRobaSetObj(const DataLocation& location, ROBAOBJ* buffer, CLog* log)
    : CGoodsPart(location, buffer), rec_(buffer), log_(log) {
    const char16_t* folder = location.GetCompanyFolder().Text().c_str();
    const int premises = location.GetPremises();
    file_.Open(folder, MLib::MakeNumberedName(u"RobaXX.dat", premises), sizeof(ROBAOBJ), kFlags, 0);
    masterIdx_.Open(folder, MLib::MakeNumberedName(u"RobaXX.idx", premises));
    pkIdx_.Open(folder, MLib::MakeNumberedName(u"RobapkXX.idx", premises));
}

CRobaSetObj::~CRobaSetObj() = default;

void CRobaSetObj::ClearRecord(ROBAOBJ& r) {
    // The zero bytes also leave deleted at 0, so a cleared record counts as live.
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    r.switch62 = 1;
}

std::unique_ptr<unsigned char[]> CRobaSetObj::NewRecord() {
    return std::make_unique<unsigned char[]>(sizeof(ROBAOBJ));
}

std::unique_ptr<unsigned char[]> CRobaSetObj::CopyRecord() { return goods_bytes::CopyOf(*rec_); }

bool CRobaSetObj::IsEmptyRecord(const void* record) { return goods_bytes::DeletedFlagSet(record); }

void CRobaSetObj::Clear() {
    ClearRecord(*rec_);
    // The number must go with the contents: Store takes a number above 0 as an existing record and
    // would overwrite it.
    ClearRecNo();
}

void CRobaSetObj::AddReadLocks(LockSet& locks) {
    CMySet::AddReadLocks(locks);
    locks.AddRead(masterIdx_.Handle());
    locks.AddRead(pkIdx_.Handle());
}

void CRobaSetObj::AddWriteLocks(LockSet& locks) {
    CMySet::AddWriteLocks(locks);
    locks.AddWrite(masterIdx_.Handle());
    locks.AddWrite(pkIdx_.Handle());
    // Settling works on the file and both indexes, so it comes after their locks.
    freeRecords_.Settled(SettleKeylessRecords());
}

// A premises record is written back after its master (with the master's
// raised use count) and the journal entry, so one its writer left without
// keys is the last part of its update on disk and is completed.
KeylessRecords::Outcome CRobaSetObj::SettleKeylessRecords() {
    KeylessRecords records;
    records.Index<int>(masterIdx_, MasterKeys, {0}).Index<int>(pkIdx_, BaseKeys);
    return records.Settle(file_, goods_bytes::IsDeletedRecord, goods_bytes::MarkDeleted,
                          [](const char*, int32_t) { return true; });
}

int CRobaSetObj::FindFreeRecNo() { return freeRecords_.Take(masterIdx_, 0, file_, goods_bytes::IsDeletedRecord); }

int CRobaSetObj::Write() {
    LockSet locks;
    AddWriteLocks(locks);
    const int16_t event = Store();
    const auto company = static_cast<int16_t>(location_.GetCompany());
    const auto premises = static_cast<int16_t>(location_.GetPremises());
    if (event != 0)
        log_->Add(company, premises, kTableId, recNo_, event);
    // A price change on a record that is no package is also logged as 0x800 for each package filed
    // under it; the package records themselves are not written here.
    if ((event & 0x400) && rec_->baseArticle == 0) {
        for (int32_t package : pkIdx_.RecordsOf(recNo_))
            log_->Add(company, premises, kTableId, package, 0x800);
    }
    locks.UnlockAll();
    return recNo_;
}

// As in the master: only a live stored record gives up its keys, so writing
// a deleted record again never lists it free twice.
bool CRobaSetObj::UpdateIndexes(bool isNew, int16_t& event) {
    // The result tells the caller whether the record differs from the file; when it does not,
    // event stays as it was passed in.
    const int n = recNo_;
    ROBAOBJ& cur = *rec_;
    const bool live = cur.deleted == 0;
    if (isNew) {
        event = log_event::kAdded;
        masterIdx_.Insert(live ? cur.master : 0, n);
        if (live && cur.baseArticle != 0)
            pkIdx_.Insert(int{cur.baseArticle}, n);
        return true;
    }
    ROBAOBJ stored;
    file_.ReadRecord(&stored, n);
    if (std::memcmp(&stored, &cur, sizeof stored) == 0)
        return false;
    const bool wasLive = stored.deleted == 0;
    event = log_event::kChanged;
    // The old key comes from the stored record. Changing the base from 5 to 8 removes (5, n) and
    // inserts (8, n); deleting only removes.
    if (live != wasLive || stored.baseArticle != cur.baseArticle) {
        if (wasLive && stored.baseArticle != 0)
            pkIdx_.Remove(int{stored.baseArticle}, n);
        if (live && cur.baseArticle != 0)
            pkIdx_.Insert(int{cur.baseArticle}, n);
    }
    // Deleting moves n from its master's key to key 0, where it can be reused; reviving moves it
    // back.
    if (live != wasLive) {
        masterIdx_.Remove(wasLive ? stored.master : 0, n);
        masterIdx_.Insert(live ? cur.master : 0, n);
    }
    if (!live) {
        event = log_event::kDeleted;
        return true;
    }
    if (stored.price != cur.price)
        event |= 0x400;
    if (stored.packagePrice != cur.packagePrice)
        event |= 0x800;
    // If nothing but the stock differs, the record is still written but event 0 keeps it out of
    // the journal.
    ROBAOBJ withStock = stored;
    withStock.stock = cur.stock;
    if (wasLive && std::memcmp(&withStock, &cur, sizeof cur) == 0)
        event = 0;
    return true;
}

void CGoodsPart::Delete() {
    if (recNo_ <= 0)
        return;
    // The mark must precede Write, because UpdateIndexes reads it from the buffer.
    MarkDeleted();
    Write();
    Clear();
}

int16_t CGoodsPart::Store() {
    CheckStorable();
    const bool isNew = recNo_ <= 0;
    if (isNew)
        recNo_ = FindFreeRecNo();
    int16_t event = 0;
    // UpdateIndexes must run before the write: it reads the old record at this number to find the
    // keys to remove.
    if (UpdateIndexes(isNew, event))
        file_.WriteRecord(GetRecord(), recNo_);
    return event;
}

void CGoodsPart::WriteAt(int n) {
    recNo_ = n;
    LockSet locks;
    AddWriteLocks(locks);
    CheckStorable();
    // A deleted record over a deleted or missing one leaves the free list
    // alone: no free number is taken and lost.
    int16_t event = 0;
    if (n <= GetRecordCount())
        UpdateIndexes(false, event);
    else if (!IsEmptyRecord(GetRecord()))
        UpdateIndexes(true, event);
    file_.WriteRecord(GetRecord(), n);
    locks.UnlockAll();
}

int CRobaSetObj::FindByMaster(int master) {
    // Key 0 holds the free records, so a search for it would return a deleted one.
    if (master == 0)
        return 0;
    return masterIdx_.Find(master);
}

int CRobaSetObj::GetMasterRecNo(int n) {
    if (n < 1 || n > GetRecordCount())
        return 0;
    ROBAOBJ r;
    file_.ReadRecord(&r, n);
    return r.deleted != 0 ? 0 : r.master;
}

bool CRobaSetObj::IsPackageBase() {
    return recNo_ > 0 && pkIdx_.Find(recNo_) != 0;
}
