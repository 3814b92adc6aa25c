/*
 * Keeps the configuration, the company and premises lists and the data location of one accounting
 * database in step. Each change runs downward: the folder first, then the company, which sets the
 * premises back to 0, then the premises. While it lives, the object is installed as the current
 * AcctContext. The two chooser slots belong to the process, not to an object.
 */
#include "accounting_db/CAcctDbContext.h"

#include "foundation/mlib/AppFolders.h"
#include "foundation/mlib/FileError.h"

int PriceDecimals = 0;
int QuantityDecimals = 0;

namespace {

// A function-local static is built on first use, so a chooser can be installed whatever the order
// of static initialisation.
CAcctDbContext::CompanyChooser& CompanyChooserSlot() {
    static CAcctDbContext::CompanyChooser chooser;
    return chooser;
}

CAcctDbContext::PremisesChooser& PremisesChooserSlot() {
    static CAcctDbContext::PremisesChooser chooser;
    return chooser;
}

}  // namespace

CAcctDbContext::CAcctDbContext()
    : location_(DataLocation::FromFolder(MLib::GetDataFolder().Text(), 0, 0)) {
    previous_ = SetAcctContext(this);
}

// Delegation makes the object complete first: a failed load still
// uninstalls it through the destructor.
CAcctDbContext::CAcctDbContext(const std::u16string& folder) : CAcctDbContext() {
    SetDatabaseFolder(folder);
}

CAcctDbContext::~CAcctDbContext() {
    // Only a context that is still installed puts the previous one back; otherwise one installed
    // later would be thrown out.
    if (GetAcctContext() == this)
        SetAcctContext(previous_);
}

CAcctDbContext* CAcctDbContext::Current() { return dynamic_cast<CAcctDbContext*>(GetAcctContext()); }

void CAcctDbContext::SetDatabaseFolder(const std::u16string& folder) {
    folder_ = MLib::MPath(folder);
    cfg_.Load(folder_);
    companies_.SetFolder(folder_);
    premises_.SetFolder(folder_);
    location_.SetFolder(folder_.Text());
}

void CAcctDbContext::SetCompanyAndPremises(int company, int premises) {
    // Comes first, as SetCompany takes the fixed company from the configuration. For a company
    // without a name the premises stay at the 0 SetCompany leaves.
    cfg_.Reload();
    SetCompany(company);
    if (companies_.GetCurrent().HasName())
        SetPremises(premises);
}

int CAcctDbContext::SetCompany(int company) {
    companies_.Load();
    // With fixed company 3, a call for 5 selects 3; with 0 fixed it selects 5.
    const int chosen = cfg_.GetFixedCompany() != 0 ? cfg_.GetFixedCompany() : company;
    companies_.SetCurrent(chosen);
    location_.SetPremises(0);
    location_.SetCompany(chosen);
    // A company outside "Pred.dat" has no premises to load.
    if (chosen >= 1 && chosen <= companies_.GetCount())
        premises_.Load(chosen);
    else
        premises_.Clear();
    premises_.SetCurrent(0);
    return 1;
}

void CAcctDbContext::SetPremises(int premises) {
    // With fixed premises 4, -1 becomes 4 and 2 stays 2; with none fixed, -1 itself is passed on.
    if (premises == -1 && cfg_.GetFixedPremises() != 0)
        premises = cfg_.GetFixedPremises();
    location_.SetPremises(premises);
    premises_.SetCurrent(premises);
}

int CAcctDbContext::SelectCompany() {
    // Called through a copy, so a chooser that installs another one does not destroy itself while
    // running.
    const CompanyChooser chooser = CompanyChooserSlot();
    return chooser ? chooser(*this) : 0;
}

int CAcctDbContext::SelectPremises(int preselected, int flags) {
    const PremisesChooser chooser = PremisesChooserSlot();
    if (!chooser)
        return preselected;
    return chooser(*this, preselected, flags).value_or(preselected);
}

int CAcctDbContext::AddCompany() { return companies_.AddNew(); }

int CAcctDbContext::GetSortedPremises(int company, std::vector<int>& out) const {
    if (company == companies_.GetCurrentNumber())
        return premises_.GetSortedIndexes(out);
    CObjekatList other(folder_);
    other.Load(company);
    return other.GetSortedIndexes(out);
}

int CAcctDbContext::AddPremises(int company) {
    if (company == companies_.GetCurrentNumber())
        return premises_.AddNew(company);
    CObjekatList other(folder_);
    other.Load(company);
    return other.AddNew(company);
}

std::string_view CAcctDbContext::GetPremisesCode(int premises) const {
    if (premises == 0)
        return {};
    return premises_.GetPremises(premises).GetCode();
}

std::shared_ptr<const CObjekat> CAcctDbContext::GetPremisesRecord(int company, int premises) const {
    // Both company numbers are tested: in a list loaded for another company the same number would
    // mean other premises.
    if (company != companies_.GetCurrentNumber() || company != premises_.GetLoadedCompany() || premises < 1 ||
        premises > premises_.GetCount())
        return nullptr;
    return premises_.GetShared(premises);
}

CAcctDbContext::CompanyChooser CAcctDbContext::SetCompanyChooser(CompanyChooser chooser) {
    std::swap(CompanyChooserSlot(), chooser);
    return chooser;
}

CAcctDbContext::PremisesChooser CAcctDbContext::SetPremisesChooser(PremisesChooser chooser) {
    std::swap(PremisesChooserSlot(), chooser);
    return chooser;
}

std::unique_ptr<CAcctDbContext> CreateAcctDbContext() {
    try {
        return std::make_unique<CAcctDbContext>();
    } catch (const MLib::FileError& e) {
        e.ReportError();
        throw;
    }
}
