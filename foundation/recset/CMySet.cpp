/*
 * Keeps one current record of a table in a buffer supplied by the derived class and moves it to
 * and from the file by record number, where 0 means no current record. GoTo loads it, Write picks
 * a free number when there is none, and Delete cuts or marks the record before clearing it. The
 * journaled set adds a log entry to Write and Delete and holds the locks of file and log around
 * both steps.
 */
#include "foundation/recset/CMySet.h"

#include <cstring>
#include <vector>

#include "foundation/recset/FreeRecord.h"

// The buffer is borrowed: it must outlive its use here and hold a whole file record, because GoTo
// copies the file's record size into it.
CMySet::CMySet(const DataLocation& location, void* record) : location_(location), record_(record) {}

CMySet::~CMySet() = default;

void CMySet::GoTo(int n) {
    if (n <= 0) {
        Clear();
        return;
    }
    recNo_ = n;
    // A record cut short by the file's end reads as zeros past the cut, not
    // as the rest of the record read before; a failed read changes nothing.
    const size_t size = static_cast<size_t>(file_.File()->GetRecordSize());
    std::vector<unsigned char> read(size, 0);
    file_.ReadRecord(read.data(), n);
    std::memcpy(record_, read.data(), size);
}

int CMySet::Write() {
    LockSet locks;
    locks.AddWrite(file_);
    // The number is chosen under the write lock, so another writer that takes the lock cannot pick
    // the same free number before this record is stored.
    if (recNo_ <= 0)
        recNo_ = FindFreeRecNo();
    file_.WriteRecord(record_, recNo_);
    locks.UnlockAll();
    return recNo_;
}

int CMySet::ReadRecord(void* buffer, int n) {
    if (n <= 0)
        return 0;
    file_.ReadRecord(buffer, n);
    return n;
}

void CMySet::Delete() {
    LockSet locks;
    locks.AddWrite(file_);
    DeleteCurrent();
    Clear();
    locks.UnlockAll();
}

void CMySet::DeleteCurrent(int keep) {
    if (recNo_ <= 0)
        return;
    // With 10 records and keep 0, deleting record 10 cuts the file to 9; if 8 and 9 are blank they
    // go too and the number becomes 7. Deleting record 4 only blanks it, so the numbers of later
    // records stay valid.
    if (recNo_ != GetRecordCount() || recNo_ <= keep) {
        MarkDeleted();
        file_.WriteRecord(record_, recNo_);
        return;
    }
    file_.Truncate(recNo_ - 1);
    recNo_ = free_record::TrimBlankTail(file_, keep, [this](const void* r) { return IsEmptyRecord(r); });
}

int CMySet::FindFreeRecNo() {
    const std::unique_ptr<unsigned char[]> probe = search_ == kSearchOn ? NewRecord() : nullptr;
    return free_record::Find(file_, GetRecordCount(), search_, mode_, probe.get(),
                             [this](const void* r) { return IsEmptyRecord(r); });
}

void CMySet::AddReadLocks(LockSet& locks) {
    if (file_.IsOpen())
        locks.AddRead(file_);
}

void CMySet::AddWriteLocks(LockSet& locks) {
    if (file_.IsOpen())
        locks.AddWrite(file_);
}

CMySetLOG::CMySetLOG(int16_t tableId, const DataLocation& location, void* record)
    : CMySet(location, record), tableId_(tableId), log_(std::make_unique<CLog>(location)) {}

CMySetLOG::~CMySetLOG() { log_.reset(); }

void CMySetLOG::JournalChange(int32_t record, int16_t event) {
    log_->Add(static_cast<int16_t>(location_.GetCompany()), static_cast<int16_t>(location_.GetPremises()), tableId_,
              record, event);
}

int CMySetLOG::Write() {
    LockSet locks;
    AddWriteLocks(locks);
    // The base Write fills in recNo_, so the old number is needed afterwards to tell an added
    // record from a changed one.
    const int old = recNo_;
    const int n = CMySet::Write();
    JournalChange(n, old < 1 ? log_event::kAdded : log_event::kChanged);
    locks.UnlockAll();
    return n;
}

void CMySetLOG::Delete() {
    LockSet locks;
    AddWriteLocks(locks);
    if (recNo_ >= 1)  // with no current record nothing is deleted
        JournalChange(recNo_, log_event::kDeleted);
    CMySet::Delete();
    locks.UnlockAll();
}

void CMySetLOG::AddReadLocks(LockSet& locks) {
    CMySet::AddReadLocks(locks);
    log_->AddReadLocks(locks);
}

void CMySetLOG::AddWriteLocks(LockSet& locks) {
    CMySet::AddWriteLocks(locks);
    log_->AddWriteLocks(locks);
}
