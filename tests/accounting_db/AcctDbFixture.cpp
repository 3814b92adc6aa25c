#include "tests/accounting_db/AcctDbFixture.h"

#include <filesystem>

#include "foundation/mlib/AppFolders.h"
#include "platform/sys/utf.h"

namespace testing_support {

AcctDbYear::AcctDbYear(int year, const std::string& dataYear) {
    const std::string y = std::to_string(year);
    const auto data = dir.path() / "register" / (dataYear.empty() ? y : dataYear);
    const auto db = dir.path() / "vesbo" / y;
    std::filesystem::create_directories(db);
    dataFolder_ = sys::fromUtf8(data.string());
    yearFolder_ = sys::fromUtf8(db.string());
    MLib::ResetAppFolders();
    MLib::SetCommandLineArgs({u"register", u"/H", dataFolder_});
    context_ = std::make_unique<CAcctDbContext>();
}

AcctDbYear::~AcctDbYear() {
    context_.reset();
    MLib::ResetAppFolders();
}

void AcctDbYear::Open() { context_->SetDatabaseFolder(yearFolder_); }

std::filesystem::path AcctDbYear::YearPath() const { return sys::toUtf8(yearFolder_); }

int AcctDbYear::AddCompany(const CompanyTexts& texts) {
    CPredMnp file{MLib::MPath(yearFolder_)};
    const int n = file.AddNew();
    file.GoTo(n);
    PREDUZECE& rec = file.Record();
    rec.name = texts.name;
    rec.name1 = texts.name1;
    rec.name2 = texts.name2;
    rec.taxNumber = texts.taxNumber;
    rec.bankAccount = texts.bankAccount;
    file.Save();
    return n;
}

int AcctDbYear::AddPremises(int company, const PremisesTexts& texts) {
    context_->GetCompanies().Load();
    CObjMnp file(MLib::MPath(yearFolder_), company);
    const int n = file.AddNew();
    file.GoTo(n);
    OBJEKAT& rec = file.Record();
    rec.name = texts.name;
    rec.kind = static_cast<int16_t>(texts.kind);
    rec.optionBits = static_cast<int16_t>(texts.optionBits);
    rec.code = texts.code;
    file.Save();
    return n;
}

void AcctDbYear::DeletePremises(int company, int n) {
    CObjMnp file(MLib::MPath(yearFolder_), company);
    file.GoTo(n);
    file.Record().deleted = 1;
    file.Save();
}

}  // namespace testing_support

namespace testing_support {

int AddTaxRate(const DataLocation& location, const TaxRateSpec& spec) {
    CPorez taxes(location);
    taxes.SetSearch(CPorez::kSearchOff, CPorez::kFirstBlank);
    POREZ& r = taxes.Record();
    r.fiscalGroup = static_cast<int16_t>(spec.group);
    r.rate = spec.rate;
    r.rateType = static_cast<int16_t>(spec.type);
    r.name = spec.name;
    r.erased = spec.deleted ? 1 : 0;
    return taxes.Write();
}

int AddUnit(const DataLocation& location, const char* unit) {
    COsnJed units(location);
    units.Record().unit = unit;
    return units.Write();
}

}  // namespace testing_support

// ---- Partners, partner cards, VAT-return items and debts ------------------

#include "accounting_db/Komitent.h"
#include "accounting_db/KupZad.h"

namespace testing_support {

DataLocation PartnerLocation(const AcctDbYear& db, int company, int premises) {
    DataLocation location = DataLocation::FromFolder(db.YearFolder(), company, premises);
    location.CreateFolder();
    location.SetNeedsPremises(0);
    return location;
}

TwoCompanies::TwoCompanies() : savedDecimals(PriceDecimals) {
    PriceDecimals = 2;
    db.Open();
    db.AddCompany({.name = "Prvo"});
    db.AddCompany({.name = "Drugo"});
    loc = PartnerLocation(db, 1);
    loc2 = PartnerLocation(db, 2);
}

TwoCompanies::~TwoCompanies() { PriceDecimals = savedDecimals; }

namespace {

void FillCompany(KOMPRED& c, const PartnerTexts& texts) {
    c.code = sys::fromUtf8(texts.code);
    c.id = sys::fromUtf8(texts.id);
    c.flags = texts.flags;
    c.number = texts.number;
    c.group = texts.group;
}

}  // namespace

int AddPartner(const DataLocation& location, const PartnerTexts& texts) {
    CKomitent partners(location);
    KOMREC& rec = partners.Record();
    rec.master.name = sys::fromUtf8(texts.name);
    rec.master.place = sys::fromUtf8(texts.place);
    FillCompany(rec.company, texts);
    return partners.Write();
}

int AddCompanyRecord(const DataLocation& location, int master, const PartnerTexts& texts) {
    CKomitent partners(location);
    partners.GoToMaster(master);
    partners.Company().Clear();
    FillCompany(partners.Record().company, texts);
    return partners.Write();
}

int AddCustomerDebt(const DataLocation& location, const DebtTexts& debt) {
    CKupZad debts(location);
    KUPZAD& d = debts.Record();
    d.partner = debt.partner;
    d.kind = debt.kind;
    d.document = debt.document;
    d.amount = debt.amount;
    if (debt.date != 0)
        d.date = d.dueDate = debt.date;
    d.text = sys::fromUtf8(debt.text);
    return debts.Update(4, debt.premises);
}

std::pair<double, double> PartnerTotals(const DataLocation& location, int companyRecord) {
    CKomitent partners(location);
    KOMREC rec;
    partners.ReadByCompanyRecord(rec, companyRecord);
    return {rec.company.charged, rec.company.paid};
}

std::vector<std::pair<int32_t, int16_t>> JournalOf(const DataLocation& location, int16_t table) {
    CLog log(location);
    std::vector<std::pair<int32_t, int16_t>> out;
    for (const LogChange& c : log.CollectChanges(location.GetCompany(), 1, false))
        if (c.record.table == table)
            out.emplace_back(c.record.record, c.record.event);
    return out;
}

}  // namespace testing_support
