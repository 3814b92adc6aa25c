/*
 * Compares a fetched invoice with the request id and, when one is given, the stored receipt, and
 * joins the mismatches into one text. FetchedDifference only builds that text. FetchedIsOwn takes
 * an empty text as a match, and otherwise logs it and answers false.
 */
#include "register_app/document/FetchedAnswer.h"

#include <cmath>
#include <cstdint>
#include <optional>

#include "platform/sys/utf.h"
#include "register_app/document/DocumentMessages.h"

namespace doc {

namespace {

constexpr char16_t kSaleLetter = u'П', kRefundLetter = u'Р';

// Whole cents of an amount, sign dropped (a refund is stored negated); none
// for a value no receipt can have.
std::optional<int64_t> Cents(double amount) {
    // Below 1e15 the amount times 100 stays under 1e17, well inside int64_t, so llround cannot
    // overflow.
    if (!std::isfinite(amount) || std::fabs(amount) >= 1e15)
        return std::nullopt;
    return std::llround(std::fabs(amount) * 100);
}

std::u16string CentsText(int64_t cents) {
    // Adding 100 keeps the leading zero: 1205 cents give 105, cut to "05", hence "12.05". Needs
    // cents not negative, as Cents returns them.
    const std::string fraction = std::to_string(100 + cents % 100).substr(1);
    return sys::fromUtf8(std::to_string(cents / 100) + "." + fraction);
}

}  // namespace

std::u16string FetchedDifference(const io::swagger::client::model::InvoiceResult& answer,
                                 const std::string& askedId, const TROBHDR* receipt) {
    std::u16string differs;
    const auto add = [&differs](const std::u16string& part) { differs += (differs.empty() ? u"" : u", ") + part; };
    if (answer.requestIdIsSet() && !answer.getRequestId().empty() && answer.getRequestId() != askedId)
        add(u"zahtev " + sys::fromUtf8(answer.getRequestId()) + u" umesto " + sys::fromUtf8(askedId));
    if (!receipt)
        return differs;
    const double total = receipt->total;
    // A stored total that Cents rejects shows as "?" and differs from every answered amount, since
    // an empty optional equals no value.
    const std::u16string own = Cents(total) ? CentsText(*Cents(total)) : u"?";
    const std::optional<int64_t> got = answer.totalAmountIsSet() ? Cents(answer.getTotalAmount()) : std::nullopt;
    if (!got)
        add(u"iznos nije naveden umesto " + own);
    else if (got != Cents(total))
        add(u"iznos " + CentsText(*got) + u" umesto " + own);
    // Without the extension key the counter's text still ends in its letters.
    std::u16string extension = sys::fromUtf8(answer.getInvoiceCounterExtension());
    if (extension.empty())
        extension = sys::fromUtf8(answer.getInvoiceCounter());
    // Only the last character counts; an empty text gives 0, which is neither letter, so the
    // transaction is then not compared.
    const char16_t shown = extension.empty() ? 0 : extension.back();
    const char16_t ownLetter = receipt->transaction == 1 ? kRefundLetter : kSaleLetter;
    // Cents drops the sign, so a sale and a refund of equal amount pass the check above alike;
    // this letter tells them apart.
    if ((shown == kSaleLetter || shown == kRefundLetter) && shown != ownLetter)
        add(u"transakcija " + extension + u" umesto " + std::u16string(1, ownLetter));
    return differs;
}

bool FetchedIsOwn(const io::swagger::client::model::InvoiceResult& answer, const std::string& askedId,
                  const TROBHDR* receipt) {
    const std::u16string differs = FetchedDifference(answer, askedId, receipt);
    if (differs.empty())
        return true;
    LogError(u"Preuzeti račun nije račun zahteva " + sys::fromUtf8(askedId) + u": " + differs + u".");
    return false;
}

}  // namespace doc
