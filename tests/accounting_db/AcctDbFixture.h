#pragma once
// An accounting-database year for tests: a data folder named by the year
// (the program's), a year folder of the database with "MnCfg.dat", and its
// records written by the same builder as the demo seeder's. The context is
// built on it and installed for the scope.
#include <filesystem>
#include <memory>
#include <string>

#include "accounting_db/CAcctDbContext.h"
#include "tests/support/TempDir.h"
#include "tools/demo_seed/builder/AcctBuilder.h"

namespace testing_support {

using acct_build::CompanyTexts;
using acct_build::PremisesTexts;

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
#include "accounting_db/COsnJed.h"
#include "accounting_db/CPorez.h"

namespace testing_support {

using acct_build::AddTaxRate;
using acct_build::AddUnit;
using acct_build::TaxRateSpec;

}  // namespace testing_support

// ---- Partners, partner cards, VAT-return items and debts ------------------

#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/recset/DataLocation.h"

namespace testing_support {

// The company's folder made; needs-premises off, as the partner tables use it.
DataLocation PartnerLocation(const AcctDbYear& db, int company, int premises = 0);

// An opened year with companies "Prvo" (1) and "Drugo" (2) and the
// partner-table location of each.
// Amounts keep 2 decimals for the scope.
struct TwoCompanies {
    TwoCompanies();
    ~TwoCompanies();
    int savedDecimals;
    AcctDbYear db;
    DataLocation loc;   // company 1
    DataLocation loc2;  // company 2
};

using acct_build::AddCompanyRecord;
using acct_build::AddCustomerDebt;
using acct_build::AddPartner;
using acct_build::DebtTexts;
using acct_build::PartnerTexts;

// The partner cards' index rebuilt from the cards, as a debt table's
// reindexing leaves it.
void ReindexCards(const DataLocation& location);

// The partner's charged and paid totals.
std::pair<double, double> PartnerTotals(const DataLocation& location, int companyRecord);

// The record numbers filed under a key of an index, in index order.
template <class Index, class Key>
std::vector<int> KeyedRecords(Index& index, const Key& key) {
    std::vector<int> out;
    index.BeginWalk(key);
    while (auto e = index.NextEntry()) {
        if (!(e->key == key) || e->record == 0)
            break;
        out.push_back(e->record);
    }
    return out;
}

// The journal entries of a table, in journal order: (record, event).
std::vector<std::pair<int32_t, int16_t>> JournalOf(const DataLocation& location, int16_t table);

}  // namespace testing_support

// Goods, written through the goods set.
#include "accounting_db/CRobaSet.h"

namespace testing_support {

using acct_build::AddArticle;
using acct_build::ArticleSpec;
// Every goods index of the set against its record file; empty when clean.
std::string CheckGoodsIndexes(CRobaSet& goods);

// A year with one company and two premises, its context on premises 1, and
// two tax rates (1: group 1 "A" 20 %, 2: group 2 "G" 10 %).
class GoodsYear {
public:
    GoodsYear();
    DataLocation Premises(int n) const { return DataLocation::FromFolder(db.YearFolder(), 1, n); }
    std::vector<LogChange> JournalFrom(int32_t first);
    int JournalCount();

    AcctDbYear db{2024};
    DataLocation location;
};

}  // namespace testing_support

// A turnover history, posted through the turnover set.
#include "accounting_db/CRop.h"

namespace testing_support {

struct TurnoverLine {
    int article;
    double quantity;
    double price = 0;
    int16_t stagedKind = 0;
};
// The document's lines replaced by these.
void StageLines(CRop& turnover, const std::vector<TurnoverLine>& lines);
// A new document of these lines; its turnover number.
uint32_t PostTurnover(CRobaSet& goods, const std::vector<TurnoverLine>& lines, int16_t kind, int32_t date,
                      int docRecNo = 1);

}  // namespace testing_support
