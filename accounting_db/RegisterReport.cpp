#include "accounting_db/RegisterReport.h"

#include <algorithm>
#include <cassert>

#include "accounting_db/AcctDbContext.h"
#include "accounting_db/TrobRacFiles.h"
#include "foundation/mlib/Numbers.h"

namespace {

constexpr int16_t kNormal = 0;
constexpr int16_t kAdvance = 4;
constexpr int16_t kRefund = 1;

void AddAmounts(RegisterReportGroup& to, const RegisterReportGroup& from) {
    to.total += from.total;
    for (int i = 0; i < TROBHDR::kPayments; ++i)
        to.payments[i] += from.payments[i];
    to.base0 += from.base0;
    to.tax0 += from.tax0;
    to.base1 += from.base1;
    to.tax1 += from.tax1;
    to.taxes += from.taxes;
}

}  // namespace

void RegisterReportEntry::AddGroups(const RegisterReportEntry& other) {
    for (int g = 0; g < 3; ++g) {
        groups[g].count += other.groups[g].count;
        AddAmounts(groups[g], other.groups[g]);
    }
}

void RegisterReportEntry::SumIntoLastGroup() {
    RegisterReportGroup sum;
    for (int g = 0; g < 3; ++g)
        AddAmounts(sum, groups[g]);
    sum.count = groups[3].count;
    groups[3] = sum;
}

std::vector<std::vector<RegisterReportEntry>> BuildRegisterReport(CTrobRacFiles& files, int maxRegister, int64_t from,
                                                                  int64_t to, const VatSplitFn& vatOf) {
    assert(files.Headers().FileRef().File()->GetCacheLevel() > 0 && "the caller holds the receipt files");
    std::vector<std::vector<RegisterReportEntry>> lists(static_cast<size_t>(std::max(0, maxRegister)));
    CTrobHdrSet& set = files.Headers();
    files.WalkTime(from, to, [&](int n, const TROBHDR&) {
        set.GoTo(n);
        TROBHDR h = set.Header();
        if (h.kind != kNormal && h.kind != kAdvance)
            return;
        if (h.registerNo < 1 || h.registerNo > maxRegister)
            return;
        const std::vector<TROBROP>& lines = set.Lines().Lines();
        h.total = 0;
        for (const TROBROP& line : lines)
            h.total += MLib::RoundTo(line.quantity * line.price, PriceDecimals);

        auto& list = lists[static_cast<size_t>(h.registerNo - 1)];
        auto entry = std::find_if(list.begin(), list.end(),
                                  [&](const RegisterReportEntry& e) { return e.cashier == h.cashier; });
        if (entry == list.end()) {
            list.push_back(RegisterReportEntry{});
            list.back().cashier = h.cashier;
            entry = list.end() - 1;
        }
        int group = 2;
        if (h.total != 0) {
            group = h.transaction == kRefund ? 1 : 0;
            h.payments[1] -= h.SumPayments(true) - h.total;  // the change was given back in cash
        }
        RegisterReportGroup& g = entry->groups[group];
        g.count += 1;
        g.total += h.total;
        for (int i = 0; i < TROBHDR::kPayments; ++i)
            g.payments[i] += h.payments[i];
        const VatSplit vat = vatOf(lines);
        g.base0 += vat.base0;
        g.tax0 += vat.tax0;
        g.base1 += vat.base1;
        g.tax1 += vat.tax1;
        g.taxes += vat.tax0 + vat.tax1;
    });
    return lists;
}
