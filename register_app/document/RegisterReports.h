#pragma once
// The register menu's enabling rules, the financial status rows, and the
// deposit slip and the X and Z reports as print lines, free of widgets.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "register_app/document/PrintLine.h"

class CTrobDoc;

namespace doc {

// Register menu buttons, by control id.
enum MenuButton : int {
    kPostedReceipts = 1111,
    kRefundButton = 1106,
    kProformaButton = 1117,
    kCopyButton = 1118,
    kProcessorCheck = 1114,
    kFinancialStatus = 1113,
    kTraining = 1125,
    kMaintenance = 1124,
    kSettings = 1123,
};

// What the menu shows for the document as it is now.
struct MenuState {
    bool postedReceipts = false;
    bool refund = false;
    bool proforma = false;
    bool copy = false;
    bool training = false;  // the "Obuka" button
    bool trainingOn = false;  // painted red
    std::u16string proformaCaption;
};
MenuState RegisterMenuState(CTrobDoc& doc);
// "&Predračun", "Tekući račun u predračun" for a Normal receipt with lines,
// "Vrati predračun u račun" for a proforma.
std::u16string ProformaCaption(int16_t kind, bool hasLines);
// The summary of the processor check; empty when neither counts as available.
std::u16string ProcessorCheckText(bool virtualAvailable, bool localAvailable);

// Messages the menu leaves for the child frame.
constexpr int kMsgPostedReceipts = 0x802D;
constexpr int kMsgRefund = 0x802E;
constexpr int kMsgProforma = 0x802F;
constexpr int kMsgCopy = 0x8030;

// One row of the financial status: caption and amount ("%.2f", comma).
struct StatusRow {
    std::u16string caption;
    double amount = 0;
    std::u16string AmountText() const;
};
// Slots 0 to 6 above 0 (slot 7 never), the turnover, the float and the cash
// with the float.
std::vector<StatusRow> FinancialStatusRows(const double totals[8], double deposit);

// Width of the non-fiscal banner; two-column lines fill it.
constexpr int kSlipWidth = 40;
std::vector<PrintLine> DepositSlip(int registerNo, double amount, int64_t depositTime);
enum class ReportKind { X, Z };
std::vector<PrintLine> TurnoverReport(ReportKind kind, const std::array<std::u16string, 3>& premises, int registerNo,
                                      int64_t now, const std::vector<StatusRow>& rows);

}  // namespace doc
