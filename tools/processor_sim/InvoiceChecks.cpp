/*
 * Decides whether an invoice request would be accepted, returning the first failure found or
 * nullopt when every check passes. The body is first parsed as JSON, then its raw text is searched
 * for the amounts, because parsing turns 2.000 and 2 into the same number and loses the decimals
 * that were sent. After that the parsed fields are checked in turn: kinds, items, payments. The
 * order matters, as the line arithmetic relies on the decimals having been checked before it.
 * Nothing is kept between calls.
 */
#include "tools/processor_sim/InvoiceChecks.h"

#include <cpprest/json.h>

#include <cmath>
#include <cstdint>
#include <regex>

namespace processor_sim {

using web::json::value;

namespace {

const std::set<std::string> kInvoiceTypes = {"Normal", "Proforma", "Copy", "Training", "Advance"};
const std::set<std::string> kTransactionTypes = {"Sale", "Refund"};
const std::set<std::string> kPaymentTypes = {"Other", "Cash", "Card", "Check", "WireTransfer", "Voucher",
                                             "MobileMoney"};

// Every value of the key in the raw text must be a bare number with exactly
// that many decimals. A quoted key can only be a key: inside strings the
// serialiser escapes its quotes.
bool AmountsAreNumbers(const std::string& body, const std::string& key, int decimals) {
    // The opening quote is part of the search text, so looking for amount does not also hit
    // totalAmount. A key that is absent gives no match and passes here; the field checks report it
    // later.
    const std::string quoted = "\"" + key + "\":";
    // The closing comma, brace or bracket stops longer numbers from matching on their first
    // digits: with 3 decimals 2.000 passes, while 2, 2.00, 2.0000 and a quoted 2.000 fail.
    const std::regex number("^\\s*-?[0-9]+\\.[0-9]{" + std::to_string(decimals) + "}\\s*[,}\\]]");
    for (size_t at = body.find(quoted); at != std::string::npos; at = body.find(quoted, at + 1)) {
        const auto rest = body.substr(at + quoted.size(), 64);
        if (!std::regex_search(rest, number))
            return false;
    }
    return true;
}

// A missing or non-text field gives 2800, a text outside the known set 2805. The comparison is
// exact, so letter case counts.
std::optional<CheckFailure> CheckText(const value& object, const std::string& key, const std::set<std::string>& known) {
    if (!object.has_field(key) || !object.at(key).is_string())
        return CheckFailure{2800, key};
    if (!known.count(object.at(key).as_string()))
        return CheckFailure{2805, key};
    return std::nullopt;
}

// As a processor computes it, in decimal: the digits sent (3 and 2 decimals,
// checked above) multiplied exactly, the half cent away from zero.
int64_t ExactLineCents(double quantity, double price) {
    // llround brings back the integers that were sent, since a double holds most decimal fractions
    // only nearly. For 0.333 × 1.50 this is 333 × 150 = 49950 thousandths of a cent; adding 500
    // and dividing by 1000 gives 50 cents. The sign is put back afterwards so that negative prices
    // round the same way as positive ones.
    const __int128 product = static_cast<__int128>(std::llround(quantity * 1000)) * std::llround(price * 100);
    const auto cents = static_cast<int64_t>(((product < 0 ? -product : product) + 500) / 1000);
    return product < 0 ? -cents : cents;
}

std::optional<CheckFailure> CheckItem(const value& item, const std::set<std::string>& labels) {
    if (!item.is_object())
        return CheckFailure{2806, "items"};
    if (!item.has_field("name") || !item.at("name").is_string() || item.at("name").as_string().empty())
        return CheckFailure{2800, "name"};
    for (const char* key : {"quantity", "unitPrice", "totalAmount"})
        if (!item.has_field(key) || !item.at(key).is_number())
            return CheckFailure{2800, key};
    if (!item.has_field("labels") || !item.at("labels").is_array() || item.at("labels").as_array().size() == 0)
        return CheckFailure{2807, "labels"};
    for (const auto& label : item.at("labels").as_array())
        if (!label.is_string() || !labels.count(label.as_string()))
            return CheckFailure{2310, "labels"};
    const double quantity = item.at("quantity").as_double();
    const double price = item.at("unitPrice").as_double();
    // These limits must come before the arithmetic: they keep the scaled values within the range
    // of llround. A price may be negative or zero, a quantity may not.
    if (!(quantity > 0 && quantity < 1e9) || !(std::fabs(price) < 1e12))
        return CheckFailure{2805, "totalAmount"};
    if (std::llround(item.at("totalAmount").as_double() * 100) != ExactLineCents(quantity, price))
        return CheckFailure{2805, "totalAmount"};
    return std::nullopt;
}

}  // namespace

std::optional<CheckFailure> CheckInvoiceRequest(const std::string& body, const std::set<std::string>& labels) {
    value request;
    try {
        request = value::parse(body);
    } catch (const std::exception&) {
        return CheckFailure{2806, "invoiceRequest"};
    }
    if (!request.is_object())
        return CheckFailure{2806, "invoiceRequest"};
    // Runs over the whole body, so amounts are covered at whatever depth they stand.
    for (auto [key, decimals] : {std::pair{"quantity", 3}, {"unitPrice", 2}, {"totalAmount", 2}, {"amount", 2}})
        if (!AmountsAreNumbers(body, key, decimals))
            return CheckFailure{2806, key};
    if (auto failure = CheckText(request, "invoiceType", kInvoiceTypes))
        return failure;
    if (auto failure = CheckText(request, "transactionType", kTransactionTypes))
        return failure;
    if (!request.has_field("items") || !request.at("items").is_array() || request.at("items").as_array().size() == 0)
        return CheckFailure{2807, "items"};
    for (const auto& item : request.at("items").as_array())
        if (auto failure = CheckItem(item, labels))
            return failure;
    // Every invoice names how it was paid, one of no value included.
    if (!request.has_field("payment"))
        return CheckFailure{2800, "payment"};
    if (!request.at("payment").is_array())
        return CheckFailure{2806, "payment"};
    if (request.at("payment").as_array().size() == 0)
        return CheckFailure{2800, "payment"};
    for (const auto& payment : request.at("payment").as_array()) {
        if (!payment.is_object() || !payment.has_field("amount") || !payment.at("amount").is_number())
            return CheckFailure{2800, "amount"};
        if (auto failure = CheckText(payment, "paymentType", kPaymentTypes))
            return failure;
    }
    return std::nullopt;
}

}  // namespace processor_sim
