#pragma once
// The financial status behind its dialog: the turnover of this register's
// receipts since the last reset by means of payment, the cash float, and
// the deposit slip and the X and Z reports. Printing goes through the
// caller's print function, which tells whether the job was accepted.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "register_app/document/PrintLine.h"
#include "register_app/document/RegisterReports.h"

class CTrobDoc;
class CTrobHdrSet;
class Depozit;

namespace doc {

class FinancialStatus {
public:
    using Printer = std::function<bool(std::vector<PrintLine>& lines)>;

    FinancialStatus(CTrobHdrSet& receipts, Depozit& depozit, int registerNo,
                    std::array<std::u16string, 3> premises, Printer print);

    // Over the document's receipt file and configuration, printing through
    // its host.
    FinancialStatus(CTrobDoc& doc, Depozit& depozit);

    // Sums the receipts since the reset time; a file error passes on.
    void Refresh();
    const std::vector<StatusRow>& Rows() const { return rows_; }
    bool HasRows() const { return !rows_.empty(); }
    double DepositAmount() const;

    // A new amount (only a changed one) stamps the deposit time; with print
    // the slip follows. Returns whether the slip was printed (false without).
    bool EnterDeposit(double amount, bool print);
    bool PrintX();
    // Prints the Z report and resets, only when the job was accepted: a
    // period whose report failed can still be printed.
    bool PrintZ();
    // The float to 0 and the reset time to now, without paper.
    void Reset();

private:
    using Summer = std::function<void(double out[8], int64_t since)>;
    FinancialStatus(Summer sum, Depozit& depozit, int registerNo, std::array<std::u16string, 3> premises,
                    Printer print);

    Summer sum_;
    Depozit& depozit_;
    int registerNo_;
    std::array<std::u16string, 3> premises_;
    Printer print_;
    std::vector<StatusRow> rows_;
};

}  // namespace doc
