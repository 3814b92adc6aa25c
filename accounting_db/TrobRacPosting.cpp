/*
 * Turns a receipt header into values for posting, reading no stored records and keeping no state,
 * so its functions can be called in any order.
 */
#include "accounting_db/TrobRacPosting.h"

#include "foundation/mlib/DTime.h"

namespace receipt_posting {

int32_t PostingDate(const TROBHDR& h) {
    return MLib::DTime(MLib::GetDatePart(MLib::CTime(h.processorTime))).GetValue();
}

Debt DebtOf(const TROBHDR& h, int32_t cardPaymentEntry, bool zeroIsTotal) {
    Debt d;
    if (h.total == 0) {
        d.kind = kDebtDeposit;
        d.amount = h.SumPayments(false);
        d.text = u"Uplata na kasi";
        return d;
    }
    d.kind = h.transaction == kTransactionRefund ? kDebtRefund : kDebtSale;
    const bool entryValid = cardPaymentEntry >= 0 && cardPaymentEntry < TROBHDR::kPayments;
    d.amount = entryValid ? h.payments[cardPaymentEntry] : h.total;
    // With zeroIsTotal, a total of 500 whose card entry holds 0 gives a debt of 500.
    if (zeroIsTotal && d.amount == 0)
        d.amount = h.total;
    d.text = h.GetInvoiceNo();
    return d;
}

}  // namespace receipt_posting
