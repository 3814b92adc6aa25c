/*
 * Checks the text pass that strips the quotes from amounts in a serialized invoice, so that they
 * go out as JSON numbers with their decimals kept. Amounts are held as formatted texts in the
 * models, because a number type would lose trailing zeros such as those of 2.00. The first test
 * feeds the pass small bodies with awkward edges, the second builds a whole sale from the models
 * and compares the final text.
 */
#include <gtest/gtest.h>

#include "fiscal_client/models/InvoiceRequest.h"
#include "fiscal_client/rest/ApiClient.h"
#include "fiscal_client/rest/Conversions.h"
#include "foundation/mlib/LineAmount.h"

using namespace io::swagger::client;

namespace {

// The pass edits its argument in place, so the text is taken by value and the edited copy
// returned.
std::string Unquoted(std::string text) {
    api::ApiClient::unquoteAmounts(text);
    return text;
}

}  // namespace

// The keys are quantity, unitPrice, totalAmount and amount. Other values keep their quotes even
// when they hold only digits, and a key without a value after it leaves the text unchanged.
TEST(UnquoteAmounts, TurnsTheFourAmountKeysIntoNumbers) {
    struct Case {
        const char* what;
        const char* body;
        const char* sent;
    } cases[] = {
        {"the last unitPrice runs over the closing brace and bracket",
         R"({"items":[{"name":"a","quantity":"1.000","totalAmount":"2.00","unitPrice":"2.00"}],"x":"y"})",
         R"({"items":[{"name":"a","quantity":1.000,"totalAmount":2.00,"unitPrice":2.00}],"x":"y"})"},
        {"totalAmount beside amount: the quotes keep the keys apart",
         R"({"amount":"5.00","totalAmount":"6.00"})", R"({"amount":5.00,"totalAmount":6.00})"},
        {"a name holding a comma and an escaped key stays as it is",
         R"({"name":"a, \"quantity\": b","quantity":"3.000"})", R"({"name":"a, \"quantity\": b","quantity":3.000})"},
        {"a key that ends the text", R"({"amount":"1.00"})", R"({"amount":1.00})"},
        {"a key with nothing after it", R"("amount")", R"("amount")"},
        {"a text with no keys", R"({"cashier":"Ана","n":"1"})", R"({"cashier":"Ана","n":"1"})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Unquoted(c.body), c.sent) << c.what;
}

TEST(UnquoteAmounts, AGoldenSaleBody) {
    // Quantities are formatted with three decimals and money with two. The total comes from the
    // line calculation: 2 at 45.5 gives 91.00, and 1.5 at 130 gives 195.00.
    auto item = [](const char* name, double quantity, double price, const char* label) {
        auto i = std::make_shared<model::Item>();
        i->setName(name);
        i->setQuantity(api::FormatAmount(quantity, 3));
        i->setUnitPrice(api::FormatAmount(price, 2));
        i->setTotalAmount(api::FormatAmount(MLib::LineAmount(quantity, price), 2));
        i->setLabels({label});
        return i;
    };
    auto cash = std::make_shared<model::Payment>();
    cash->setPaymentType("Cash");
    cash->setAmount(api::FormatAmount(100, 2));
    model::InvoiceRequest request;
    request.setRequestId("0123456789abcdef0123456789abcdef");
    request.setInvoiceType("Normal");
    request.setTransactionType("Sale");
    request.setCashier("Мира");
    request.setInvoiceNumber("TROB-2.0");
    request.setPayment({cash});
    auto bread = item("Хлеб, бели/kom", 2, 45.5, "Ђ");
    bread->setGtin("8600000000008");
    request.setItems({bread, item("Mleko \"Z\"/l", 1.5, 130, "Е")});

    // Keys come out in alphabetical order, so the expected text does not follow the order of the
    // setters. The request id is set above but is not part of the body. The gtin and the invoice
    // number ending in 2.0 stay texts, and the comma and escaped quotes inside the item names do
    // not disturb the amounts near them.
    EXPECT_EQ(Unquoted(request.WriteJson().serialize()),
              R"({"cashier":"Мира","invoiceNumber":"TROB-2.0","invoiceType":"Normal",)"
              R"("items":[{"gtin":"8600000000008","labels":["Ђ"],"name":"Хлеб, бели/kom","quantity":2.000,)"
              R"("totalAmount":91.00,"unitPrice":45.50},{"labels":["Е"],"name":"Mleko \"Z\"/l","quantity":1.500,)"
              R"("totalAmount":195.00,"unitPrice":130.00}],"payment":[{"amount":100.00,"paymentType":"Cash"}],)"
              R"("transactionType":"Sale"})");
}
