#pragma once
// An accounting-database year for tests, made with the project's own
// classes: a data folder named by the year (the program's), a year folder of
// the database with "MnCfg.dat", and companies and premises added through
// the companies and premises files. The context is built on it and
// installed for the scope.
#include <filesystem>
#include <memory>
#include <string>

#include "accounting_db/AcctDbContext.h"
#include "tests/support/TempDir.h"

namespace testing_support {

struct CompanyTexts {
    const char* name = "";
    const char* name1 = "";
    const char* name2 = "";
    const char* taxNumber = "";
    const char* bankAccount = "";
};

struct PremisesTexts {
    const char* name = "";
    int kind = 0;
    int optionBits = CObjekat::kOptionForRegisters;
    const char* code = "";
};

class AcctDbYear {
public:
    // dataYear names the program's data folder; the database's year folder
    // is named by year. Neither has "MnCfg.dat" until Open.
    explicit AcctDbYear(int year = 2024, const std::string& dataYear = "");
    ~AcctDbYear();
    AcctDbYear(const AcctDbYear&) = delete;
    AcctDbYear& operator=(const AcctDbYear&) = delete;

    // Points the context at the year folder (loading "MnCfg.dat").
    void Open();

    const std::u16string& YearFolder() const { return yearFolder_; }
    const std::u16string& DataFolder() const { return dataFolder_; }
    std::filesystem::path YearPath() const;
    CAcctDbContext& Context() { return *context_; }

    int AddCompany(const CompanyTexts& texts);
    // Reloads the context's companies first, so the premises takes the
    // company's texts.
    int AddPremises(int company, const PremisesTexts& texts);
    void DeletePremises(int company, int n);

    TempDir dir;

private:
    std::u16string dataFolder_;
    std::u16string yearFolder_;
    std::unique_ptr<CAcctDbContext> context_;
};

}  // namespace testing_support

// Tax rates and units of the goods tests, written through their tables.
#include "accounting_db/OsnJed.h"
#include "accounting_db/Porez.h"

namespace testing_support {

struct TaxRateSpec {
    int group;
    float rate;
    int type = 0;
    const char* name = "";
    bool deleted = false;
};
// Appended (a deleted one stays as a blank record); its record number.
int AddTaxRate(const DataLocation& location, const TaxRateSpec& spec);
int AddUnit(const DataLocation& location, const char* unit);

}  // namespace testing_support
