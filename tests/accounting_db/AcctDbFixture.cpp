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
