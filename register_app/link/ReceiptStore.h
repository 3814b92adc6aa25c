#pragma once
// How the upload hands one receipt to the accounting side: stored and posted
// exactly once (a receipt found there by its identity is skipped or
// completed), in an update of its own that is synced before it returns.
// A receipt the accounting side cannot take (an article deleted, a tax group
// undefined) is refused before anything is written, with ReceiptRefused.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "accounting_db/ReceiptRecords.h"
#include "foundation/recset/DataLocation.h"

namespace repl {

class ReceiptRefused : public std::runtime_error {
public:
    // text names the line and the article; article is its goods-master
    // record number, 0 when the refusal names none.
    ReceiptRefused(std::u16string text, int article);
    const std::u16string& Text() const { return text_; }
    int Article() const { return article_; }

private:
    std::u16string text_;
    int article_;
};

using ReceiptStore = std::function<void(const TROBHDR& header, const std::vector<TROBROP>& lines)>;

// The accounting receipts of the premises (CTrobRacSet::StoreReceipt), one
// update per receipt. Its refusals become ReceiptRefused, naming the line
// and the article with the code and name the register's goods file in
// dataFolder still holds for it.
ReceiptStore AccountingReceiptStore(const DataLocation& premises, const std::u16string& dataFolder);

}  // namespace repl
