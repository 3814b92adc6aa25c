#pragma once
// The printouts the document makes from a signed invoice and for a consumer
// card, as print lines: pure functions, so the rules are tested without a
// processor or a printer.
#include <string>
#include <string_view>
#include <vector>

#include "register_app/document/PrintLine.h"

namespace doc {

inline constexpr int kPrintColumns = 40;

// The heading fields of the answer that replace the journal's heading lines,
// in caption order: tin, business name, location, address, district.
struct JournalHeading {
    std::u16string fields[5];
};

// The journal (lines ending in CR LF; text after the last one is not
// printed) as print lines: heading lines replaced by the answer's fields,
// trimmed and centred; the cashier's line left out with noCashier; lines cut
// into pieces of 40; "Повраћај:" with the change put before the "=" line
// that precedes the tax table.
std::vector<PrintLine> JournalToPrintLines(std::u16string_view journal, const JournalHeading& heading,
                                           bool noCashier, double change);

// The whole receipt printout: the journal's lines, the QR picture's line
// before the last line (appended when there is none), and the buyer's
// signature line for an invoice counted as "КР".
std::vector<PrintLine> ReceiptPrintLines(std::u16string_view journal, const JournalHeading& heading,
                                         bool noCashier, double change, std::u16string_view counterExtension);

struct CardSlip {
    std::u16string premises[3];
    std::u16string customerCode, customerName, invoiceNo;
    double total = 0;
    double cardPaid = 0;  // the card slot's amount
    double debit = 0, credit = 0, limit = 0;
};
std::vector<PrintLine> CardSlipLines(const CardSlip& slip);

}  // namespace doc
