/*
 * Holds one record of a file in a buffer the caller owns, with recNo_ as its number and 0 for
 * none. Write and Delete take the write lock themselves, whereas DeleteCurrent relies on its
 * caller for it.
 */
#include "accounting_db/ReceiptSetBase.h"

void ReceiptSetBase::GoTo(int n) {
    if (n <= 0) {
        Clear();
        return;
    }
    file_.ReadRecord(record_, n);
    recNo_ = n;
}

int ReceiptSetBase::Write() {
    LockSet locks;
    locks.AddWrite(file_);
    if (recNo_ <= 0)
        recNo_ = FindFreeRecNo();
    file_.WriteRecord(record_, recNo_);
    return recNo_;
}

int ReceiptSetBase::ReadRecord(void* buffer, int n) {
    if (n <= 0)
        return 0;
    file_.ReadRecord(buffer, n);
    return n;
}

void ReceiptSetBase::Delete() {
    LockSet locks;
    locks.AddWrite(file_);
    DeleteCurrent(0);
    Clear();
}

void ReceiptSetBase::DeleteCurrent(int keep) {
    if (recNo_ <= 0)
        return;
    int count = GetRecordCount();
    if (recNo_ != count || recNo_ <= keep) {
        MarkDeleted();
        file_.WriteRecord(record_, recNo_);
        return;
    }
    // With 5 records, 5 current and 3 and 4 blank, this cuts 5, 4 and 3 and stops on live record
    // 2.
    for (;;) {
        file_.Truncate(count - 1);
        count = --recNo_;
        if (recNo_ <= keep)
            return;
        GoTo(recNo_);
        if (!IsEmptyRecord(record_))
            return;
    }
}

void ReceiptSetBase::AddReadLocks(LockSet& locks) {
    if (file_.IsOpen())
        locks.AddRead(file_);
}

void ReceiptSetBase::AddWriteLocks(LockSet& locks) {
    if (file_.IsOpen())
        locks.AddWrite(file_);
}
