/*
 * Walks the receipts of a period once and adds each into the entry of its register and cashier,
 * creating the entry at the cashier's first receipt. Every receipt is first built as a group of
 * its own, so the same AddAmounts serves receipts, merged entries and the final sum. Counts are
 * kept apart from that and are added by the callers.
 */
#include "accounting_db/RegisterReport.h"

#include <algorithm>
#include <cassert>

#include "accounting_db/CTrobRacFiles.h"
#include "foundation/mlib/LineAmount.h"
#include "foundation/mlib/Numbers.h"

namespace {

constexpr int16_t kNormal = 0;
constexpr int16_t kAdvance = 4;
constexpr int16_t kRefund = 1;

void Add(double& to, double amount) { to += amount; }

void AddAmounts(RegisterReportGroup& to, const RegisterReportGroup& from) {
    Add(to.total, from.total);
    for (int i = 0; i < TROBHDR::kPayments; ++i)
        Add(to.payments[i], from.payments[i]);
    Add(to.base0, from.base0);
    Add(to.tax0, from.tax0);
    Add(to.base1, from.base1);
    Add(to.tax1, from.tax1);
    Add(to.taxes, from.taxes);
}

}  // namespace

void RegisterReportEntry::AddGroups(const RegisterReportEntry& other) {
    for (int g = 0; g < 3; ++g) {
        groups[g].count += other.groups[g].count;
        AddAmounts(groups[g], other.groups[g]);
    }
}

// The sum builds up in a fresh group, so a second call gives the same amounts instead of doubling
// them.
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
        // The lines are read through the set, so the set has to stand on the receipt the walk has
        // reached.
        set.GoTo(n);
        TROBHDR h = set.Header();
        if (h.kind != kNormal && h.kind != kAdvance)
            return;
        if (h.registerNo < 1 || h.registerNo > maxRegister)
            return;
        const std::vector<TROBROP>& lines = set.Lines().Lines();
        int64_t cents = 0;  // exact, as the processor signed the lines
        for (const TROBROP& line : lines)
            cents += MLib::LineAmountCents(line.quantity, line.price);
        // Replaces the total in the local copy only: lines of 1999 and 501 cents give 25.00.
        h.total = static_cast<double>(cents) / 100;

        auto& list = lists[static_cast<size_t>(h.registerNo - 1)];
        auto entry = std::find_if(list.begin(), list.end(),
                                  [&](const RegisterReportEntry& e) { return e.cashier == h.cashier; });
        if (entry == list.end()) {
            list.push_back(RegisterReportEntry{});
            list.back().cashier = h.cashier;
            // push_back may move the entries, so the iterator found before it can't be used again.
            entry = list.end() - 1;
        }
        // A receipt whose lines sum to zero stays here whatever its kind, with its payments as
        // stored. The comparison with 0 is exact because the total comes from whole cents.
        int group = 2;
        if (h.total != 0) {
            group = h.transaction == kRefund ? 1 : 0;
            h.payments[1] -= h.SumPayments(true) - h.total;  // the change was given back in cash
        }
        const VatSplit vat = vatOf(lines);
        RegisterReportGroup receipt;
        receipt.total = h.total;
        for (int i = 0; i < TROBHDR::kPayments; ++i)
            receipt.payments[i] = h.payments[i];
        receipt.base0 = vat.base0;
        receipt.tax0 = vat.tax0;
        receipt.base1 = vat.base1;
        receipt.tax1 = vat.tax1;
        receipt.taxes = vat.tax0 + vat.tax1;
        RegisterReportGroup& g = entry->groups[group];
        g.count += 1;
        AddAmounts(g, receipt);
    });
    return lists;
}
