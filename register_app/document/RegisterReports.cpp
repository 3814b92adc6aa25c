/*
 * Turns the document's state and the register's totals into menu flags, captions and print lines;
 * printing and drawing are left to the caller. A turnover report takes two steps:
 * FinancialStatusRows picks and sums the payment slots, then TurnoverReport lays out those rows,
 * one caption and amount to a line. The deposit slip goes through the same line helpers, so both
 * papers open and close with the banner and carry date and time alike. No state is kept between
 * calls.
 */
#include "register_app/document/RegisterReports.h"

#include <ctime>

#include "foundation/mlib/NumberText.h"
#include "platform/sys/utf.h"
#include "register_app/document/CTrobDoc.h"
#include "register_app/settings/CTrobConf.h"

namespace doc {

namespace {

constexpr const char16_t* kBanner = u"======== ОВО НИЈЕ ФИСКАЛНИ РАЧУН =======";
constexpr const char16_t* kSlotCaptions[7] = {u"Ostalo:", u"Gotovina", u"Platna kartica:", u"Čekovi:",
                                              u"Virman:", u"Vaučer:", u"IPS:"};

// The buffer starts empty, so a time that cannot be converted gives empty text. The formatted
// result must fit 32 bytes with its terminator.
std::u16string LocalTime(int64_t when, const char* format) {
    const time_t t = static_cast<time_t>(when);
    tm local{};
    char text[32] = "";
    if (localtime_r(&t, &local))
        strftime(text, sizeof text, format, &local);
    return sys::fromUtf8(text);
}

PrintLine Line(int32_t kind, std::u16string text = {}, int32_t value = 0) {
    PrintLine line;
    line.kind = kind;
    line.text = std::move(text);
    line.value = value;
    return line;
}

PrintLine Pair(std::u16string_view caption, std::u16string_view value) {
    return Line(PrintLine::kText, PadLine(caption, value, kSlipWidth));
}

void AddDateAndTime(std::vector<PrintLine>& out, int64_t when) {
    out.push_back(Pair(u"Datum:", LocalTime(when, "%d.%m.%Y")));
    out.push_back(Pair(u"Vreme:", LocalTime(when, "%H:%M:%S")));
}

std::u16string Amount(double x) { return sys::fromUtf8(MLib::FormatDecimal(x, 2)); }

}  // namespace

std::u16string ProformaCaption(int16_t kind, bool hasLines) {
    if (kind == CTrobDoc::kKindProforma)
        return u"Vrati predračun u račun";
    // Kind 0 without lines has nothing to turn into a proforma, so it falls through to the plain
    // caption, as does any other kind.
    if (kind == 0 && hasLines)
        return u"Tekući račun u predračun";
    return u"&Predračun";
}

MenuState RegisterMenuState(CTrobDoc& doc) {
    MenuState s;
    s.postedReceipts = doc.IsEmpty();
    s.refund = doc.CanRefund();
    s.proforma = doc.CanProforma();
    s.copy = doc.CanCopy();
    s.trainingOn = doc.Conf().training != 0;
    // Training can be entered only with an empty receipt, but once on, the button stays enabled
    // even with lines, so the mode can be left.
    s.training = s.trainingOn || doc.IsEmpty();
    s.proformaCaption = ProformaCaption(doc.Header().kind, !doc.IsEmpty());
    return s;
}

std::u16string ProcessorCheckText(bool virtualAvailable, bool localAvailable) {
    std::u16string text;
    if (virtualAvailable)
        text = u"VPFR konekcija je aktivna.";
    if (localAvailable) {
        if (!text.empty())
            text += u"\n";
        text += u"LPFR konekcija je aktivna.";
    }
    return text;
}

std::u16string StatusRow::AmountText() const { return Amount(amount); }

std::vector<StatusRow> FinancialStatusRows(const double totals[8], double deposit) {
    std::vector<StatusRow> rows;
    double sum = 0;
    for (int slot = 0; slot < 7; ++slot) {
        // A slot at zero or below gets no row and does not lower the sum, so the turnover equals
        // the rows above it: slots of 500 and -50 give 500.
        if (totals[slot] > 0) {
            rows.push_back({kSlotCaptions[slot], totals[slot]});
            sum += totals[slot];
        }
    }
    if (sum > 0)
        rows.push_back({u"UKUPAN PROMET:", sum});
    // The float is added after the turnover and is never part of it. With 500 in cash and a float
    // of 100, the turnover stays 500 and the last row shows 600; without cash sales that last row
    // is left out.
    if (deposit > 0) {
        rows.push_back({u"Depozit:", deposit});
        if (totals[1] > 0)
            rows.push_back({u"Ukupno gotivina:", totals[1] + deposit});
    }
    return rows;
}

std::vector<PrintLine> DepositSlip(int registerNo, double amount, int64_t depositTime) {
    std::vector<PrintLine> out;
    out.push_back(Line(PrintLine::kLarge, kBanner));
    out.push_back(Line(PrintLine::kRule));
    out.push_back(Line(PrintLine::kText, u"DEPOZIT KASE br. " + sys::fromUtf8(std::to_string(registerNo)),
                       PrintLine::kCentred));
    out.push_back(Line(PrintLine::kRule));
    AddDateAndTime(out, depositTime);
    out.push_back(Pair(u"Gotovina:", Amount(amount)));
    out.push_back(Line(PrintLine::kRule));
    out.push_back(Line(PrintLine::kLarge, kBanner));
    return out;
}

std::vector<PrintLine> TurnoverReport(ReportKind kind, const std::array<std::u16string, 3>& premises, int registerNo,
                                      int64_t now, const std::vector<StatusRow>& rows) {
    std::vector<PrintLine> out;
    // No rows means no lines at all, not even the banner. A float alone still makes a row, and so
    // a report.
    if (rows.empty())
        return out;
    out.push_back(Line(PrintLine::kLarge, kBanner));
    out.push_back(Line(PrintLine::kRule));
    for (const auto& text : premises)
        out.push_back(Line(PrintLine::kText, text));
    out.push_back(Line(PrintLine::kRule));
    const std::u16string title = kind == ReportKind::X ? u"PRESEK (X) PAZARA KASE br." : u"DNEVNI IZVEŠTAJ (Z) KASE br.";
    out.push_back(Line(PrintLine::kText, title + u" " + sys::fromUtf8(std::to_string(registerNo)), PrintLine::kCentred));
    out.push_back(Line(PrintLine::kRule));
    AddDateAndTime(out, now);
    for (const auto& row : rows)
        out.push_back(Pair(row.caption, row.AmountText()));
    out.push_back(Line(PrintLine::kRule));
    out.push_back(Line(PrintLine::kLarge, kBanner));
    return out;
}

}  // namespace doc
