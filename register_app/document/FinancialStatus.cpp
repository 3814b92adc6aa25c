/*
 * Sums payments since the clear time kept in Depozit into rows_, and prints the deposit slip and
 * both reports. The constructors do not fill rows_, so Refresh has to run before PrintX or PrintZ,
 * which print the rows as last computed and refresh only afterwards. Amount, deposit time and
 * clear time are read from and written to the shared Depozit.
 */
#include "register_app/document/FinancialStatus.h"

#include "accounting_db/CTrobHdrSet.h"
#include "platform/sys/clock.h"
#include "register_app/document/CTrobDoc.h"
#include "register_app/files/Depozit.h"
#include "register_app/settings/CTrobConf.h"

namespace doc {

// The lambda and depozit_ hold references, so the receipt set and the Depozit must outlive this
// object.
FinancialStatus::FinancialStatus(CTrobHdrSet& receipts, Depozit& depozit, int registerNo,
                                 std::array<std::u16string, 3> premises, Printer print)
    : FinancialStatus([&receipts](double out[8], int64_t since) { receipts.SumPaymentsSince(out, since); },
                      depozit, registerNo, std::move(premises), std::move(print)) {}

FinancialStatus::FinancialStatus(Summer sum, Depozit& depozit, int registerNo,
                                 std::array<std::u16string, 3> premises, Printer print)
    : sum_(std::move(sum)),
      depozit_(depozit),
      registerNo_(registerNo),
      premises_(std::move(premises)),
      print_(std::move(print)) {}

namespace {

std::array<std::u16string, 3> PremisesTexts(CTrobConf& conf) {
    return {conf.rec.premisesText[0].get(), conf.rec.premisesText[1].get(), conf.rec.premisesText[2].get()};
}

}  // namespace

// The document is held by reference, but its register number and premises texts are copied here;
// later configuration changes do not reach this object.
FinancialStatus::FinancialStatus(CTrobDoc& doc, Depozit& depozit)
    : FinancialStatus([&doc](double out[8], int64_t since) { doc.SumPaymentsSince(out, since); }, depozit, doc.Conf().rec.registerNo, PremisesTexts(doc.Conf()),
                      [&doc](std::vector<PrintLine>& lines) { return doc.Host().Print(lines, {}); }) {}

void FinancialStatus::Refresh() {
    double totals[8];
    // When the sum throws, rows_ keeps its former contents.
    sum_(totals, depozit_.ClearTime());
    rows_ = FinancialStatusRows(totals, depozit_.Amount());
}

double FinancialStatus::DepositAmount() const { return depozit_.Amount(); }

bool FinancialStatus::EnterDeposit(double amount, bool print) {
    // Entering the same amount again keeps the old deposit time, so a repeated slip carries the
    // time of the original deposit.
    if (amount != depozit_.Amount()) {
        depozit_.SetAmount(amount);
        depozit_.SetDepositTime(sys::nowSeconds());
    }
    bool printed = false;
    if (print) {
        std::vector<PrintLine> slip = DepositSlip(registerNo_, depozit_.Amount(), depozit_.DepositTime());
        printed = print_(slip);
    }
    Refresh();
    return printed;
}

bool FinancialStatus::PrintX() {
    std::vector<PrintLine> report = TurnoverReport(ReportKind::X, premises_, registerNo_, sys::nowSeconds(), rows_);
    // An empty report never reaches the printer and counts as not printed.
    const bool printed = !report.empty() && print_(report);
    Refresh();
    return printed;
}

bool FinancialStatus::PrintZ() {
    std::vector<PrintLine> report = TurnoverReport(ReportKind::Z, premises_, registerNo_, sys::nowSeconds(), rows_);
    if (report.empty() || !print_(report)) {
        Refresh();
        return false;
    }
    Reset();
    return true;
}

void FinancialStatus::Reset() {
    // Both values are stored before Refresh reads them back; the other way round rows_ would still
    // show the old period and float.
    depozit_.SetAmount(0);
    depozit_.SetClearTime(sys::nowSeconds());
    Refresh();
}

}  // namespace doc
