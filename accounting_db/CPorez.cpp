/*
 * Looks up tax rates and sums base and tax with them. The calls that take a record number go
 * through GoTo and so change the current record, while the Find calls and FillRateTable run over
 * the cached records. CPorezSum fills its rate table once, at construction, so later changes to
 * the rates do not reach it. An amount goes from fiscal group to table entry to rate type, where
 * the sums are kept.
 */
#include "accounting_db/CPorez.h"

#include <cstdio>

#include "accounting_db/CAcctDbContext.h"
#include "foundation/mlib/Numbers.h"

namespace {

constexpr char16_t kLetters[] = u" AGDĐEŽIJKO";  // 11 letters and the zero: groups 0..11

}  // namespace

char16_t FiscalGroupLetter(int32_t i) { return i >= 0 && i < CPorez::kGroups ? kLetters[i] : 0; }

// Group 11 reads the terminating zero, which is also the answer outside 0..11, so both give an
// empty text.
std::u16string FiscalGroupText(int32_t i) {
    const char16_t c = FiscalGroupLetter(i);
    return c ? std::u16string(1, c) : std::u16string();
}

CPorez::CPorez(const DataLocation& location) : RecSetLOGT<POREZ>(kTableId, location) {
    OpenFile(u"Porez.dat", false);
    SetSearch(kSearchOn, kFirstBlank);
    Clear();
}

const ColumnSet& CPorez::Columns() {
    static const std::vector<RecSetColumn> columns = {
        {u"Erased", 1, 2, u"Obrisan"},        {u"FiskGr", 29, 2, u"Fiskalna grupa"},
        {u"Stopa", 30, 4, u"Stopa poreza"},   {u"Tip", 1, 2, u"Tip stope"},
        {u"Naziv", 3, 15, u"Naziv stope"},    {u"Usage", 1, 4, u"Broj korišćenja"},
    };
    static const ColumnSet set(1, &columns);
    return set;
}

int16_t CPorez::GetFiscalGroup(int32_t n) {
    GoTo(n);
    return rec_.fiscalGroup;
}

float CPorez::GetRate(int32_t n) {
    GoTo(n);
    return rec_.rate;
}

int16_t CPorez::GetType(int32_t n) {
    GoTo(n);
    return rec_.rateType;
}

void CPorez::FormatRate(int32_t n, std::u16string& out, bool withName) {
    GoTo(n);
    if (n <= 0)
        return;
    char number[64];
    // Two decimals in at least five places, filled with zeros: 8 becomes 08.00, and the loop below
    // makes it 08,00.
    std::snprintf(number, sizeof number, "%05.2f", static_cast<double>(rec_.rate));
    std::u16string text(1, FiscalGroupLetter(rec_.fiscalGroup));
    text += u' ';
    for (const char* p = number; *p; ++p)
        text += *p == '.' ? u',' : static_cast<char16_t>(*p);
    text += u'%';
    if (withName)
        text += u"  " + rec_.name.ToUtf16();
    out = std::move(text);
}

void CPorez::AdjustUsage(int32_t n, bool add) {
    if (n < 1 || n > GetRecordCount())
        return;
    // The lock comes before the read, so that two users changing the count at once cannot both
    // start from the same value.
    LockSet locks;
    locks.AddWrite(file_);
    GoTo(n);
    rec_.usage += add ? 1 : -1;
    Write();
    locks.UnlockAll();
}

namespace {

template <class Pred>
int32_t FindFirst(std::vector<RecSetT<POREZ>::CacheEntry>& cache, Pred pred) {
    for (const auto& e : cache)
        if (e.record.erased == 0 && pred(e.record))
            return e.recNo;
    return 0;
}

}  // namespace

// Compares exactly, after widening the stored float: 20 or 7.5 is found, a nearby value is not.
int32_t CPorez::FindByRate(double rate) {
    return FindFirst(LoadCache(), [rate](const POREZ& r) { return static_cast<double>(r.rate) == rate; });
}

int32_t CPorez::FindByType(int16_t type) {
    return FindFirst(LoadCache(), [type](const POREZ& r) { return r.rateType == type; });
}

