#pragma once
// The goods of a company. The master "Roba.dat" (year folder) holds what is
// the same for every premises: code, name, unit, tax, packaging. Each
// premises' "RobaXX.dat" (company folder) holds price, stock and costs of the
// articles it carries, each pointing to its master record, whose use count
// says how many premises records do.
//
// Indexes: "Roba.idx" code -> master (deleted records under the code "0"),
// "Robanz.idx" first 7 name characters -> master, "Robapk.idx" base
// article -> its packages; "RobaXX.idx" master -> premises record (deleted
// ones under 0), "RobapkXX.idx" base premises record -> package records.
//
// A package (master base article set) keeps no stock of its own: its tax
// fields and its premises prices, stock and costs are taken from the base
// article's stored records whenever it is read.
//
// Writes compare with the stored record, touch only the indexes whose key
// changed and journal what the register's goods download reads: table 1
// 0x80 code, 0x10 name, 0x40 tax, 0x20 unit; table 2 0x400 price, 0x800 a
// package's price, 8 deleted, 4 added. A change of stock alone is not
// journaled.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "accounting_db/CTwoPartSet.h"
#include "accounting_db/IndexFile.h"
#include "accounting_db/COsnJed.h"
#include "accounting_db/CPorez.h"
#include "accounting_db/FreeRecords.h"
#include "accounting_db/KeylessRecords.h"
#include "accounting_db/RobaRecords.h"
#include "foundation/mlib/Progress.h"
#include "foundation/recset/CMySet.h"

class CRop;
struct ROP;

// A live master record may not carry the code "0": "Roba.idx" lists that
// code as a free record for the next article to overwrite.
class ReservedGoodsCodeError : public std::runtime_error {
public:
    ReservedGoodsCodeError() : std::runtime_error("a live article cannot take the code \"0\"") {}
};

// What the master and the premises part share: a deletion is a write of the
// deleted record, and a write at a fixed number does the index work of the
// record it replaces without journaling.
class CGoodsPart : public CMySet {
public:
    using CMySet::CMySet;
    void Delete() override;
    void WriteAt(int n);

protected:
    // Inside the caller's lock set: a new record's number, the index work
    // and the record written when it changed. Returns the journal event.
    int16_t Store();
    // The keys of the current record against the stored one (or of a new
    // record): false when nothing changed, and the journal event.
    virtual bool UpdateIndexes(bool isNew, int16_t& event) = 0;
    // Throws when the current record may not be stored.
    virtual void CheckStorable() {}
};

class CRobaSetMain : public CGoodsPart {
public:
    static constexpr int16_t kTableId = 1;

    CRobaSetMain(const DataLocation& location, ROBA* buffer, CLog* log);
    ~CRobaSetMain() override;

    void* GetRecord() override { return rec_; }
    int GetRecordSize() override { return sizeof(ROBA); }
    std::unique_ptr<unsigned char[]> NewRecord() override;
    std::unique_ptr<unsigned char[]> CopyRecord() override;
    bool IsEmptyRecord(const void* record) override;
    void MarkDeleted() override { rec_->deleted = 1; }
    void Clear() override;
    void GoTo(int n) override;
    // Refuses a new or changed live record with the code "0" before any
    // change; an unchanged record is not written.
    int Write() override;
    // n <= 0 reads nothing; a package takes +54..+65 from its base.
    int ReadRecord(void* buffer, int n) override;
    // The lowest record listed under "0", taken off the list; else count + 1.
    int FindFreeRecNo() override;
    void AddReadLocks(LockSet& locks) override;
    void AddWriteLocks(LockSet& locks) override;
    // The first thing each update of the master does (AddWriteLocks):
    // records a killed writer left without their keys are settled
    // (KeylessRecords).
    KeylessRecords::Outcome SettleKeylessRecords();

    static void ClearRecord(ROBA& r);
    int FindCode(const MLib::MString<15>& code);
    MLib::MString<15> NewFreeCode();
    // No other live record has the same name in its first 29 characters.
    bool IsNameUnique();
    void NormalizeName();
    void AdjustUseCount(bool up) { rec_->useCount = static_cast<int16_t>(rec_->useCount + (up ? 1 : -1)); }
    const std::vector<int>& GetPackages(int base);

    // <database folder>/Robaex/<code>.dsc and .jpg. A code holding a path
    // separator has neither.
    bool HasDescription(std::u16string& path);
    bool HasDescription(const MLib::MString<15>& code, std::u16string& path);
    bool HasPicture(std::u16string& path);
    bool HasPicture(const MLib::MString<15>& code, std::u16string& path);
    std::string ReadDescription();
    std::string ReadDescription(const MLib::MString<15>& code);

    // Codes for live records coded "0", use counts over the company's
    // premises, then the three indexes rebuilt. Returns true.
    bool Reindex(ProgressWindow* progress = nullptr);

