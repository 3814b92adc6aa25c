/*
 * Values and sums price-level change documents, labels their source and selects them by date.
 * ComputeNivelValues makes the values of one line; AddNivelValues adds them to a header's sums
 * with sign 1 or takes them out with sign -1. Both date selections run through ForEachDated, which
 * scans the file under a read lock and hands the matches to a callback: one appends them, the
 * other inserts them by date.
 */
#include "accounting_db/Nivel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/mlib/DTime.h"
#include "foundation/mlib/LockSet.h"
#include "foundation/mlib/Numbers.h"
#include "foundation/recset/DataUtilities.h"

// The zero fill wipes the carried bytes too, so it has to come before the two assignments.
void NIVEL::Clear() {
    std::memset(this, 0, sizeof *this);
    date = MLib::DTime(GetDefaultDocDate()).GetValue();
    sourceKind = kNone;
}

NivelValues ComputeNivelValues(double p0, double p1, double quantity, double ratePercent, bool pricesIncludeTax,
                               int decimals) {
    NivelValues v;
    v.oldValue = MLib::RoundTo(p0 * quantity, decimals);
    v.newValue = MLib::RoundTo(p1 * quantity, decimals);
    // Taken from the rounded values, so that old + difference matches new on paper as well.
    v.difference = v.newValue - v.oldValue;
    // From 10 to 12 for 5 pieces at 20 percent the difference is 10: contained tax is 20/120 of
    // it, 1.67 at two decimals; tax on top is 2.00. The other field stays 0.
    if (pricesIncludeTax)
        v.taxContained = MLib::RoundTo(ratePercent / (ratePercent + 100) * v.difference, decimals);
    else
        v.taxOnTop = MLib::RoundTo(ratePercent * v.difference / 100, decimals);
    return v;
}

void AddNivelValues(NIVEL& to, const NivelValues& v, int sign) {
    to.oldValue += sign * v.oldValue;
    to.newValue += sign * v.newValue;
    to.difference += sign * v.difference;
    to.taxContained += sign * v.taxContained;
    to.taxOnTop += sign * v.taxOnTop;
}

NivelValues NivelValuesOf(const NIVEL& r) {
    return NivelValues{r.oldValue, r.newValue, r.difference, r.taxContained, r.taxOnTop};
}

std::u16string FormatNivelSource(int16_t kind, int32_t number) {
    const char16_t* label = nullptr;
    switch (kind) {
    case NIVEL::kCalculation: label = u"Kalkulacija: "; break;
    case NIVEL::kInvoice: label = u"Račun: "; break;
    case NIVEL::kReturn: label = u"Povratnica: "; break;
    case NIVEL::kRegisterReceipt: label = u"Trob račun: "; break;
    default: return {};
    }
    char digits[16];
    std::snprintf(digits, sizeof digits, "%6d", static_cast<int>(number));
    std::u16string text = label;
    for (const char* c = digits; *c; ++c)
        text += static_cast<char16_t>(*c);
    return text;
}

namespace {

// Both bounds are inclusive. The empty test is separate because a range reaching down to 0 would
// otherwise admit empty records. The visitor runs while the lock is held, so it should stay short.
template <class Visit>
void ForEachDated(MLib::MFileRef& file, int32_t from, int32_t to, Visit visit) {
    LockSet locks;
    locks.AddRead(file);
    const int count = file.GetRecordCount();
    for (int n = 1; n <= count; ++n) {
        NIVEL h;
        file.ReadRecord(&h, n);
        if (!h.IsEmpty() && h.date >= from && h.date <= to)
            visit(n, h);
    }
    locks.UnlockAll();
}

}  // namespace

std::vector<NivelListEntry> ListNivelByDate(MLib::MFileRef& file, int32_t from, int32_t to) {
    std::vector<NivelListEntry> list;
    ForEachDated(file, from, to, [&](int n, const NIVEL& h) { list.push_back(NivelListEntry{n, h}); });
    return list;
}

void CollectNivelByDate(MLib::MFileRef& file, int32_t premises, std::vector<NivelCollectEntry>& list, int32_t from,
                        int32_t to) {
    ForEachDated(file, from, to, [&](int n, const NIVEL& h) {
        // The search relies on list being in date order already. With dates 5, 7, 7, 9 a new 7
        // goes before the 9, so calls for several premises can merge into one list.
        const auto at = std::upper_bound(list.begin(), list.end(), h.date,
                                         [](int32_t date, const NivelCollectEntry& e) { return date < e.header.date; });
        list.insert(at, NivelCollectEntry{premises, n, h});
    });
}
