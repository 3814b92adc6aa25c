#pragma once
// Where a table lives: the year folder of the accounting database (named by
// its business year), the company folder "NNN" inside it, and the premises.
// Folder texts are kept once per process in the folder table; a location
// refers to them by index, so it copies and compares cheaply.
#include <memory>
#include <string>

#include "foundation/mlib/MPath.h"

class CObjekat;

// The index of the folder in the process's folder table, added when new.
// '\' is taken as '/' and a trailing separator is dropped, so one folder
// written two ways has one index.
int FindOrAddFolder(const std::u16string& path);
// Throws std::out_of_range for an index outside the table.
const MLib::MPath& GetFolderAt(int index);
int GetFolderCount();

class DataLocation {
public:
    // Unresolved: every folder operation throws std::out_of_range.
    DataLocation() = default;

    // Needs-premises set; company and premises stored; resolved from the folder.
    static DataLocation FromFolder(const std::u16string& yearFolder, int company, int premises);
    // A copy with another premises (or company and premises), flag kept.
    static DataLocation WithPremises(const DataLocation& from, int premises);
    static DataLocation WithPremisesRecord(const DataLocation& from, const CObjekat& premises);
    static DataLocation WithCompany(const DataLocation& from, int company, int premises);

    // Company and premises 0.
    void SetFolder(const std::u16string& yearFolder);
    // Premises 0.
    void SetCompany(int company);
    void SetPremises(int premises);
    void SetNeedsPremises(int flag);

    // The same company folder name and premises in the sibling folder of the
    // year before.
    DataLocation PreviousYear() const;

    // Year folder, company and premises; not the year, the flag or the record.
    bool IsSame(const DataLocation& other) const;
    bool IsDifferent(const DataLocation& other) const { return !IsSame(other); }

    // The company folder, or the year folder of a location without company.
    bool FolderExists() const;
    // The company folder with its missing parents; std::out_of_range without company.
    void CreateFolder() const;

    enum ResolveMode { kYearFolder = 0, kCompany = 1, kPremises = 2 };
    // The modes run into each other: 0 takes the folder (and the year from its
    // last name), 1 the company folder, 2 the premises record.
    void Resolve(int mode, const std::u16string& path = {});

    int GetYear() const { return year_; }
    // Null unless the context's current company is this one and its premises
    // list holds this premises.
    const CObjekat* GetPremisesRecord() const { return premisesRecord_.get(); }
    int GetNeedsPremises() const { return needsPremises_; }
    int GetYearFolderIndex() const { return yearFolder_; }
    int GetCompanyFolderIndex() const { return companyFolder_; }
    int GetCompany() const { return company_; }
    int GetPremises() const { return premises_; }
    const MLib::MPath& GetYearFolder() const { return GetFolderAt(yearFolder_); }
    const MLib::MPath& GetCompanyFolder() const { return GetFolderAt(companyFolder_); }
    // The company folder when asked for (std::out_of_range for a location
    // without company), else the year folder.
    const MLib::MPath& GetFolder(bool companyFolder) const {
        return companyFolder ? GetCompanyFolder() : GetYearFolder();
    }

private:
    int year_ = 0;
    std::shared_ptr<const CObjekat> premisesRecord_;
    int needsPremises_ = 0;
    int yearFolder_ = -1;
    int companyFolder_ = -1;
    int company_ = 0;
    int premises_ = 0;
};
