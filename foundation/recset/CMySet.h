#pragma once
// The document record sets: a record file with a current record that the
// table class owns and hands over as a buffer. CMySetLOG journals every
// write and delete in "Log.dat" under one lock set with its own file.
#include <cstdint>
#include <memory>

#include "foundation/mlib/LockSet.h"
#include "foundation/mlib/MFileRegistry.h"
#include "foundation/recset/DataLocation.h"
#include "foundation/recset/CLog.h"
#include "foundation/recset/VariantMap.h"

class CMySet {
public:
    // Free-record search: on only with switch 1; mode 1 takes the first
    // blank record, mode 2 the record after the last non-blank one.
    static constexpr int kSearchOn = 1;
    static constexpr int kSearchOff = 2;
    static constexpr int kFirstBlank = 1;
    static constexpr int kAfterLastUsed = 2;

    CMySet(const DataLocation& location, void* record);
    virtual ~CMySet();
    CMySet(const CMySet&) = delete;
    CMySet& operator=(const CMySet&) = delete;

    virtual void* GetRecord() = 0;
    virtual int GetRecordCount() { return file_.GetRecordCount(); }
    virtual int GetRecordSize() { return 0; }
    // The name/value map of the table's columns; both slots give the one map.
    virtual VariantMap& GetVariantMap() { return map_; }
    virtual VariantMap& GetVariantMap2() { return map_; }
    virtual std::unique_ptr<unsigned char[]> NewRecord() = 0;
    virtual std::unique_ptr<unsigned char[]> CopyRecord() = 0;
    virtual bool IsEmptyRecord(const void* record) = 0;
    virtual void MarkDeleted() = 0;
    // Empty current record and record number 0 (ClearRecNo).
    virtual void Clear() = 0;
    // n <= 0 clears.
    virtual void GoTo(int n);
    // Under the own file's write lock; a number below 1 becomes FindFreeRecNo.
    virtual int Write();
    // n <= 0 reads nothing, leaves the buffer and returns 0; the current
    // record is never touched.
    virtual int ReadRecord(void* buffer, int n);
    virtual void WriteRecord(const void* buffer, int n) { file_.WriteRecord(buffer, n); }
    // Under the own file's write lock: the last record goes with the blank
    // records before it, any other is marked blank; then Clear.
    virtual void Delete();
    virtual int FindFreeRecNo();
    virtual void AddReadLocks(LockSet& locks);
    virtual void AddWriteLocks(LockSet& locks);
    virtual bool SameLocation(const CMySet& other) const { return location_.IsSame(other.location_); }

    int GetRecNo() const { return recNo_; }
    const DataLocation& GetLocation() const { return location_; }
    MLib::MFileRef& FileRef() { return file_; }
    void SetSearch(int onOff, int mode) { search_ = onOff; mode_ = mode; }
    int GetSearch() const { return search_; }
    int GetSearchMode() const { return mode_; }

protected:
    void ClearRecNo() { recNo_ = 0; }
    // The deletion without lock or Clear; records up to keep are never cut
    // off, only marked (a table that must keep its first records). A cut
    // leaves the count left as the number and the record as it was.
    void DeleteCurrent(int keep = 0);

    DataLocation location_;
    MLib::MFileRef file_;
    void* record_;
    int recNo_ = 0;
    int search_ = 0;
    int mode_ = 0;
    VariantMap map_;
};

class CMySetLOG : public CMySet {
public:
    CMySetLOG(int16_t tableId, const DataLocation& location, void* record);
    ~CMySetLOG() override;

    // Journaled: event 4 for a new record, 2 for a stored one, both with the
    // number written; the set's file and "Log.dat" locked together.
    int Write() override;
    // Journals event 8 with the number before the record is removed; nothing
    // without a current record.
    void Delete() override;
    // Own file first, then "Log.dat".
    void AddReadLocks(LockSet& locks) override;
    void AddWriteLocks(LockSet& locks) override;

    int16_t GetTableId() const { return tableId_; }
    CLog& Journal() { return *log_; }

protected:
    void JournalChange(int32_t record, int16_t event);

    int16_t tableId_;
    std::unique_ptr<CLog> log_;
};
