#pragma once
// The tax rates of the business year, "Porez.dat" in the year folder (table
// 3, journaled). Each rate names a fiscal group: the tax label under which
// the fiscal processor and the register know it.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "accounting_db/PorezRecord.h"
#include "foundation/recset/RecSetLOGT.h"

// The fiscal group's letter, 0..11 (0 is a blank, 11 the end zero).
char16_t FiscalGroupLetter(int32_t i);
// The letter as a one-letter text; a blank for group 0.
std::u16string FiscalGroupText(int32_t i);

struct RateTableEntry {
    int32_t used = 0;
    double rate100 = 0;       // rate / 100
    double grossShare = 0;    // rate / (100 + rate)
    int16_t rateType = 0;
};

class CPorez : public RecSetLOGT<POREZ> {
public:
    static constexpr int16_t kTableId = 3;
    static constexpr int kGroups = 12;
    static constexpr int kTypes = 3;

    explicit CPorez(const DataLocation& location);

    const char16_t* GetShortName() const override { return u"Poreske stope"; }
    const char16_t* GetLongName() const override { return u"Poreske stope"; }
    const ColumnSet& GetColumns() const override { return Columns(); }
    static const ColumnSet& Columns();

    // Record n made current; 0 for n <= 0.
    int16_t GetFiscalGroup(int32_t n);
    float GetRate(int32_t n);
    int16_t GetType(int32_t n);
    // "A 08,00%  PDV" (decimal comma, two blanks before the name); n <= 0
    // leaves out as it was.
    void FormatRate(int32_t n, std::u16string& out, bool withName);
    // The goods count of rate n, journaled; nothing outside 1..count.
    void AdjustUsage(int32_t n, bool add);
    // First live record in record order; 0 when none.
    int32_t FindByRate(double rate);
    int32_t FindByType(int16_t type);
    int32_t FindZeroRate();
    // One entry per fiscal group; a later live record wins its group. A
    // group outside 0..11 or a type outside 0..2 fills nothing.
    void FillRateTable(std::vector<RateTableEntry>& table);
};

// A fiscal group without a live tax rate was used; nothing was added.
class UndefinedFiscalGroupError : public std::runtime_error {
public:
    explicit UndefinedFiscalGroupError(int group);
    int Group() const { return group_; }
    // "Greška: Korišćena je nedefinisana fisklna grupa Đ".
    const std::u16string& Text() const { return text_; }

private:
    int group_;
    std::u16string text_;
};

// The VAT summary: base and tax per rate type, added by fiscal group.
class CPorezSum : public CPorez {
public:
    explicit CPorezSum(const DataLocation& location);

    bool IsGroupDefined(int group) const;
    // UndefinedFiscalGroupError unless the group has a live rate.
    void CheckGroup(int group) const;
    void AddNet(int group, double net);
    void AddBaseAndTax(int group, double base, double tax);
    // Amount first.
    void AddGross(double gross, int group);
    double GetBaseTotal() const { return base_[0] + base_[1] + base_[2]; }
    double GetTaxTotal() const { return tax_[0] + tax_[1] + tax_[2]; }
    double GetBase(int type) const { return base_[type]; }
    double GetTax(int type) const { return tax_[type]; }
    void RoundTotals();
    void Negate();
    void AddTotals(const CPorezSum& other);
    void Reset();
    const std::vector<RateTableEntry>& RateTable() const { return rates_; }

private:
    const RateTableEntry& Entry(int group) const;

    std::vector<RateTableEntry> rates_;
    double base_[3] = {};
    double tax_[3] = {};
};
