/*
 * Reads, extends and caches the premises of a company. CObjMnp works on the file with one current
 * record, whose switches are derived again on every GoTo; CObjekatList copies all records into
 * shared objects through it, with the default record at position 0. Lookups use that copy, so a
 * change in the file shows only after the next Load, which AddNew of the list does itself. Company
 * texts come from the installed context.
 */
#include "accounting_db/Premises.h"

#include <cassert>

#include "accounting_db/CAcctDbContext.h"
#include "accounting_db/Companies.h"
#include "foundation/mlib/LockSet.h"
#include "foundation/recset/FreeRecord.h"

namespace {

// Lives as long as the program, so the functions below can return a reference to it when no
// context is installed.
const CPreduzece kNoCompany;

// Company n of the context's list; the default object outside it.
const CPreduzece& CompanyOfContext(int number) {
    const CAcctDbContext* context = CAcctDbContext::Current();
    return context ? context->GetCompanies().GetOrDefault(number) : kNoCompany;
}

const CPreduzece& CurrentCompanyOfContext() {
    const CAcctDbContext* context = CAcctDbContext::Current();
    return context ? context->GetCompanies().GetCurrent() : kNoCompany;
}

}  // namespace

// file_ is opened in the folder of location_, so location_ must stay declared before it. GoTo(0)
// starts on the default record, which Save does not write.
CObjMnp::CObjMnp(const MLib::MPath& folder, int company)
    : location_(DataLocation::FromFolder(folder.Text(), company, 0)), company_(company),
      file_(location_.GetCompanyFolder(), kFileName, kRecordSize) {
    GoTo(0);
}

// The derived fields are overwritten after every read, whatever the file held. Without a context
// the journal switch counts as 0. ReadOrDefault alone leaves them as read.
void CObjMnp::GoTo(int n) {
    number_ = n;
    ReadOrDefault(rec_, n);
    const AcctContext* context = GetAcctContext();
    DeriveSwitches(rec_, context ? context->GetJournalSwitch() : 0);
}

void CObjMnp::ReadOrDefault(OBJEKAT& rec, int n) {
    if (n <= 0 || n > file_.GetRecordCount())
        InitRecord(rec);
    else
        file_.ReadRecord(&rec, n);
}

// With j = 0, kind 2, value448 = 5 and the register option set, the results in line order are 0,
// 1, 1 and 3; with j = 1 and kind 0 they are 1, 1, 1 and 1.
void CObjMnp::DeriveSwitches(OBJEKAT& rec, int j) {
    const int k = rec.kind;
    const int32_t v = rec.value444;
    const int32_t w = rec.value448;
    const bool forRegisters = (static_cast<uint16_t>(rec.optionBits) & kOptionForRegisters) != 0;
    rec.derived878 = j != 0 && (k == 0 || v == 1);
    rec.derived882 = j == 0 || k == 0;
    rec.derived890 = forRegisters && (j != 0 ? k == 0 : k != 0);
    rec.derived886 = j != 0 ? 1 : (w != 0 ? 3 : 2);
}

int CObjMnp::GetRecordCount() { return file_.GetRecordCount(); }

int CObjMnp::GetHeaderCounter() { return file_.ReadCounter(); }

// Changes only the record in memory. It takes the current company of the context, while AddNew
// takes the company this object was made for.
void CObjMnp::CopyCompanyTexts() {
    const CPreduzece& company = CurrentCompanyOfContext();
    rec_.memo1 = company.GetName1();
    rec_.memo2 = company.GetName2();
    rec_.memo3 = company.GetTaxNumber();
}

