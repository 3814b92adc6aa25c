#pragma once
// The premises of one company: "Objekti.dat" in the company folder.
//
// Header-mode record file, record size 2386 (OBJEKAT,
// foundation/recset/PremisesRecord.h), shared, 4-byte header block:
//   header +0  int32  premises added so far (raised by each AddNew)
// Premises n is record n; the in-memory default record 0 is no record.
#include <memory>
#include <string>
#include <vector>

#include "accounting_db/SmallRecordFile.h"
#include "foundation/mlib/MPath.h"
#include "foundation/recset/DataLocation.h"
#include "foundation/recset/PremisesRecord.h"

// The premises file of one company, its current record being the object's own.
class CObjMnp : public CObjekat {
public:
    static constexpr const char16_t* kFileName = u"Objekti.dat";

    CObjMnp(const MLib::MPath& folder, int company);

    // Reads (defaults for n outside 1..count) and derives the switches.
    void GoTo(int n);
    void ReadOrDefault(OBJEKAT& rec, int n);
    // +878..+890 from the journal switch of the installed context, the kind,
    // +444, +448 and the option bits.
    static void DeriveSwitches(OBJEKAT& rec, int journalSwitch);
    int GetRecordCount();
    int GetHeaderCounter();
    // Memorandum lines 1..3 := name 1, name 2 and tax number of the context's
    // current company (39 characters each).
    void CopyCompanyTexts();
    // A new record with this company's texts written into the first deleted
    // record or appended; header + 1. Returns its number.
    int AddNew();
    void WriteRecordAt(const OBJEKAT& rec, int n);
    void Save();

    const DataLocation& GetLocation() const { return location_; }
    MLib::MFileRef& File() { return file_; }

private:
    DataLocation location_;
    int company_;
    SmallRecordFile file_;
};

// The premises of one company as last loaded (deleted ones too), position 0
// the company's default record, and the current premises. Objects are
// shared: a data location holding one keeps it whatever the list does.
class CObjekatList {
public:
    CObjekatList() = default;
    explicit CObjekatList(const MLib::MPath& folder) { SetFolder(folder); }

    void SetFolder(const MLib::MPath& folder);
    const MLib::MPath& GetFolder() const { return folder_; }
    // Re-reads the file; objects of the same company keep their identity.
    void Load(int company);
    void Clear();

    // Unchecked: the caller keeps 0 <= n <= count.
    const CObjekat& GetAt(int n) const;
    std::shared_ptr<const CObjekat> GetShared(int n) const;
    // Premises n; the default object for n outside 1..count or deleted.
    const CObjekat& GetPremises(int n) const;
    const CObjekat& GetCurrent() const { return GetPremises(current_); }
    // Numbers of the live premises in plain byte order of their display names.
    int GetSortedIndexes(std::vector<int>& out) const;
    // 0 <= n <= count and not deleted.
    bool IsValid(int n) const;
    void SetCurrent(int n) { current_ = n; }
    int GetCurrentNumber() const { return current_; }
    int GetCount() const { return count_; }
    int GetHeaderCounter() const { return header_; }
    int GetLoadedCompany() const { return company_; }

    int AddNew(int company);

private:
    MLib::MPath folder_;
    std::vector<std::shared_ptr<CObjekat>> objects_;
    int count_ = -1;
    int header_ = 0;
    int current_ = 0;
    int company_ = -1;
};
