/*
 * Lays out the printed text of an invoice as fixed-width lines. BuildJournal walks the input from
 * top to bottom and hands each row to a Lines object, which pads, centres or wraps it and appends
 * it to one growing string. Widths are counted in code points, not bytes, because a Cyrillic
 * letter takes two bytes in UTF-8 and byte counts would break the columns. Nothing outlives a
 * call, so the same input gives the same text.
 */
#include "tools/processor_sim/Journal.h"

#include <charconv>
#include <cmath>
#include <map>

namespace processor_sim {

namespace {

const std::map<std::string, std::string> kKindCaptions = {
    {"Normal", "ПРОМЕТ"}, {"Proforma", "ПРЕДРАЧУН"}, {"Copy", "КОПИЈА"}, {"Training", "ОБУКА"}, {"Advance", "АВАНС"}};
const std::map<std::string, std::string> kTransactionCaptions = {{"Sale", "ПРОДАЈА"}, {"Refund", "РЕФУНДАЦИЈА"}};
const std::map<std::string, std::string> kPaymentCaptions = {
    {"Other", "Друго безготовинско плаћање"}, {"Cash", "Готовина"}, {"Card", "Платна картица"},
    {"Check", "Чек"}, {"WireTransfer", "Пренос на рачун"}, {"Voucher", "Ваучер"},
    {"MobileMoney", "Инстант плаћање"}};

const std::string kNotFiscal = "ОВО НИЈЕ ФИСКАЛНИ РАЧУН";

// A key without a caption is printed as it stands, so an unknown kind or payment type still shows
// up in the journal.
std::string Caption(const std::map<std::string, std::string>& captions, const std::string& key) {
    auto it = captions.find(key);
    return it == captions.end() ? key : it->second;
}

// Byte offset of the code point at index n.
size_t OffsetOf(const std::string& text, int n) {
    // Steps over a lead byte and then its continuation bytes (binary 10xxxxxx), so a cut never
    // falls inside a letter. For "ПИБ" and n = 2 the result is 4; an n past the end gives the size
    // of the text.
    size_t i = 0;
    for (int seen = 0; i < text.size() && seen < n; ++seen) {
        ++i;
        while (i < text.size() && (uint8_t(text[i]) & 0xC0) == 0x80)
            ++i;
    }
    return i;
}

class Lines {
public:
    void Add(const std::string& line) {
        // Longer texts wrap into pieces of at most 40 characters.
        std::string rest = line;
        // A text of exactly 40 characters stays on one line; one of 85 becomes 40, 40 and 5. The
        // cut goes by count alone and may split a word.
        while (Utf8Length(rest) > kJournalColumns) {
            const size_t cut = OffsetOf(rest, kJournalColumns);
            text_ += rest.substr(0, cut) + "\r\n";
            rest = rest.substr(cut);
        }
        text_ += rest + "\r\n";
    }
    // Left text and right text on one line, the right one flush right.
    void Pair(const std::string& left, const std::string& right) {
        // At least one space must remain between the two texts. "ПИБ:" with a nine-digit number
        // leaves 40 - 4 - 9 = 27; with a gap of 0 or less the right text moves to a line of its
        // own.
        const int gap = kJournalColumns - Utf8Length(left) - Utf8Length(right);
        if (gap >= 1) {
            Add(left + std::string(size_t(gap), ' ') + right);
        } else {
            Add(left);
            Add(std::string(size_t(std::max(0, kJournalColumns - Utf8Length(right))), ' ') + right);
        }
    }
    void Banner(const std::string& title, char fill) {
        // The 2 stands for the spaces around the title. When the room is odd the extra fill
        // character goes to the right: a title of 21 characters leaves 17, split 8 and 9. A title
        // too long for any fill is left to Add to wrap.
        const int room = kJournalColumns - Utf8Length(title) - 2;
        if (title.empty()) {
            Add(std::string(kJournalColumns, fill));
            return;
        }
        const int left = std::max(0, room / 2), right = std::max(0, room - room / 2);
        Add(std::string(size_t(left), fill) + " " + title + " " + std::string(size_t(right), fill));
    }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

}  // namespace

// Counts the bytes that are not continuation bytes, which is one per code point in valid UTF-8.
int Utf8Length(const std::string& text) {
    int n = 0;
    for (char c : text)
        n += (uint8_t(c) & 0xC0) != 0x80;
    return n;
}

std::string JournalAmount(double value, int decimals) {
    char text[64];
    const double scale = std::pow(10.0, decimals);
    // Rounded here, half away from zero, because to_chars works from the exact binary value and
    // would settle a tie to the even digit: 0.125 would print as 0,12 instead of 0,13.
    const double rounded = std::round(std::fabs(value) * scale) / scale * (value < 0 ? -1 : 1);
    // to_chars ignores the locale, so the separator to replace is a point on every machine. It
    // writes no terminating zero, hence the string is built from the returned end.
    auto end = std::to_chars(text, text + sizeof text, rounded, std::chars_format::fixed, decimals).ptr;
    std::string formatted(text, end);
    for (char& c : formatted)
        if (c == '.')
            c = ',';
    return formatted;
}

// Any other text counts as fiscal, Advance included.
bool IsNonFiscal(const std::string& invoiceType) {
    return invoiceType == "Proforma" || invoiceType == "Copy" || invoiceType == "Training";
}

std::string BuildJournal(const JournalInput& in) {
    const bool nonFiscal = IsNonFiscal(in.invoiceType);
    Lines j;
    j.Banner(nonFiscal ? kNotFiscal : "ФИСКАЛНИ РАЧУН", '=');
    j.Pair("ПИБ:", in.tin);
    j.Pair("Предузеће:", in.businessName);
    j.Pair("Место продаје:", in.locationName);
    j.Pair("Адреса:", in.address);
    j.Pair("Општина:", in.district);
    if (!in.cashier.empty())
        j.Pair("Касир:", in.cashier);
    if (!in.buyerId.empty())
        j.Pair("ИД купца:", in.buyerId);
    j.Pair("ЕСИР број:", in.esirNumber);
    j.Banner(Caption(kKindCaptions, in.invoiceType) + " " + Caption(kTransactionCaptions, in.transactionType), '-');
    j.Add("Артикли");
    j.Banner("", '=');
    j.Pair("Назив   Цена         Кол.", "Укупно");
    for (const auto& item : in.items) {
        j.Add(item.name + " (" + item.label + ")");
        const std::string numbers = JournalAmount(item.unitPrice) + "  " + JournalAmount(item.quantity, 3) + "  " +
                                    JournalAmount(item.total);
        j.Pair("", numbers);
    }
    j.Banner("", '-');
    j.Pair("Укупан износ:", JournalAmount(in.total));
    for (const auto& [type, amount] : in.payments)
        j.Pair(Caption(kPaymentCaptions, type) + ":", JournalAmount(amount));
    // This "=" line, or the one closing the notice below, is what stands directly before the tax
    // table, so both kinds of invoice keep the layout the register looks for.
    j.Banner("", '=');
    if (nonFiscal) {
        j.Banner(kNotFiscal, ' ');
        j.Banner("", '=');
    }
    j.Pair("Ознака      Име      Стопа", "Порез");
    double taxTotal = 0;
    for (const auto& tax : in.taxes) {
        j.Pair(tax.label + "           " + tax.categoryName + "   " + JournalAmount(tax.rate) + "%",
               JournalAmount(tax.amount));
        // Sums the amounts already rounded per label, so the printed total agrees with the rows
        // above it.
        taxTotal += tax.amount;
    }
    j.Banner("", '-');
    j.Pair("Укупан износ пореза:", JournalAmount(taxTotal));
    j.Banner("", '=');
    j.Pair("ПФР време:", in.sdcTime);
    j.Pair("ПФР број рачуна:", in.invoiceNumber);
    j.Pair("Бројач рачуна:", in.counter);
    j.Banner("", '=');
    j.Banner(nonFiscal ? kNotFiscal : "КРАЈ ФИСКАЛНОГ РАЧУНА", '=');
    return j.text();
}

}  // namespace processor_sim