// Works on a local record, so the object's own current record and number stay as they were.
int CObjMnp::AddNew() {
    OBJEKAT rec;
    InitRecord(rec);
    const CPreduzece& company = CompanyOfContext(company_);
    rec.companyName1 = company.GetName1();
    rec.companyName2 = company.GetName2();
    rec.bankAccount = company.GetBankAccount();
    rec.taxNumber = company.GetTaxNumber();
    rec.value894 = 1;

    // Search, write and counter update share one write lock, so that two programs can't pick the
    // same record or lose an increment. Reusing a deleted record raises the counter too.
    LockSet locks;
    locks.AddWrite(file_);
    const int count = file_.GetRecordCount();
    OBJEKAT scan;
    const int number = free_record::Find(file_, count, free_record::kSearchOn, free_record::kFirstBlank, &scan,
                                         [](const void* p) { return static_cast<const OBJEKAT*>(p)->deleted != 0; });
    file_.WriteRecord(&rec, number);
    file_.WriteCounter(file_.ReadCounter() + 1);
    locks.UnlockAll();
    return number;
}

void CObjMnp::WriteRecordAt(const OBJEKAT& rec, int n) { file_.WriteRecordAt(&rec, n); }

void CObjMnp::Save() {
    if (number_ != 0)
        WriteRecordAt(rec_, number_);
}

void CObjekatList::SetFolder(const MLib::MPath& folder) {
    folder_ = MLib::MPath(folder.Text());
    Clear();
}

void CObjekatList::Clear() {
    objects_.clear();
    count_ = -1;
    header_ = 0;
    current_ = 0;
    company_ = -1;
}

// The file is opened before the list is touched, so an exception there keeps the old list. Another
// company clears everything, the current premises included; a reload of the same one keeps the
// current number.
void CObjekatList::Load(int company) {
    CObjMnp file(folder_, company);
    if (company != company_)
        Clear();
    const int count = file.GetRecordCount();
    objects_.resize(static_cast<size_t>(count) + 1);
    // Only new places get an object; existing ones are refilled below, so holders of a shared
    // pointer see the new contents. Objects cut off by a smaller count live on with their holders.
    for (auto& object : objects_)
        if (!object)
            object = std::make_shared<CObjekat>();
    count_ = count;
    header_ = file.GetHeaderCounter();
    company_ = company;
    for (int n = 0; n <= count; ++n) {
        file.GoTo(n);
        if (n == 0)
            file.CopyCompanyTexts();
        objects_[static_cast<size_t>(n)]->Set(file.Record(), n);
    }
}

const CObjekat& CObjekatList::GetAt(int n) const {
    assert(n >= 0 && static_cast<size_t>(n) < objects_.size());
    return *objects_[static_cast<size_t>(n)];
}

std::shared_ptr<const CObjekat> CObjekatList::GetShared(int n) const {
    if (n < 0 || static_cast<size_t>(n) >= objects_.size())
        return nullptr;
    return objects_[static_cast<size_t>(n)];
}

// Before the first Load there is no element 0 to fall back on, hence the static default.
const CObjekat& CObjekatList::GetPremises(int n) const {
    static const CObjekat kDefault;
    if (objects_.empty())
        return kDefault;
    if (n < 1 || n > count_ || GetAt(n).IsDeleted())
        return GetAt(0);
    return GetAt(n);
}

int CObjekatList::GetSortedIndexes(std::vector<int>& out) const {
    out.clear();
    for (int n = 1; n <= count_; ++n)
        if (!GetAt(n).IsDeleted())
            InsertByteOrdered(out, n, [this](int k) { return GetAt(k).GetDisplayNameBytes(); });
    return static_cast<int>(out.size());
}

// Accepts 0, unlike GetPremises, which treats it as a fallback. Before a Load count_ is -1, so the
// range test fails and GetAt is not reached.
bool CObjekatList::IsValid(int n) const {
    return n >= 0 && n <= count_ && !GetAt(n).IsDeleted();
}

// The inner block closes this file object before Load opens its own.
int CObjekatList::AddNew(int company) {
    int number;
    {
        CObjMnp file(folder_, company);
        number = file.AddNew();
    }
    Load(company);
    return number;
}
