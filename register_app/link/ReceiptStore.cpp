/*
 * Wraps the accounting side's receipt storing in a callable that takes a header and its lines. Two
 * exceptions of that side, for an article and for a tax group, are turned into ReceiptRefused, so
 * the caller can tell a refused receipt from a failure; other exceptions pass through unchanged.
 */
#include "register_app/link/ReceiptStore.h"

#include "accounting_db/CPorez.h"
#include "accounting_db/CRop.h"
#include "accounting_db/CTrobRacSet.h"
#include "platform/sys/utf.h"
#include "register_app/files/CTrobRb.h"

namespace repl {

// The base class is initialised first, so it converts text before the member moves it away.
ReceiptRefused::ReceiptRefused(std::u16string text, int article)
    : std::runtime_error(sys::toUtf8(text)), text_(std::move(text)), article_(article) {}

namespace {

std::u16string Number(long long n) { return sys::fromUtf8(std::to_string(n)); }

ReceiptRefused RefusalOf(const TurnoverArticleError& e, const std::u16string& dataFolder) {
    std::u16string text = u"stavka " + Number(e.Line()) + u", artikal " + Number(e.Article());
    try {
        CTrobRb goods(dataFolder);
        // The lookup uses the accounting number, and a failure inside it is swallowed: it must not
        // replace the refusal being reported.
        if (goods.FindByAccountingNo(e.Article()))
            text += u" (" + goods.Rec().GetCode() + u" " + goods.Rec().GetName() + u")";
    } catch (const std::exception&) {
        // The refusal is told without the register's names.
    }
    return ReceiptRefused(text + u" ne postoji ili je obrisan u Vesbo bazi.", e.Article());
}

}  // namespace

ReceiptStore AccountingReceiptStore(const DataLocation& premises, const std::u16string& dataFolder) {
    // Both arguments are captured by value, so the callable may outlive the caller's variables.
    // Each call opens its own receipt set.
    return [premises, dataFolder](const TROBHDR& header, const std::vector<TROBROP>& lines) {
        try {
            CTrobRacSet receipts(premises, true);
            receipts.StoreReceipt(header, lines);
        } catch (const TurnoverArticleError& e) {
            throw RefusalOf(e, dataFolder);
        } catch (const UndefinedFiscalGroupError& e) {
            throw ReceiptRefused(e.Text(), 0);
        }
    };
}

}  // namespace repl
