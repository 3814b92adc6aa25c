#pragma once
// The Cyrillic journal text of a signed invoice, as a processor prints it: 40
// columns, CR LF after every line, the heading captions in the order the
// register looks for them ("ПИБ:" ... "Општина:"), a "=" line before the tax
// table ("Ознака ..."), and "ОВО НИЈЕ ФИСКАЛНИ РАЧУН" on kinds that are not fiscal.
#include <string>
#include <vector>

namespace processor_sim {

inline constexpr int kJournalColumns = 40;

struct JournalItem {
    std::string name, label;
    double unitPrice = 0, quantity = 0, total = 0;
};

struct JournalTax {
    std::string label, categoryName;
    double rate = 0, amount = 0;
};

struct JournalInput {
    std::string invoiceType, transactionType;
    std::string tin, businessName, locationName, address, district;
    std::string cashier, buyerId, esirNumber;
    std::vector<JournalItem> items;
    std::vector<std::pair<std::string, double>> payments;  // paymentType text, amount
    double total = 0;
    std::vector<JournalTax> taxes;
    std::string sdcTime, invoiceNumber, counter;
};

std::string BuildJournal(const JournalInput& input);

// Characters (code points) of a UTF-8 text.
int Utf8Length(const std::string& text);
// 2,50 style: the journal writes amounts with a decimal comma.
std::string JournalAmount(double value, int decimals = 2);
// True for Proforma, Copy and Training.
bool IsNonFiscal(const std::string& invoiceType);

}  // namespace processor_sim
