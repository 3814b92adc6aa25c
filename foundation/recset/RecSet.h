#pragma once
// The record-set engine: a table's record file seen through a current record.
// RecSet holds what does not depend on the record type (table id, location,
// current number, free-record search, the name/value map); RecSetT<T> holds
// the record, its saved copy, the file and a cache of the non-blank records.
// A table class derives from RecSetT<T>, opens its file and names its columns.
//
// Nothing here catches: file errors arrive as MLib::MFileException. Write and
// Delete lock nothing; a caller on a shared table holds the file in a
// LockSet of its own.
#include <cstdint>
#include <memory>

#include "foundation/mlib/LockSet.h"
#include "foundation/mlib/MFileRegistry.h"
#include "foundation/recset/DataLocation.h"
#include "foundation/recset/FieldValues.h"
#include "foundation/recset/FreeRecord.h"
#include "foundation/recset/TableInfo.h"

class RecSet {
public:
    // Free-record search: on only with switch 1. Mode 1 reuses the first
    // blank record, mode 2 takes the one after the last record in use.
    static constexpr int kSearchOn = free_record::kSearchOn;
    static constexpr int kSearchOff = free_record::kSearchOff;
    static constexpr int kFirstBlank = free_record::kFirstBlank;
    static constexpr int kAfterLastUsed = free_record::kAfterLastUsed;

    // The location's needs-premises flag follows the table's descriptor;
    // std::out_of_range for a table id outside TableInfo.
    RecSet(int16_t tableId, const DataLocation& location, MLib::MFileRef* file);
    virtual ~RecSet();
    RecSet(const RecSet&) = delete;
    RecSet& operator=(const RecSet&) = delete;

    virtual bool IsEmpty() const = 0;
    virtual bool IsEmptyRecord(const void* record) const = 0;
    // With the search off: count + 1.
    virtual int FindFreeRecNo();
    virtual const char16_t* GetShortName() const = 0;
    virtual const char16_t* GetLongName() const = 0;
    virtual const ColumnSet& GetColumns() const = 0;
    virtual int GetColumnSetKind() const { return GetColumns().GetKind(); }
    virtual void ToVariantMap();
    virtual VariantMap& GetVariantMap();
    // The current record from the map; the number stays, nothing is written.
    virtual void FromVariantMap(VariantMap& map);
    virtual void* GetRecord() = 0;
    virtual int GetRecordCount() = 0;
    virtual int GetRecordSize() const = 0;
    // A new empty record of the type.
    virtual std::unique_ptr<unsigned char[]> NewRecord() const = 0;
    virtual void MarkDeleted() = 0;
    // The empty record, number 0.
    virtual void Clear() = 0;
    // n <= 0 clears; the saved copy is not touched.
    virtual void GoTo(int n);
    // A number below 1 first becomes FindFreeRecNo. Returns the number.
    virtual int Write();
    // The last record goes, with the blank records before it; any other is
    // marked blank and written back. Then Clear.
    virtual void Delete();
    virtual void AddReadLocks(LockSet& locks);
    virtual void AddWriteLocks(LockSet& locks);
    virtual bool SameLocation(const DataLocation& location) const { return location_.IsSame(location); }

    int16_t GetTableId() const { return tableId_; }
    const DataLocation& GetLocation() const { return location_; }
    int GetRecNo() const { return recNo_; }
    void SetSearch(int onOff, int mode) {
        searchSwitch_ = onOff;
        searchMode_ = mode;
    }
    int GetSearchSwitch() const { return searchSwitch_; }
    int GetSearchMode() const { return searchMode_; }

protected:
    int16_t tableId_;
    DataLocation location_;
    MLib::MFileRef* file_;
    void* record_ = nullptr;
    int recNo_ = 0;
    int searchSwitch_ = 0;
    int searchMode_ = 0;
    VariantMap map_;
};
