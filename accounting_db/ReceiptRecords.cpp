/*
 * Handles register receipt headers: payment sums, text fields, conversion from the old layout and
 * the search filter. Texts and converted records are built in local copies, because the packed
 * structs give no alignment.
 */
#include "accounting_db/ReceiptRecords.h"

#include <cstdio>
#include <cstring>

#include "foundation/mlib/FixedText.h"

double TROBHDR::SumPayments(bool all8) const {
    double sum = 0;
    for (int i = 0; i < (all8 ? kPayments : kPayments - 1); ++i)
        sum += payments[i];
    return sum;
}

void TROBHDR::ClearPayments() {
    for (int i = 0; i < kPayments; ++i)
        payments[i] = 0;  // no references: the fields are unaligned
}

// Copies a full 30 units before measuring, so field must point to a whole text field.
std::u16string TROBHDR::Text(const void* field) {
    char16_t units[kTextUnits];
    std::memcpy(units, field, sizeof units);
    return std::u16string(units, MLib::fixed_text::Length(units, kTextUnits));
}

void TROBHDR::SetText(void* field, std::u16string_view text) {
    char16_t units[kTextUnits];
    MLib::fixed_text::Assign(units, kTextUnits, text);
    std::memcpy(field, units, sizeof units);
}

// The zero fill comes first, since the payments below are set only under conditions.
TROBHDR ConvertOldReceipt(const TROBHDR_OLD& old) {
    TROBHDR h;
    std::memset(&h, 0, sizeof h);
    h.posting = old.posting;
    h.registerNo = old.registerNo;
    h.cashier = old.cashier;
    h.cardCustomer = old.customer;
    h.issueTime = old.time;
    h.processorTime = old.time;
    h.total = old.total;
    // A negative amount here is dropped and the entry stays 0; only payment7 keeps its negative
    // values.
    if (old.payment1 > 0)
        h.payments[1] = old.payment1;
    if (old.payment3 > 0)
        h.payments[3] = old.payment3;
    if (old.payment2 > 0)
        h.payments[2] = old.payment2;
    if (old.payment7 != 0)
        h.payments[7] = old.payment7;
    if (old.payment5 > 0)
        h.payments[5] = old.payment5;
    h.oldFormatFlag = old.flag;
    if (old.flag != 0)
        h.payments[4] = old.total;
    // Formatted in ASCII, then widened: the field holds UTF-16.
    char number[32];
    // Register 3 with receipt 125 gives "3/125". The longest result has 18 characters, so it fits
    // the 29 usable units.
    std::snprintf(number, sizeof number, "%d/%d", static_cast<int>(old.registerNo), static_cast<int>(old.receiptNo));
    std::u16string wide(number, number + std::strlen(number));
    h.SetInvoiceNo(wide);
    h.sourceRecord = old.number;
    h.firstLine = old.firstLine;
    h.lineCount = old.lineCount;
    return h;
}

CRacFilter::CRacFilter(bool all) : kinds_(all ? 0x1Fu : 0u), transactions_(all ? 0x3u : 0u) {}

bool CRacFilter::Accepts(const TROBHDR& header) const {
    const int kind = header.kind;
    const int transaction = header.transaction;
    // Checked before shifting, as a shift by a negative count or by 32 and more is undefined. With
    // mask 0x1F kind 4 leaves bit 1 and passes; kind 5 leaves 0.
    if (kind < 0 || kind > 31 || transaction < 0 || transaction > 31)
        return false;
    return (kinds_ >> kind & 1u) && (transactions_ >> transaction & 1u);
}
