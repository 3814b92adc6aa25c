#pragma once
// An accounting-database context for foundation tests: a current company,
// premises records by number and the "MnCfg.dat" fields, installed for the
// scope.
#include <map>
#include <memory>

#include "foundation/recset/AcctContext.h"
#include "foundation/recset/PremisesRecord.h"

class FakeAcctContext : public AcctContext {
public:
    FakeAcctContext() = default;
    FakeAcctContext(const FakeAcctContext&) = delete;
    FakeAcctContext& operator=(const FakeAcctContext&) = delete;

    // A premises record of the current company.
    std::shared_ptr<CObjekat> AddPremises(int n) {
        auto p = std::make_shared<CObjekat>();
        OBJEKAT rec = p->Record();
        p->Set(rec, n);
        premises[n] = p;
        return p;
    }

    const DataLocation& GetLocation() const override { return location; }
    int GetCurrentCompany() const override { return company; }
    std::shared_ptr<const CObjekat> GetPremisesRecord(int c, int n) const override {
        if (c != company)
            return nullptr;
        const auto it = premises.find(n);
        return it == premises.end() ? nullptr : it->second;
    }
    int GetJournalSwitch() const override { return journalSwitch; }
    int GetRecordBusinessYear() const override { return businessYear; }
    int GetGoodsCodeOptions() const override { return goodsCodeOptions; }

    DataLocation location;
    int company = 0;
    std::map<int, std::shared_ptr<CObjekat>> premises;
    int journalSwitch = 1;
    int businessYear = 0;
    int goodsCodeOptions = 0;

private:
    ScopedAcctContext scope_{this};  // last: uninstalled before the rest goes
};
