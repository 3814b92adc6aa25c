/*
 * Turns a receipt journal or a consumer card's figures into print lines. ReceiptPrintLines first
 * has JournalToPrintLines walk the journal once, replacing heading lines, dropping the cashier and
 * cutting long lines, and then adds the picture and signature lines to that result. The change
 * line is inserted during the walk, at the moment the tax table's head has been appended, because
 * its place is counted back from the end of the output. CardSlipLines is independent of the
 * journal.
 */
#include "register_app/document/PrintoutLines.h"

#include <algorithm>

#include "foundation/mlib/Cp1250.h"
#include "foundation/mlib/NumberText.h"

namespace doc {

namespace {

// The first five stand in the order of JournalHeading::fields, since one index serves both; the
// constants below name the rest by position.
constexpr std::u16string_view kCaptions[] = {
    u"ПИБ:",    u"Предузеће:",  u"Место продаје:", u"Адреса:", u"Општина:", u"ОВО НИЈЕ ФИСКАЛНИ РАЧУН",
    u"Потпис купца: _________________________", u"Ознака ", u"Повраћај:", u"Касир:",
};
constexpr int kHeadingCaptions = 5;
constexpr int kNotFiscal = 5, kSignature = 6, kTaxTable = 7, kChange = 8, kCashier = 9;

bool Contains(std::u16string_view text, int caption) { return text.find(kCaptions[caption]) != text.npos; }

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

std::u16string Trimmed(std::u16string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return std::u16string(text);
}

std::u16string Amount(std::string_view format, double value) {
    return MLib::Cp1250ToUtf16(MLib::FormatDecimalPrintf(format, value));
}

// Puts "Повраћај:" before the "=" line ending the payments. The tax table's
// head is the last print line; a non-fiscal journal repeats its notice
// between two "=" lines there.
void InsertChange(std::vector<PrintLine>& lines, double change) {
    const size_t n = lines.size();
    if (n < 2)
        return;
    // Counted from the end: the tax head is at n - 1 and the "=" line at n - 2. With the large
    // notice at n - 3, the "=" line ending the payments is at n - 4.
    size_t taken = n - 2;
    if (n >= 3 && lines[n - 3].kind == PrintLine::kLarge) {
        if (n < 4)
            return;
        taken = n - 4;
    }
    // Without an "=" line at that place the layout is not the expected one, and the change is left
    // out.
    if (lines[taken].text.empty() || lines[taken].text.front() != u'=')
        return;
    PrintLine line;
    // The caption's 9 characters and the 31-wide number fill the 40 print columns.
    line.text = std::u16string(kCaptions[kChange]) + Amount("%31.2f", change);
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(taken), std::move(line));
}

}  // namespace

std::vector<PrintLine> JournalToPrintLines(std::u16string_view journal, const JournalHeading& heading,
                                           bool noCashier, double change) {
    std::vector<PrintLine> out;
    bool headerMode = false;
    int c = 0;
    size_t start = 0;
    for (size_t end; (end = journal.find(u"\r\n", start)) != journal.npos; start = end + 2) {
        std::u16string line(journal.substr(start, end - start));
        // Processors put U+0000 before right-aligned values.
        std::replace(line.begin(), line.end(), u'\0', u' ');
        if (headerMode) {
            // While the heading is being replaced, lines without the next expected caption are
            // dropped.
            if (!Contains(line, c))
                continue;
            line = Trimmed(heading.fields[c]);
        } else if (c == 0 && Contains(line, 0)) {
            headerMode = true;
            line = Trimmed(heading.fields[0]);
        }
        if (noCashier && Contains(line, kCashier))
            continue;
        // A line of 95 characters becomes pieces of 40, 40 and 15. An empty line gives no piece,
        // so blank journal lines and empty heading fields print nothing.
        for (size_t at = 0; at < line.size(); at += kPrintColumns) {
            PrintLine piece;
            piece.text = line.substr(at, kPrintColumns);
            piece.kind = Contains(piece.text, kNotFiscal) ? PrintLine::kLarge : PrintLine::kText;
            piece.value = headerMode ? PrintLine::kCentred : 0;
            out.push_back(std::move(piece));
        }
        // Advances after the pieces are made, so that the last heading field is still centred.
        if (headerMode && ++c >= kHeadingCaptions)
            headerMode = false;
        // Must follow the push above, because InsertChange expects the tax head to be the last
        // line.
        if (change > 0 && std::u16string_view(line).starts_with(kCaptions[kTaxTable]))
            InsertChange(out, change);
    }
    return out;
}

std::vector<PrintLine> ReceiptPrintLines(std::u16string_view journal, const JournalHeading& heading,
                                         bool noCashier, double change, std::u16string_view counterExtension) {
    std::vector<PrintLine> lines = JournalToPrintLines(journal, heading, noCashier, change);
    PrintLine qr;
    qr.kind = PrintLine::kImage;
    // The empty case is kept apart because end() - 1 is not valid on an empty vector.
    lines.insert(lines.empty() ? lines.end() : lines.end() - 1, qr);
    if (counterExtension == u"КР") {
        lines.push_back(PrintLine{});
        lines.push_back(PrintLine{PrintLine::kText, std::u16string(kCaptions[kSignature]), 0});
    }
    return lines;
}

std::vector<PrintLine> CardSlipLines(const CardSlip& s) {
    constexpr int w = kPrintColumns;
    const PrintLine heading{PrintLine::kLarge, u"======== ОВО НИЈЕ ФИСКАЛНИ РАЧУН =======", 0};
    const auto text = [](std::u16string t, int value = 0) { return PrintLine{PrintLine::kText, std::move(t), value}; };
    const auto pad = [&](std::u16string_view left, double value) {
        return text(PadLine(left, Amount("%.2f", value), w));
    };
    std::vector<PrintLine> lines;
    lines.push_back(heading);
    for (const auto& p : s.premises)
        lines.push_back(text(p));
    lines.push_back(PrintLine{PrintLine::kRule, {}, 0});
    lines.push_back(text(PadLine(u"Potrošač:", s.customerCode, w)));
    lines.push_back(text(s.customerName, PrintLine::kRightAligned));
    lines.push_back(text(PadLine(u"Račun:", s.invoiceNo, w)));
    lines.push_back(pad(u"Iznos:", s.total));
    if (s.cardPaid != 0)
        lines.push_back(pad(u"Int. kartica:", s.cardPaid));
    // Positive is a debt. Debit 800, credit 300 and a limit of 2000 print a debt of 500.00 and
    // purchases up to 1500.00.
    const double balance = s.debit - s.credit;
    // Subtracting from 0.0 keeps a zero balance positive, where a unary minus would give -0.0.
    lines.push_back(balance <= 0 ? pad(u"Stanje kartice:", 0.0 - balance) : pad(u"Dug kartice:", balance));
    lines.push_back(pad(u"Kupovina do:", std::max(s.limit - balance, 0.0)));
    lines.push_back(PrintLine{PrintLine::kRule, {}, 0});
    lines.push_back(heading);
    lines.push_back(text(u"potpis:"));
    lines.push_back(text(u""));
    lines.push_back(text(std::u16string(36, u'_')));
    return lines;
}

}  // namespace doc
