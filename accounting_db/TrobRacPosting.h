#pragma once
// What posting a register receipt derives from its header alone: the
// posting date, the turnover kind, and the customer debt it leaves.
#include <cstdint>
#include <string>

#include "accounting_db/ReceiptRecords.h"

namespace receipt_posting {

constexpr int16_t kKindNormal = 0;
constexpr int16_t kKindAdvance = 4;
constexpr int16_t kTransactionRefund = 1;
constexpr int16_t kTurnoverSale = 4;
constexpr int16_t kTurnoverNoStock = -1000;
constexpr int16_t kDebtSale = -998;
constexpr int16_t kDebtDeposit = 4;
constexpr int16_t kDebtRefund = 5;

// Normal and advance receipts move stock and enter the VAT return.
inline bool MovesStock(const TROBHDR& h) { return h.kind == kKindNormal || h.kind == kKindAdvance; }
inline int16_t TurnoverKind(const TROBHDR& h) { return MovesStock(h) ? kTurnoverSale : kTurnoverNoStock; }
// Local midnight of the processor date-time, as the tables' 32-bit date.
int32_t PostingDate(const TROBHDR& h);

struct Debt {
    int16_t kind = 0;
    double amount = 0;
    std::u16string text;  // stored in code page 1250, at most 34 bytes
};
// A card deposit (total 0) owes the payments of entries 0..6; a sale or a
// refund owes its card-payment entry's payment. An entry outside 0..7 (-1 is
// none) owes the total, as does a payment of 0 when zeroIsTotal.
Debt DebtOf(const TROBHDR& h, int32_t cardPaymentEntry, bool zeroIsTotal = false);

}  // namespace receipt_posting
