#pragma once
// Per-register, per-cashier totals of the receipts of a premises signed in a
// period: sales (group 0), refunds (1) and card deposits (2, total 0); group
// 3 is left for a caller's sum of the three.
#include <cstdint>
#include <functional>
#include <vector>

#include "accounting_db/ReceiptRecords.h"

class CTrobRacFiles;

struct RegisterReportGroup {
    int32_t count = 0;
    double total = 0;
    double payments[TROBHDR::kPayments] = {};
    double base0 = 0;
    double tax0 = 0;
    double base1 = 0;
    double tax1 = 0;
    double taxes = 0;  // tax0 + tax1
};

struct RegisterReportEntry {
    static constexpr int kGroups = 4;
    int32_t cashier = 0;
    RegisterReportGroup groups[kGroups];

    // Counts and amounts of groups 0..2 of other added into this entry.
    void AddGroups(const RegisterReportEntry& other);
    // The amounts of group 3 become the sums of groups 0..2; its count stays.
    void SumIntoLastGroup();
};

// The taxes of one receipt's lines by rate type 0 and 1.
struct VatSplit {
    double base0 = 0;
    double tax0 = 0;
    double base1 = 0;
    double tax1 = 0;
};
using VatSplitFn = std::function<VatSplit(const std::vector<TROBROP>& lines)>;

// One list per register 1..maxRegister (register r at r - 1). Normal and
// advance receipts only; a receipt of register 0 or above maxRegister is left
// out. The total is recomputed from the lines, as a loaded document's is.
// Takes no lock: the caller holds the files.
std::vector<std::vector<RegisterReportEntry>> BuildRegisterReport(CTrobRacFiles& files, int maxRegister, int64_t from,
                                                                  int64_t to, const VatSplitFn& vatOf);
