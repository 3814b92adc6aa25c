#pragma once
// The accounting database the program works on: its year folder, the company
// configuration "MnCfg.dat", the companies, the premises of the current
// company and the data location every accounting table is opened with.
//
// One context lives for the whole run, built in main before the users and
// the application. It installs itself as the foundation's AcctContext, so
// data locations, the journal and the shared data utilities see it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accounting_db/Companies.h"
#include "accounting_db/CMnCfg.h"
#include "accounting_db/Premises.h"
#include "foundation/recset/AcctContext.h"
#include "foundation/recset/DataLocation.h"

// Decimals of amounts, prices and values, and of quantities: set from
// "MnCfg.dat" (+288, +292) by the register's accounting link; 0 at start.
extern int PriceDecimals;
extern int QuantityDecimals;

class CAcctDbContext : public AcctContext {
public:
    // The company choice: the number chosen, 0 when none.
    using CompanyChooser = std::function<int(const CAcctDbContext&)>;
    // The premises choice: the number chosen with OK, nothing when cancelled.
    using PremisesChooser = std::function<std::optional<int>(const CAcctDbContext&, int preselected, int flags)>;

    // On the program's data folder, company and premises 0; nothing read.
    CAcctDbContext();
    // On a given database folder, its configuration loaded.
    explicit CAcctDbContext(const std::u16string& folder);
    ~CAcctDbContext() override;
    CAcctDbContext(const CAcctDbContext&) = delete;
    CAcctDbContext& operator=(const CAcctDbContext&) = delete;

    // The installed context, or null.
    static CAcctDbContext* Current();

    // Loads "MnCfg.dat" there (made when missing) and empties both lists;
    // company and premises 0. Errors of the load pass to the caller.
    void SetDatabaseFolder(const std::u16string& folder);
    // Re-reads "MnCfg.dat", selects the company, and the premises when the
    // company has a name.
    void SetCompanyAndPremises(int company, int premises);
    // The fixed company of "MnCfg.dat" wins over the argument. Returns 1.
    int SetCompany(int company);
    // -1 takes the fixed premises when there is one.
    void SetPremises(int premises);
    // The installed choosers; without one, 0 and the preselection.
    int SelectCompany();
    int SelectPremises(int preselected, int flags);
    int AddCompany();
    // Numbers of company's live premises in byte order of their display
    // names: from the context's list for the current company, else from a
    // list loaded for the call. Returns the count.
    int GetSortedPremises(int company, std::vector<int>& out) const;
    // A new premises of the company (the context's list is reloaded when it
    // is the current company's). Returns its number.
    int AddPremises(int company);
    // The code of premises n of the list; empty for 0.
    std::string_view GetPremisesCode(int premises) const;

    const MLib::MPath& GetDatabaseFolder() const { return folder_; }
    CMnCfg& GetMnCfg() { return cfg_; }
    const CMnCfg& GetMnCfg() const { return cfg_; }
    CPreduzeceList& GetCompanies() { return companies_; }
    const CPreduzeceList& GetCompanies() const { return companies_; }
    CObjekatList& GetPremisesList() { return premises_; }
    const CObjekatList& GetPremisesList() const { return premises_; }

    // AcctContext.
    const DataLocation& GetLocation() const override { return location_; }
    int GetCurrentCompany() const override { return companies_.GetCurrentNumber(); }
    std::shared_ptr<const CObjekat> GetPremisesRecord(int company, int premises) const override;
    int GetJournalSwitch() const override { return cfg_.GetJournalSwitch(); }
    int GetRecordBusinessYear() const override { return cfg_.GetRecordYear(); }
    int GetGoodsCodeOptions() const override { return cfg_.GetGoodsCodeOptions(); }

    // Process-wide; each returns the previous chooser.
    static CompanyChooser SetCompanyChooser(CompanyChooser chooser);
    static PremisesChooser SetPremisesChooser(PremisesChooser chooser);

private:
    MLib::MPath folder_;
    CMnCfg cfg_;
    CPreduzeceList companies_;
    CObjekatList premises_;
    DataLocation location_;
    AcctContext* previous_ = nullptr;
};

using ScopedCompanyChooser = sys::ScopedHook<CAcctDbContext::CompanyChooser, &CAcctDbContext::SetCompanyChooser>;
using ScopedPremisesChooser = sys::ScopedHook<CAcctDbContext::PremisesChooser, &CAcctDbContext::SetPremisesChooser>;

// Builds the program's context; an error is shown with its own report and
// passed on, so the program does not start.
std::unique_ptr<CAcctDbContext> CreateAcctDbContext();
