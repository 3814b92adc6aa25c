/*
 * Builds the invoice request for the processor from a receipt header, its lines and the goods
 * records that belong to them. The header gives the types, payments, buyer and referenced
 * document, while the context supplies the register's settings, cashier and tax labels. Each line
 * is paired with the goods record at the same index. Amounts go out as formatted text, and
 * payments and quantities lose their sign, so a refund is told by its transaction type.
 */
#include "register_app/document/ReceiptRequest.h"

#include <cmath>

#include "fiscal_client/models/Item.h"
#include "fiscal_client/models/Payment.h"
#include "fiscal_client/processor/CTaxRateTable.h"
#include "fiscal_client/rest/Conversions.h"
#include "foundation/mlib/CheckDigits.h"
#include "foundation/mlib/LineAmount.h"
#include "platform/sys/utf.h"
#include "register_app/document/CTrobDoc.h"
#include "register_app/settings/ConfRecord.h"

namespace doc {

namespace model = io::swagger::client::model;
namespace api = io::swagger::client::api;

namespace {

constexpr const char* kInvoiceTypes[] = {"Normal", "Proforma", "Copy", "Training", "Advance"};
constexpr const char* kTransactionTypes[] = {"Sale", "Refund"};
constexpr const char* kPaymentTypes[] = {"Other", "Cash", "Card", "Check", "WireTransfer", "Voucher", "MobileMoney"};
constexpr int kCashSlot = 1;

template <size_t N>
std::string TextOf(const char* const (&table)[N], int code) {
    // A code outside the table gives an empty text instead of reading past its end.
    return code >= 0 && static_cast<size_t>(code) < N ? table[code] : "";
}

}  // namespace

std::shared_ptr<model::InvoiceRequest> ReceiptRequest(const TROBHDR& h, const std::vector<TROBROP>& lines,
                                                      const std::vector<RbRecord>& goods,
                                                      const RequestContext& context, const std::string& requestId) {
    const ConfRecord& rec = context.rec;
    auto request = std::make_shared<model::InvoiceRequest>();
    request->setRequestId(requestId);
    // Training mode overrides the header's kind, and the reference rule further down uses this
    // result too.
    const int kind = context.training ? CTrobDoc::kKindTraining : h.kind;
    request->setInvoiceType(TextOf(kInvoiceTypes, kind));
    request->setTransactionType(TextOf(kTransactionTypes, h.transaction));

    std::vector<std::shared_ptr<model::Payment>> payments;
    const auto pay = [&](int slot, double amount) {
        auto p = std::make_shared<model::Payment>();
        // The slot number is not the type sent: the configuration maps each slot to an entry of
        // kPaymentTypes.
        p->setPaymentType(TextOf(kPaymentTypes, rec.paymentType[slot]));
        p->setAmount(api::FormatAmount(std::fabs(amount), 2));
        payments.push_back(std::move(p));
    };
    // Slots 0 to 6 are sent, and those at zero are left out.
    for (int k = 0; k < 7; ++k)
        if (h.payments[k] != 0)
            pay(k, h.payments[k]);
    // The processor refuses an invoice without a payment, so a receipt of no
    // value is paid with nothing in the cash field, where the dialog starts.
    if (payments.empty())
        pay(kCashSlot, 0);
    request->setPayment(payments);

    if (rec.printCashier && context.cashier.number != 0 && !context.cashier.name.empty())
        request->setCashier(sys::toUtf8(context.cashier.name));
    if (const auto buyer = h.GetBuyerId(); !buyer.empty())
        request->setBuyerId(sys::toUtf8(buyer));
    if (const auto optional = h.GetBuyerOptional(); !optional.empty())
        request->setBuyerCostCenterId(sys::toUtf8(optional));
    request->setInvoiceNumber(sys::toUtf8(context.softwareId));
    // A copy, a normal invoice or any refund names the document it refers to, if the header holds
    // a number. A training sale does not, as its kind was replaced above.
    if (const auto invoiceNo = h.GetInvoiceNo();
        !invoiceNo.empty() && (kind == CTrobDoc::kKindCopy || kind == 0 || h.transaction == CTrobDoc::kRefund)) {
        request->setReferentDocumentNumber(sys::toUtf8(invoiceNo));
        request->setReferentDocumentDT(api::LocalTimeToDatetime(h.processorTime));
    }

    std::vector<std::shared_ptr<model::Item>> items;
    for (size_t n = 0; n < lines.size(); ++n) {
        const TROBROP& line = lines[n];
        // goods must run parallel to lines; at() throws if it is shorter.
        const RbRecord& g = goods.at(n);
        auto item = std::make_shared<model::Item>();
        const std::u16string code = g.GetCode();
        std::u16string name;
        // A code that passes the digit check is sent as the GTIN and, if so configured, also
        // printed before the name. Other codes are not sent at all.
        if (MLib::CheckIdDigitsW(code)) {
            item->setGtin(sys::toUtf8(code));
            if (rec.printGtin)
                name = code + u" ";
        }
        name += g.GetName() + u"/" + g.GetUnit();
        item->setName(sys::toUtf8(name));
        const double quantity = std::fabs(line.quantity);
        item->setQuantity(api::FormatAmount(quantity, 3));
        item->setUnitPrice(api::FormatAmount(line.price, 2));
        item->setLabels({sys::toUtf8(context.taxRates.Entry(line.taxLabel).label)});
        // Exact in cents, as the processor checks quantity x price.
        item->setTotalAmount(api::FormatAmount(MLib::LineAmountCents(quantity, line.price) / 100.0, 2));
        items.push_back(std::move(item));
    }
    request->setItems(items);
    return request;
}

}  // namespace doc