int32_t CPorez::FindZeroRate() {
    return FindFirst(LoadCache(), [](const POREZ& r) { return r.rate == 0; });
}

// Rate 20 gives rate100 0.2 and grossShare 20 / 120, about 0.1667, the part of a gross amount that
// is tax.
void CPorez::FillRateTable(std::vector<RateTableEntry>& table) {
    table.resize(kGroups);
    // Resizing keeps old entries, so the marks are cleared; the other fields count only where used
    // is 1.
    for (RateTableEntry& e : table)
        e.used = 0;
    for (const auto& c : LoadCache()) {
        const POREZ& r = c.record;
        // The bounds protect the table here and, later, the sums that CPorezSum indexes by rate
        // type.
        if (r.erased != 0 || r.fiscalGroup < 0 || r.fiscalGroup >= kGroups || r.rateType < 0 || r.rateType >= kTypes)
            continue;
        const double rate = r.rate;
        RateTableEntry& e = table[static_cast<size_t>(r.fiscalGroup)];
        e.used = 1;
        e.rate100 = rate / 100;
        e.grossShare = rate / (rate + 100);
        e.rateType = r.rateType;
    }
}

namespace {

std::u16string UndefinedGroupText(int group) {
    return u"Greška: Korišćena je nedefinisana fisklna grupa " + std::u16string(1, FiscalGroupLetter(group));
}

}  // namespace

UndefinedFiscalGroupError::UndefinedFiscalGroupError(int group)
    : std::runtime_error("undefined fiscal group " + std::to_string(group)),
      group_(group),
      text_(UndefinedGroupText(group)) {}

CPorezSum::CPorezSum(const DataLocation& location) : CPorez(location) {
    FillRateTable(rates_);
    Reset();
}

bool CPorezSum::IsGroupDefined(int group) const {
    return group >= 0 && group < kGroups && rates_[static_cast<size_t>(group)].used != 0;
}

void CPorezSum::CheckGroup(int group) const {
    if (!IsGroupDefined(group))
        throw UndefinedFiscalGroupError(group);
}

// The calls that add by group come through here before touching a sum, so an undefined group
// throws with the totals unchanged.
const RateTableEntry& CPorezSum::Entry(int group) const {
    CheckGroup(group);
    return rates_[static_cast<size_t>(group)];
}

void CPorezSum::AddNet(int group, double net) {
    const RateTableEntry& e = Entry(group);
    base_[e.rateType] += net;
    tax_[e.rateType] += net * e.rate100;
}

// The group only selects the rate type; the tax is taken as given, not calculated.
void CPorezSum::AddBaseAndTax(int group, double base, double tax) {
    const RateTableEntry& e = Entry(group);
    base_[e.rateType] += base;
    tax_[e.rateType] += tax;
}

// 120 gross at rate 20 splits into tax 20 and base 100; the base is the remainder, so the parts
// add up to the gross.
void CPorezSum::AddGross(double gross, int group) {
    const RateTableEntry& e = Entry(group);
    const double v = gross * e.grossShare;
    base_[e.rateType] += gross - v;
    tax_[e.rateType] += v;
}

// Rounds the sums, not the single amounts, so it belongs after the last addition.
void CPorezSum::RoundTotals() {
    for (int t = 0; t < kTypes; ++t) {
        base_[t] = MLib::RoundTo(base_[t], PriceDecimals);
        tax_[t] = MLib::RoundTo(tax_[t], PriceDecimals);
    }
}

void CPorezSum::Negate() {
    for (int t = 0; t < kTypes; ++t) {
        base_[t] = -base_[t];
        tax_[t] = -tax_[t];
    }
}

// Adds type by type, without looking at groups or rates; a summary negated beforehand is thereby
// subtracted.
void CPorezSum::AddTotals(const CPorezSum& other) {
    for (int t = 0; t < kTypes; ++t) {
        base_[t] += other.base_[t];
        tax_[t] += other.tax_[t];
    }
}

void CPorezSum::Reset() {
    for (int t = 0; t < kTypes; ++t)
        base_[t] = tax_[t] = 0;
}