    ROBA& Record() { return *rec_; }
    void SetRecNo(int n) { recNo_ = n; }
    IndexFile<MLib::MString<15>>& CodeIndex() { return codeIdx_; }
    IndexFile<MLib::MString<8>>& NameIndex() { return nameIdx_; }
    IndexFile<int>& PackageIndex() { return pkIdx_; }

    CPorez taxes;

private:
    bool RefusesReservedCode();
    bool UpdateIndexes(bool isNew, int16_t& event) override;
    void CheckStorable() override;
    std::u16string SidePath(const MLib::MString<15>& code, const char16_t* ending) const;

    ROBA* rec_;
    CLog* log_;
    IndexFile<MLib::MString<15>> codeIdx_;
    IndexFile<MLib::MString<8>> nameIdx_;
    IndexFile<int> pkIdx_;
    FreeRecords freeRecords_;
    std::vector<int> packages_;
};

class CRobaSetObj : public CGoodsPart {
public:
    static constexpr int16_t kTableId = 2;

    CRobaSetObj(const DataLocation& location, ROBAOBJ* buffer, CLog* log);
    ~CRobaSetObj() override;

    void* GetRecord() override { return rec_; }
    int GetRecordSize() override { return sizeof(ROBAOBJ); }
    std::unique_ptr<unsigned char[]> NewRecord() override;
    std::unique_ptr<unsigned char[]> CopyRecord() override;
    bool IsEmptyRecord(const void* record) override;
    void MarkDeleted() override { rec_->deleted = 1; }
    void Clear() override;
    int Write() override;
    int FindFreeRecNo() override;
    void AddReadLocks(LockSet& locks) override;
    void AddWriteLocks(LockSet& locks) override;
    // As the master's, for the premises records.
    KeylessRecords::Outcome SettleKeylessRecords();

    static void ClearRecord(ROBAOBJ& r);
    int FindByMaster(int master);
    // 0 outside 1..count or for a deleted record.
    int GetMasterRecNo(int n);
    bool IsPackageBase();
    // The stored record n without taking anything from a base.
    void ReadStored(ROBAOBJ& r, int n) { file_.ReadRecord(&r, n); }

    ROBAOBJ& Record() { return *rec_; }
    void SetRecNo(int n) { recNo_ = n; }
    IndexFile<int>& MasterIndex() { return masterIdx_; }
    IndexFile<int>& PackageIndex() { return pkIdx_; }

private:
    bool UpdateIndexes(bool isNew, int16_t& event) override;

    ROBAOBJ* rec_;
    CLog* log_;
    IndexFile<int> masterIdx_;
    IndexFile<int> pkIdx_;
    FreeRecords freeRecords_;
};

struct GoodsRow {
    int32_t master;
    int32_t premises;
    ROBAREC rec;
};

class CRobaSet : public CTwoPartSet {
public:
    explicit CRobaSet(const DataLocation& location);
    ~CRobaSet() override;

    void* GetRecord() override { return &rec_; }
    std::unique_ptr<unsigned char[]> NewRecord() override;
    std::unique_ptr<unsigned char[]> CopyRecord() override;
    void Clear() override;
    // Both parts; returns the premises record number.
    int Write() override;
    void AddReadLocks(LockSet& locks) override;
    void AddWriteLocks(LockSet& locks) override;

    // The premises record number (0 when the premises lacks the article). A
    // deleted master clears both parts.
    int GoToMaster(int n);
    // The master record number; 0 with both parts cleared for n <= 0 or a
    // deleted record.
    int GoToPremisesRecord(int n);
    int ReadByMaster(ROBAREC& buffer, int n);
    int ReadByPremises(ROBAREC& buffer, int n);
    int FindByCode(const MLib::MString<15>& code);
    int GoToCode(const MLib::MString<15>& code);
    bool CanDeleteMaster();
    bool DeleteAllPremisesGoods();
    int EnsurePremisesRecord(int master);
    void LoadCache(bool byMaster);
    void LoadPackagesOf(int master);
    int FindOrAddUnit(std::u16string_view unit);
    MLib::MString<4> GetBaseUnit();
    double GetBaseUnitPrice();
    std::u16string GetUnitText();
    double GetCostPrice();
    // Applies one turnover line to the premises record that holds its stock
    // (or takes it back); returns that record's number, the goods key. See
    // Rop.h.
    int ApplyTurnover(CRop& turnover, ROP& line, bool apply, bool newDocument, int& priceChanged);
    // A package's premises values from its base article's stored record.
    void FillFromBase(ROBAREC& r);
    void RefreshBaseLink();

    ROBAREC& Record() { return rec_; }
    CRobaSetMain& Main() { return main_; }
    CRobaSetObj& Obj() { return obj_; }
    COsnJed& Units() { return units_; }
    CLog& Log() { return log_; }
    std::vector<GoodsRow>& Cache() { return cache_; }
    int& CachePosition() { return cachePos_; }

private:
    ROBAREC rec_;
    CLog log_;
    CRobaSetMain main_;
    CRobaSetObj obj_;
    COsnJed units_;
    std::vector<GoodsRow> cache_;
    int cachePos_ = 0;
};
