#pragma once
// Whether an invoice fetched by request id is the receipt's own. A cache or a
// proxy in front of the processor may answer the fetch with another
// request's invoice; stored as this receipt, it would put a foreign invoice
// number and total in the books, and the receipt's own invoice in none.
#include <string>

#include "accounting_db/ReceiptRecords.h"
#include "fiscal_client/models/InvoiceResult.h"

namespace doc {

// What tells the answer from the receipt it was fetched for, as a list for
// the log; "" when it is the receipt's own. Compared: the "RequestId" header
// where the answer has one; with the receipt known, its total in cents (a
// missing "totalAmount" differs) and its transaction where the counter's
// extension shows one. A fetch for a receipt the register does not hold (a
// re-send, a copy) is checked by the header alone: receipt null.
std::u16string FetchedDifference(const io::swagger::client::model::InvoiceResult& answer,
                                 const std::string& askedId, const TROBHDR* receipt);

// FetchedDifference, logged when there is one; true when the answer is the
// receipt's own.
bool FetchedIsOwn(const io::swagger::client::model::InvoiceResult& answer, const std::string& askedId,
                  const TROBHDR* receipt);

}  // namespace doc
