/*
 * Moves one current record between its file, the name/value map and the caller. GoTo fills it, the
 * map calls convert it, and Write or Delete changes the file at the current number. On a shared
 * file the caller must already hold the lock for those two.
 */
#include "foundation/recset/RecSet.h"

#include <cassert>

#include "foundation/recset/FreeRecord.h"

RecSet::RecSet(int16_t tableId, const DataLocation& location, MLib::MFileRef* file)
    : tableId_(tableId), location_(location), file_(file) {
    location_.SetNeedsPremises(TableInfo.at(static_cast<size_t>(tableId)).needsPremises);
}

RecSet::~RecSet() = default;

int RecSet::FindFreeRecNo() {
    const auto probe = searchSwitch_ == kSearchOn ? NewRecord() : nullptr;
    return free_record::Find(*file_, file_->GetRecordCount(), searchSwitch_, searchMode_, probe.get(),
                             [this](const void* r) { return IsEmptyRecord(r); });
}

void RecSet::ToVariantMap() { ::ToVariantMap(GetColumns(), GetRecord(), map_); }

VariantMap& RecSet::GetVariantMap() {
    ToVariantMap();
    return map_;
}

void RecSet::FromVariantMap(VariantMap& map) { ::FromVariantMap(GetColumns(), GetRecord(), map); }

void RecSet::GoTo(int n) {
    recNo_ = n;
    if (n <= 0)
        Clear();
    else
        file_->ReadRecord(record_, n);
}

int RecSet::Write() {
    // Shared tables are written inside the caller's update.
    assert(!file_->File()->IsShared() || file_->File()->GetLockLevel() > 0);
    // The chosen number is kept in recNo_, so a second Write overwrites the same record instead of
    // adding another.
    if (recNo_ < 1)
        recNo_ = FindFreeRecNo();
    file_->WriteRecord(record_, recNo_);
    return recNo_;
}

void RecSet::Delete() {
    assert(!file_->File()->IsShared() || file_->File()->GetLockLevel() > 0);
    const int count = file_->GetRecordCount();
    // With 5 records, deleting number 5 shortens the file, while number 3 is only blanked so that
    // 4 and 5 keep their numbers.
    if (recNo_ == count && count > 0) {
        file_->Truncate(count - 1);
        free_record::TrimBlankTail(*file_, 0, [this](const void* r) { return IsEmptyRecord(r); });
    } else {
        MarkDeleted();
        file_->WriteRecord(record_, recNo_);
    }
    Clear();
}

void RecSet::AddReadLocks(LockSet& locks) { locks.AddRead(*file_); }

void RecSet::AddWriteLocks(LockSet& locks) { locks.AddWrite(*file_); }
