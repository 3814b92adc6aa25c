/*
 * Reads and writes the header counter without taking a lock here, so WriteCounter relies on its
 * caller's, while WriteRecordAt holds a write lock of its own around a single record.
 */
#include "accounting_db/SmallRecordFile.h"

#include "foundation/mlib/LockSet.h"

SmallRecordFile::SmallRecordFile(const MLib::MPath& folder, const char16_t* name, int recordSize) {
    Open(folder.Text().c_str(), name, recordSize, kOpenFlags, kHeaderSize);
}

int32_t SmallRecordFile::ReadCounter() {
    int32_t counter = 0;
    ReadHeader(&counter);
    return counter;
}

void SmallRecordFile::WriteCounter(int32_t value) { WriteHeader(&value); }

void SmallRecordFile::WriteRecordAt(const void* record, int n) {
    if (n < 1)
        return;
    LockSet locks;
    locks.AddWrite(*this);
    WriteRecord(record, n);
    locks.UnlockAll();
}
