/*
 * Answers the HTTP requests of a simulated processor without doing any networking itself. Handle
 * maps method and path to an endpoint and passes the body to the PIN check, the signing or the
 * lookup of a signed invoice; the status answer is built from the current tax rates. In the Local
 * role an invoice needs an inserted element, no lock and a verified PIN, in the Virtual role each
 * request needs the right PAC. Settings, PIN state, counters and signed invoices share one mutex:
 * the public members take it, while the private helpers take no lock and rely on the caller
 * holding it.
 */
#include "tools/processor_sim/ProcessorLogic.h"

#include <cpprest/json.h>
#include <cpprest/uri.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <stdexcept>

#include "tools/processor_sim/CounterStore.h"
#include "tools/processor_sim/InvoiceChecks.h"
#include "tools/processor_sim/Journal.h"
#include "tools/processor_sim/SimBase64.h"

namespace processor_sim {

using web::json::value;

namespace {

const std::string kUid = "SIM0AB12";

// An unknown key becomes "?", so the extension keeps its two places.
std::string Letter(const std::map<std::string, std::string>& letters, const std::string& key) {
    auto it = letters.find(key);
    return it == letters.end() ? "?" : it->second;
}

// "ПП" for a normal sale ... "КР" for the copy of a refund.
std::string CounterExtension(const std::string& kind, const std::string& transaction) {
    // The same letter means different things by place: "Р" is Proforma in the first and Refund in
    // the second, so a proforma refund is "РР".
    static const std::map<std::string, std::string> kinds = {
        {"Normal", "П"}, {"Proforma", "Р"}, {"Copy", "К"}, {"Training", "О"}, {"Advance", "А"}};
    static const std::map<std::string, std::string> transactions = {{"Sale", "П"}, {"Refund", "Р"}};
    return Letter(kinds, kind) + Letter(transactions, transaction);
}

// Applied after each addition to a running total, so that binary residue does not build up over
// many lines.
double Round2(double x) { return std::round(x * 100) / 100; }

// A label's tax as a processor works it out in decimal: its amounts summed
// in cents, times rate / (100 + rate), the half cent away from zero.
double LabelTax(int64_t grossCents, double rate) {
    // The rate is taken in hundredths of a percent, so 100 percent is 10000. For 2020.00 at 20
    // percent: 202000 × 2000 / 12000 = 33666 with remainder 8000; twice the remainder reaches
    // 12000, so the tax is 336.67. A rate of 0 gives 0.
    const __int128 hundredths = std::llround(rate * 100);
    const __int128 top = static_cast<__int128>(grossCents < 0 ? -grossCents : grossCents) * hundredths;
    const __int128 bottom = 10000 + hundredths;
    __int128 cents = top / bottom;
    if ((top % bottom) * 2 >= bottom)
        ++cents;
    return static_cast<double>(grossCents < 0 ? -cents : cents) / 100;
}

std::string NowIsoUtc() {
    return utility::datetime::utc_now().to_string(utility::datetime::ISO_8601);
}

// Local time of the machine, for the printed journal; the JSON fields carry UTC. localtime_r fills
// a buffer of the caller, unlike localtime, whose shared one other threads could overwrite.
std::string NowLocalText() {
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char text[32];
    strftime(text, sizeof text, "%d.%m.%Y. %H:%M:%S", &local);
    return text;
}

// A missing field and one of another type both read as empty, which is how an invoice without a
// cashier or buyer loses that journal line.
std::string Text(const value& object, const char* key) {
    return object.has_field(key) && object.at(key).is_string() ? object.at(key).as_string() : std::string();
}

double Number(const value& object, const char* key) {
    return object.has_field(key) && object.at(key).is_number() ? object.at(key).as_double() : 0.0;
}

SimAnswer Message(int status, const std::string& message) {
    value body = value::object();
    body["message"] = value::string(message);
    SimAnswer answer = JsonAnswer(body.serialize());
    answer.status = status;
    return answer;
}

// A 20-line sale with two payments, for the canned answer.
std::string SampleSale() {
    value items = value::array();
    for (int i = 0; i < 20; ++i) {
        value item = value::object();
        item["name"] = value::string("Артикал број " + std::to_string(i + 1) + "/ком");
        item["labels"] = value::array({value::string("Ђ")});
        item["quantity"] = value::number(2);
        item["unitPrice"] = value::number(50.5);
        item["totalAmount"] = value::number(101);
        items[size_t(i)] = item;
    }
    value cash = value::object(), card = value::object();
    cash["paymentType"] = value::string("Cash");
    cash["amount"] = value::number(1000);
    card["paymentType"] = value::string("Card");
    card["amount"] = value::number(1020);
    value request = value::object();
    request["invoiceType"] = value::string("Normal");
    request["transactionType"] = value::string("Sale");
    request["cashier"] = value::string("Мира");
    request["invoiceNumber"] = value::string("TROB-SIM");
    request["items"] = items;
    request["payment"] = value::array({cash, card});
    return request.serialize();
}

}  // namespace

Endpoint EndpointOf(const std::string& method, const std::string& fullPath) {
    // The query is cut off first, so parameters do not change the endpoint.
    const std::string path = fullPath.substr(0, fullPath.find('?'));
    // Whatever stands before /api/v3/ is ignored, so the simulator can be reached under a path
    // prefix. The 8 below is the length of this text.
    const auto at = path.find("/api/v3/");
    if (at == std::string::npos)
        return Endpoint::Unknown;
    const std::string rest = path.substr(at + 8);
    if (method == "GET" && rest == "attention")
        return Endpoint::Attention;
    if (method == "GET" && rest == "status")
        return Endpoint::Status;
    if (method == "GET" && rest == "environment-parameters")
        return Endpoint::Environment;
    if (method == "POST" && rest == "pin")
        return Endpoint::Pin;
    if (method == "POST" && rest == "invoices")
        return Endpoint::CreateInvoice;
    // Matches on the beginning only, the rest being the request id. A known path with another
    // method falls through to Unknown.
    if (method == "GET" && rest.rfind("invoices/", 0) == 0)
        return Endpoint::GetInvoice;
    return Endpoint::Unknown;
}

const char* EndpointName(Endpoint endpoint) {
    switch (endpoint) {
    case Endpoint::Attention: return "attention";
    case Endpoint::Status: return "status";
    case Endpoint::Environment: return "environment-parameters";
    case Endpoint::Pin: return "pin";
    case Endpoint::CreateInvoice: return "invoices";
    case Endpoint::GetInvoice: return "invoices/{id}";
    case Endpoint::Unknown: break;
    }
    return "unknown";
}

std::vector<TaxRateSetting> DefaultTaxRates() {
    // The first two share a category, so the status answer lists them as two rates within one.
    return {{"Ђ", 20, "ECAL", 0}, {"Е", 10, "ECAL", 0}, {"А", 0, "N-TAX", 4}};
}

ProcessorLogic::ProcessorLogic(Role role) : role_(role) {}

void ProcessorLogic::SetPin(const std::string& pin) {
    std::lock_guard lock(mutex_);
    pin_ = pin;
}

// The count of wrong PINs so far is kept. Lowering the limit to or below that count locks at the
// next wrong PIN, not at once.
void ProcessorLogic::SetWrongPinLimit(int limit) {
    std::lock_guard lock(mutex_);
    wrongPinLimit_ = limit;
}

// Taking the element out forgets the verified PIN, and putting it back does not restore it. The
// lock and the count of wrong PINs survive both.
void ProcessorLogic::SetSecurityElementInserted(bool inserted) {
    std::lock_guard lock(mutex_);
    inserted_ = inserted;
    if (!inserted)
        pinVerified_ = false;
}

// Either call starts the count of wrong PINs afresh. After unlocking, the PIN has to be sent
// again, because locking cleared the verification.
void ProcessorLogic::SetLocked(bool locked) {
    std::lock_guard lock(mutex_);
    locked_ = locked;
    wrongPins_ = 0;
    if (locked)
        pinVerified_ = false;
}

// Takes effect with the next request, for the status, the accepted labels and the tax. Invoices
// already signed are stored as finished text and keep their old rates.
void ProcessorLogic::SetTaxRates(const std::vector<TaxRateSetting>& rates) {
    std::lock_guard lock(mutex_);
    rates_ = rates;
}

void ProcessorLogic::SetPac(const std::string& pac) {
    std::lock_guard lock(mutex_);
    pac_ = pac;
}

// Applies to invoices signed from now on; a canned answer keeps the format it was signed with
// until SetCanned is called again.
void ProcessorLogic::SetQrFormat(QrFormat format) {
    std::lock_guard lock(mutex_);
    qrFormat_ = format;
}

void ProcessorLogic::SetCanned(bool canned) {
    std::lock_guard lock(mutex_);
    // Cleared first, so if signing throws the canned mode is off. The sample is signed once, here,
    // and uses up a real invoice number; with an empty request id it cannot be fetched later.
    canned_.reset();
    if (canned)
        canned_ = Sign(SampleSale(), "");
}

void ProcessorLogic::SetUnknownIdForm(UnknownIdForm form) {
    std::lock_guard lock(mutex_);
    unknownIdForm_ = form;
}

bool ProcessorLogic::PinVerified() const {
    std::lock_guard lock(mutex_);
    return pinVerified_;
}

bool ProcessorLogic::SecurityElementInserted() const {
    std::lock_guard lock(mutex_);
    return inserted_;
}

bool ProcessorLogic::Locked() const {
    std::lock_guard lock(mutex_);
    return locked_;
}

void ProcessorLogic::SetCounterFile(const std::filesystem::path& file) {
    // Loaded before anything is changed: if the file is malformed the exception leaves the former
    // file and counters in place. On success the counters in memory are replaced, not added to.
    const SignCounters counters = LoadCounters(file);
    std::lock_guard lock(mutex_);
    counterFile_ = file;
    total_ = counters.total;
    kindCounters_ = counters.byKind;
}

int ProcessorLogic::TotalCounter() const {
    std::lock_guard lock(mutex_);
    return total_;
}

SimAnswer ProcessorLogic::Handle(const std::string& method, const std::string& path, const std::string& body,
                                 const HeaderLookup& header) {
    // Held for the whole request, so two requests with the same id cannot both be signed and no
    // two invoices can draw the same number.
    std::lock_guard lock(mutex_);
    // A missing header is replaced by a control character, so that it does not equal an empty PAC.
    // The check precedes the routing, so even an unknown path answers 401 here.
    if (role_ == Role::Virtual && header("PAC").value_or("\x01") != pac_)
        return Message(401, "PAC is not valid");
    switch (EndpointOf(method, path)) {
    case Endpoint::Attention: {
        SimAnswer answer;
        answer.contentType.reset();
        return answer;
    }
    case Endpoint::Status:
        return JsonAnswer(StatusJson());
    case Endpoint::Environment: {
        value env = value::object();
        env["organizationName"] = value::string("Пореска управа (симулатор)");
        env["serverTimeZone"] = value::string("Central Europe Standard Time");
        env["city"] = value::string("Београд");
        env["country"] = value::string("RS");
        value endpoints = value::object();
        endpoints["verify"] = value::string("https://verify.sim.invalid/v/");
        env["endpoints"] = endpoints;
        env["environmentName"] = value::string("Симулатор");
        env["supportedLanguages"] = value::array({value::string("sr-Cyrl-RS")});
        return JsonAnswer(env.serialize());
    }
    case Endpoint::Pin:
        return Pin(body);
    case Endpoint::CreateInvoice:
        return CreateInvoice(body, header("RequestId"));
    case Endpoint::GetInvoice:
        // The query must go here too, or it would be taken as part of the request id.
        return GetInvoice(path.substr(0, path.find('?')));
    case Endpoint::Unknown:
        break;
    }
    return Message(404, "Not Found");
}

SimAnswer ProcessorLogic::Pin(const std::string& body) {
    std::string pin;
    try {
        // The body has to be a JSON string, quotes included; a bare number makes as_string throw
        // and is answered as a format error.
        pin = value::parse(body).as_string();
    } catch (const std::exception&) {
        return ErrorAnswer(400, "Bad Request", "pin", 2806);
    }
    std::string code;
    // The order of the cases is the rule: without an element nothing is compared, and while locked
    // even the right PIN is refused. The increment runs only when the cases before it fail, so
    // just wrong PINs are counted. With a limit of 3 the first two answer 2100 and the third locks
    // and answers 2110. A wrong PIN below the limit leaves an earlier verification standing.
    if (!inserted_) {
        code = "1300";
    } else if (locked_) {
        code = "2110";
    } else if (pin == pin_) {
        pinVerified_ = true;
        wrongPins_ = 0;
        code = "0100";
    } else if (++wrongPins_ >= wrongPinLimit_) {
        locked_ = true;
        pinVerified_ = false;
        code = "2110";
    } else {
        code = "2100";
    }
    return JsonAnswer(value::string(code).serialize());
}

// Gives the refusal to send, or nullopt when invoices may be handled. The PIN comes last, since it
// can be verified only with an element that is present and not locked.
std::optional<SimAnswer> ProcessorLogic::SecurityGate() const {
    if (role_ != Role::Local)
        return std::nullopt;
    if (!inserted_)
        return ErrorAnswer(400, "Bad Request", "", 1300);
    if (locked_)
        return ErrorAnswer(400, "Bad Request", "", 2110);
    if (!pinVerified_)
        return ErrorAnswer(400, "Bad Request", "", 1500);
    return std::nullopt;
}

SimAnswer ProcessorLogic::CreateInvoice(const std::string& body, const std::optional<std::string>& requestId) {
    // The canned answer passes over the gate, the request checks and the request id, so it comes
    // back whatever was sent.
    if (auto refused = SecurityGate(); refused && !canned_)
        return *refused;
    const std::string id = requestId.value_or("");
    std::string signedBody;
    if (canned_) {
        // The same text each time, with the same invoice number; no counter moves.
        signedBody = *canned_;
    } else if (auto stored = signedById_.find(id); !id.empty() && stored != signedById_.end()) {
        // The new body is neither checked nor compared, and no number is used up, so a client that
        // lost the answer can simply send again.
        signedBody = stored->second;  // a repeated request id: the invoice signed before
    } else {
        if (auto failure = CheckInvoiceRequest(body, Labels()))
            return ErrorAnswer(400, "Bad Request", failure->property, failure->code);
        try {
            // A refused or failed request is not stored under its id, so the same id may be sent
            // again and signed then. If saving the counters fails, the client gets 500 and no
            // number has been given.
            signedBody = Sign(body, id);
        } catch (const std::exception& e) {
            return Message(500, e.what());
        }
        // Without an id each request is a new invoice, and it cannot be fetched afterwards.
        if (!id.empty())
            signedById_[id] = signedBody;
    }
    SimAnswer answer = JsonAnswer(signedBody);
    if (requestId)
        answer.headers.emplace_back("RequestId", *requestId);
    return answer;
}

// All forms answer 404 and differ in the body: the error tied to requestId, the bare code 2805
// with no property named, or an empty modelState with only the message.
SimAnswer ProcessorLogic::UnknownIdAnswer(const std::string& id) const {
    if (unknownIdForm_ == UnknownIdForm::NamesRequestId)
        return ErrorAnswer(404, "Not Found", "requestId", 2805);
    value body = value::object();
    body["message"] = value::string("No signed invoice with request id '" + id + "'.");
    body["modelState"] = value::array();
    if (unknownIdForm_ == UnknownIdForm::CodeOnly) {
        value state = value::object();
        state["errors"] = value::array({value::string("2805")});
        body["modelState"] = value::array({state});
    }
    SimAnswer answer = JsonAnswer(body.serialize());
    answer.status = 404;
    return answer;
}

SimAnswer ProcessorLogic::GetInvoice(const std::string& path) {
    // Unlike in CreateInvoice, canned mode does not lift the gate here.
    if (auto refused = SecurityGate())
        return *refused;
    // The id arrives percent-encoded in the path but was stored as it stood in the header, so it
    // is decoded before the lookup. The 9 is the length of "invoices/", which EndpointOf has
    // already found.
    const std::string id = web::uri::decode(path.substr(path.find("invoices/") + 9));
    auto stored = signedById_.find(id);
    if (stored == signedById_.end())
        return UnknownIdAnswer(id);
    return JsonAnswer(stored->second);
}

std::set<std::string> ProcessorLogic::Labels() const {
    std::set<std::string> labels;
    for (const auto& rate : rates_)
        labels.insert(rate.label);
    return labels;
}

// Turns the flat list of rates into categories, in the order in which each category first appears.
// The default rates give ECAL with order 1 and two rates, then N-TAX with order 2 and one.
std::string ProcessorLogic::StatusJson() const {
    value categories = value::array();
    std::map<std::string, size_t> indexOf;
    for (const auto& rate : rates_) {
        if (!indexOf.count(rate.categoryName)) {
            value category = value::object();
            category["name"] = value::string(rate.categoryName);
            category["categoryType"] = value::number(rate.categoryType);
            // Must be read before the category is entered into indexOf below, or the numbering
            // would start at 2.
            category["orderId"] = value::number(int(indexOf.size()) + 1);
            category["taxRates"] = value::array();
            indexOf[rate.categoryName] = categories.size();
            categories[categories.size()] = category;
        }
        value entry = value::object();
        entry["label"] = value::string(rate.label);
        entry["rate"] = value::number(rate.rate);
        // Writing at the index equal to the size appends to a JSON array.
        auto& list = categories[indexOf[rate.categoryName]]["taxRates"];
        list[list.size()] = entry;
    }
    value group = value::object();
    group["validFrom"] = value::string("2024-01-01T00:00:00Z");
    group["groupId"] = value::number(1);
    group["taxCategories"] = categories;
    value status = value::object();
    status["sdcDateTime"] = value::string(NowIsoUtc());
    status["supportedLanguages"] = value::array({value::string("sr-Cyrl-RS"), value::string("en-US")});
    status["uid"] = value::string(kUid);
    status["taxCoreApi"] = value::string("https://api.sim.invalid/");
    status["currentTaxRates"] = group;
    status["allTaxRates"] = value::array({group});
    return status.serialize();
}

// Gives the invoice its numbers, builds the journal and returns the whole answer as JSON text. The
// body must have passed the checks already: fields are read leniently, but a missing items array
// throws, and by then the number is spent.
std::string ProcessorLogic::Sign(const std::string& body, const std::string& requestId) {
    const value request = value::parse(body);
    const std::string kind = Text(request, "invoiceType"), transaction = Text(request, "transactionType");
    // A counter at its limit would wrap to a number given before.
    if (total_ == std::numeric_limits<int>::max() ||
        kindCounters_[kind + transaction] == std::numeric_limits<int>::max())
        throw std::runtime_error("the invoice counters are exhausted: no invoice is signed");
    const int total = total_ + 1;
    const int kindCount = kindCounters_[kind + transaction] + 1;
    // The file is written before the counters in memory move. If saving throws, neither has
    // advanced; if the program stops right after saving, a number is skipped, which is harmless,
    // where the other order could give it twice.
    if (!counterFile_.empty()) {
        SignCounters next{total, kindCounters_};
        next.byKind[kind + transaction] = kindCount;
        SaveCounters(counterFile_, next);
    }
    total_ = total;
    kindCounters_[kind + transaction] = kindCount;
    const std::string extension = CounterExtension(kind, transaction);
    const std::string invoiceNumber = kUid + "-" + kUid + "-" + std::to_string(total);

    JournalInput journal;
    journal.invoiceType = kind;
    journal.transactionType = transaction;
    journal.tin = "100000024";
    journal.businessName = "Симулатор д.о.о.";
    journal.locationName = "Продавница 1";
    journal.address = "Улица симулатора 1";
    journal.district = "Београд";
    journal.cashier = Text(request, "cashier");
    journal.buyerId = Text(request, "buyerId");
    journal.esirNumber = Text(request, "invoiceNumber");
    std::map<std::string, int64_t> byLabel;  // cents
    for (const auto& item : request.at("items").as_array()) {
        JournalItem line{Text(item, "name"), "", Number(item, "unitPrice"), Number(item, "quantity"),
                         Number(item, "totalAmount")};
        if (item.has_field("labels") && item.at("labels").is_array() && item.at("labels").size() > 0)
            line.label = item.at("labels").at(0).as_string();
        journal.total = Round2(journal.total + line.total);
        // Collected in whole cents per label, because tax is worked out on the sum. Twenty lines
        // of 101.00 at 20 percent give 336.67, while rounding each line to 16.83 first would give
        // 336.60.
        byLabel[line.label] += std::llround(line.total * 100);
        journal.items.push_back(line);
    }
    if (request.has_field("payment"))
        for (const auto& payment : request.at("payment").as_array())
            journal.payments.emplace_back(Text(payment, "paymentType"), Number(payment, "amount"));
    value taxItems = value::array();
    // Going through the rates rather than the sums puts the tax rows in the configured order. A
    // rate no line uses is left out.
    for (const auto& rate : rates_) {
        auto sum = byLabel.find(rate.label);
        if (sum == byLabel.end())
            continue;
        const double tax = LabelTax(sum->second, rate.rate);
        journal.taxes.push_back({rate.label, rate.categoryName, rate.rate, tax});
        value item = value::object();
        item["categoryType"] = value::number(rate.categoryType);
        item["label"] = value::string(rate.label);
        item["amount"] = value::number(tax);
        item["rate"] = value::number(rate.rate);
        item["categoryName"] = value::string(rate.categoryName);
        taxItems[taxItems.size()] = item;
    }
    journal.sdcTime = NowLocalText();
    journal.invoiceNumber = invoiceNumber;
    // The count of this kind, then the overall count: the third normal sale as seventh invoice
    // reads "3/7ПП".
    journal.counter = std::to_string(kindCount) + "/" + std::to_string(total) + extension;

    // Hosts under .invalid are reserved and never resolve, so a scanned code leads nowhere. The QR
    // image below encodes this same address.
    const std::string url =
        "https://verify.sim.invalid/v/?vl=" + SimBase64(invoiceNumber + "|" + journal.counter + "|" + requestId);
    value result = value::object();
    result["requestedBy"] = value::string(kUid);
    result["sdcDateTime"] = value::string(NowIsoUtc());
    result["invoiceCounter"] = value::string(journal.counter);
    result["invoiceCounterExtension"] = value::string(extension);
    result["invoiceNumber"] = value::string(invoiceNumber);
    result["taxItems"] = taxItems;
    result["verificationUrl"] = value::string(url);
    result["verificationQRCode"] = value::string(SimBase64(QrImageBytes(url, qrFormat_)));
    // Needs the journal input complete, so it has to stay after the taxes, the time and the
    // counter are filled in.
    result["journal"] = value::string(BuildJournal(journal));
    result["messages"] = value::string("Успешно");
    result["signedBy"] = value::string(kUid);
    result["encryptedInternalData"] = value::string(SimBase64(invoiceNumber + "#internal"));
    // Made from the invoice number alone, like the internal data above: different for each
    // invoice, but no cryptographic signature.
    result["signature"] = value::string(SimBase64(invoiceNumber + "#signature"));
    result["totalCounter"] = value::number(total);
    result["transactionTypeCounter"] = value::number(kindCount);
    result["totalAmount"] = value::number(journal.total);
    result["taxGroupRevision"] = value::number(1);
    // Taken from the journal input, so that the JSON fields and the printed text name the same
    // seller.
    result["businessName"] = value::string(journal.businessName);
    result["tin"] = value::string(journal.tin);
    result["locationName"] = value::string(journal.locationName);
    result["address"] = value::string(journal.address);
    result["district"] = value::string(journal.district);
    result["mrc"] = value::string("00-0000-SIM");
    return result.serialize();
}

}  // namespace processor_sim
