#pragma once
// A record set whose every write and delete leaves one entry in the change
// journal of its year. The table file and "Log.dat" are locked together for
// the one update, the table first, so that the entry and the change it names
// reach other processes at once.
#include "foundation/recset/CLog.h"
#include "foundation/recset/RecSetT.h"

template <class T>
class RecSetLOGT : public RecSetT<T> {
    using Base = RecSetT<T>;

public:
    RecSetLOGT(int16_t tableId, const DataLocation& location) : Base(tableId, location), log_(location) {}

    // Event 4 for a new record, 2 for one that had a number already.
    int Write() override {
        LockSet locks;
        AddWriteLocks(locks);
        const int old = this->recNo_;
        const int n = Base::Write();
        Journal(n, old < 1 ? log_event::kAdded : log_event::kChanged);
        locks.UnlockAll();
        return n;
    }
    // The entry goes first, while the record still has its number; with no
    // current record nothing is removed, so nothing is journaled.
    void Delete() override {
        LockSet locks;
        AddWriteLocks(locks);
        if (this->recNo_ >= 1)
            Journal(this->recNo_, log_event::kDeleted);
        Base::Delete();
        locks.UnlockAll();
    }
    void AddReadLocks(LockSet& locks) override {
        Base::AddReadLocks(locks);
        log_.AddReadLocks(locks);
    }
    void AddWriteLocks(LockSet& locks) override {
        Base::AddWriteLocks(locks);
        log_.AddWriteLocks(locks);
    }

    CLog& Journal() { return log_; }

private:
    void Journal(int32_t record, int16_t event) {
        log_.Add(static_cast<int16_t>(this->location_.GetCompany()),
                 static_cast<int16_t>(this->location_.GetPremises()), this->tableId_, record, event);
    }

    CLog log_;
};
