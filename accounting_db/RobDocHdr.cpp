/*
 * Saves and deletes goods documents so that header, turnover lines and journal change under one
 * lock set. Both paths go through SaveAndPost: deleting is a save with no lines, followed by the
 * header set's own deletion.
 */
#include "accounting_db/RobDocHdr.h"

CMySetRobDocHdr::CMySetRobDocHdr(int docType, const DataLocation& location, void* record, bool withGoods)
    : CMySetHdr(docType, location, record, withGoods) {
    if (withGoods) {
        goods_ = std::make_unique<CRobaSet>(location);
        SetItems(std::make_unique<CRop>(location));
    }
}

CMySetRobDocHdr::~CMySetRobDocHdr() { goods_.reset(); }

void CMySetRobDocHdr::AddReadLocks(LockSet& locks) {
    CMySetHdr::AddReadLocks(locks);
    if (goods_)
        goods_->AddReadLocks(locks);
}

void CMySetRobDocHdr::AddWriteLocks(LockSet& locks) {
    CMySetHdr::AddWriteLocks(locks);
    if (goods_)
        goods_->AddWriteLocks(locks);
}

int CMySetRobDocHdr::SaveAndPost() {
    const int before = recNo_;
    try {
        LockSet locks;
        AddWriteLocks(locks);
        int16_t event = log_event::kChanged;
        if (recNo_ < 1) {
            event = log_event::kAdded;
            recNo_ = FindFreeRecNo();
        }
        int16_t kind = DocTypeToTurnoverKind(docType_);
        if (variant_ == kVariantUnjournaled)
            kind = static_cast<int16_t>(-kind);
        // Posting needs the record number and returns the key the header stores, so it stands
        // between choosing the number and writing the header.
        const uint32_t key = Turnover().PostDocument(recNo_, GetDocDate(), kind, *goods_);
        SetLinesKey(static_cast<int32_t>(key));
        file_.WriteRecord(record_, recNo_);
        if (variant_ != kVariantUnjournaled)
            JournalChange(recNo_, event);
        locks.UnlockAll();
    } catch (...) {
        // A new document that failed has no number again, so a retry asks for a free record
        // afresh.
        recNo_ = before;
        throw;
    }
    return recNo_;
}

void CMySetRobDocHdr::Delete() {
    LockSet locks;
    AddWriteLocks(locks);
    MarkDeleted();
    Items().ClearLines();
    SaveAndPost();
    CMySetHdr::Delete();
    locks.UnlockAll();
}
