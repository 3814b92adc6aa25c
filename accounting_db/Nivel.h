#pragma once
// Price-level change documents of a premises: "NivXX.dat" (and the second
// file "NivpXX.dat"), header mode, record size 66, no header block. A
// document's lines are goods-turnover records of kind 5 posted under the
// header's posting number; the header keeps the sums of their values.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/mlib/MFileRegistry.h"

#pragma pack(push, 1)
struct NIVEL {
    enum SourceKind : int16_t { kNone = 1, kCalculation = 2, kInvoice = 3, kReturn = 4, kRegisterReceipt = 5 };

    int32_t posting;         // +0  goods-turnover document number of the lines
    int32_t date;            // +4  MLib::DTime; 0 marks an empty record
    int16_t sourceKind;      // +8
    int32_t sourceNo;        // +10 source document's record number
    double oldValue;         // +14 at the old prices
    double newValue;         // +22 at the new prices
    double difference;       // +30 new - old
    double taxContained;     // +38 prices that include tax
    double taxOnTop;         // +46 prices without tax
    unsigned char carried[12];  // +54 0 in new documents

    // All zero, the default document date, source kind none.
    void Clear();
    bool IsEmpty() const { return date == 0; }
};
#pragma pack(pop)
static_assert(sizeof(NIVEL) == 66);
static_assert(offsetof(NIVEL, date) == 4);
static_assert(offsetof(NIVEL, sourceKind) == 8);
static_assert(offsetof(NIVEL, sourceNo) == 10);
static_assert(offsetof(NIVEL, oldValue) == 14);
static_assert(offsetof(NIVEL, newValue) == 22);
static_assert(offsetof(NIVEL, difference) == 30);
static_assert(offsetof(NIVEL, taxContained) == 38);
static_assert(offsetof(NIVEL, taxOnTop) == 46);
static_assert(offsetof(NIVEL, carried) == 54);

struct NivelListEntry {
    int32_t record;
    NIVEL header;
};

struct NivelCollectEntry {
    int32_t premises;
    int32_t record;
    NIVEL header;
};

// The five values of one line at old price p0 and new price p1, rounded to
// decimals; tax rate in percent. Prices that include tax contain the tax of
// the difference; others carry it on top.
struct NivelValues {
    double oldValue = 0;
    double newValue = 0;
    double difference = 0;
    double taxContained = 0;
    double taxOnTop = 0;
};
NivelValues ComputeNivelValues(double p0, double p1, double quantity, double ratePercent, bool pricesIncludeTax,
                               int decimals);
void AddNivelValues(NIVEL& to, const NivelValues& v, int sign);
NivelValues NivelValuesOf(const NIVEL& record);

// "Kalkulacija: %6d", "Račun: %6d", "Povratnica: %6d", "Trob račun: %6d" by
// source kind 2..5 with the source number; empty for any other kind.
std::u16string FormatNivelSource(int16_t kind, int32_t number);

// Non-empty documents dated in [from, to], in record order, read through a
// read entry of the file.
std::vector<NivelListEntry> ListNivelByDate(MLib::MFileRef& file, int32_t from, int32_t to);
// The same selection, each inserted into list in date order, after entries
// of its date already there.
void CollectNivelByDate(MLib::MFileRef& file, int32_t premises, std::vector<NivelCollectEntry>& list, int32_t from,
                        int32_t to);
