#pragma once
// The current-record view of one record file that the receipt files stand on:
// a file handle, the table's record buffer, the current record number and the
// operations that do not depend on the record type. It keeps the names and
// contracts of the document record-set base (CMySet) for the operations the
// receipt sets use, so they move onto that base unchanged once it exists.
// Free-record search is off: a new record is appended.
#include <memory>

#include "foundation/mlib/LockSet.h"
#include "foundation/mlib/MFileRegistry.h"
#include "foundation/recset/DataLocation.h"

class ReceiptSetBase {
public:
    ReceiptSetBase(const DataLocation& location, void* record) : location_(location), record_(record) {}
    virtual ~ReceiptSetBase() = default;
    ReceiptSetBase(const ReceiptSetBase&) = delete;
    ReceiptSetBase& operator=(const ReceiptSetBase&) = delete;

    virtual void* GetRecord() = 0;
    virtual int GetRecordCount() { return file_.GetRecordCount(); }
    virtual std::unique_ptr<unsigned char[]> NewRecord() = 0;
    virtual std::unique_ptr<unsigned char[]> CopyRecord() = 0;
    virtual bool IsEmptyRecord(const void* record) = 0;
    virtual void MarkDeleted() = 0;
    virtual int HookAfterMarkDeleted() { return 0; }
    virtual void Clear() = 0;
    // n <= 0 clears.
    virtual void GoTo(int n);
    // Under the file's write lock; a record number below 1 becomes FindFreeRecNo.
    virtual int Write();
    // n <= 0 reads nothing and returns 0.
    virtual int ReadRecord(void* buffer, int n);
    virtual void WriteRecord(const void* buffer, int n) { file_.WriteRecord(buffer, n); }
    // Under the file's write lock: the last record goes together with the
    // blank records before it, any other is marked blank; then Clear.
    virtual void Delete();
    virtual int FindFreeRecNo() { return GetRecordCount() + 1; }
    virtual void AddReadLocks(LockSet& locks);
    virtual void AddWriteLocks(LockSet& locks);

    int GetRecNo() const { return recNo_; }
    const DataLocation& GetLocation() const { return location_; }
    MLib::MFileRef& FileRef() { return file_; }

protected:
    // The deletion without lock or Clear; records up to keep are never cut.
    void DeleteCurrent(int keep);

    DataLocation location_;
    MLib::MFileRef file_;
    void* record_;
    int recNo_ = 0;
};
