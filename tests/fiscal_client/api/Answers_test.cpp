// How the operations take the processor's answers.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>

#include "fiscal_client/api/InvoicesApi.h"
#include "fiscal_client/api/StatusApi.h"
#include "fiscal_client/api/VerifyPin.h"
#include "fiscal_client/rest/ProcessorErrorBody.h"
#include "tests/fiscal_client/rest/RestFixture.h"
#include "tools/processor_sim/RawResponder.h"
#include "tools/processor_sim/SimServer.h"

using namespace rest_testing;
using namespace processor_sim;

namespace {

using Delivery = ScriptedAnswer::Delivery;

// Without a contentType the answer has no Content-Type header at all, which the operations treat
// differently from a wrong one.
ScriptedAnswer Answer(int status, std::optional<std::string> contentType, std::string body,
                      Delivery delivery = Delivery::Whole) {
    ScriptedAnswer scripted;
    scripted.answer.status = status;
    scripted.answer.contentType = std::move(contentType);
    scripted.answer.body = std::move(body);
    scripted.delivery = delivery;
    return scripted;
}

const std::string kJson = "application/json";

// A date that was never set becomes an empty text, so it can be compared with the other members as
// a string.
std::string DateTimeText(const utility::datetime& d) {
    return d.is_initialized() ? d.to_string(utility::datetime::ISO_8601) : "";
}

// The \r\n stands in a raw literal, so it travels as a JSON escape and only the parser turns it
// into a line end.
const std::string kSigned =
    R"({"sdcDateTime":"2024-07-01T08:00:00.123Z","invoiceCounter":"1/1ПП","invoiceNumber":"SIM-SIM-1",)"
    R"("signedBy":"SIM","encryptedInternalData":"eA==","journal":"ЈОУРНАЛ\r\n","tin":"100000024",)"
    R"("businessName":"Симулатор","totalAmount":12.0})";

// Each test makes its own client_ once the simulator has started, because the client needs its
// address and some tests want a short time-out.
class Answers : public ::testing::Test {
protected:
    void SetUp() override { sim_.Start(); }

    // Gives the failure as text, with the kind of exception first, or an empty string when the
    // answer was accepted.
    std::string Status() {
        return FailureOf<std::shared_ptr<model::GetStatusResponse>>(
            [&] { return api::StatusApi(client_).statusGetStatus(); });
    }

    SimServer sim_{{Role::Local, 0, std::nullopt}};
    std::shared_ptr<api::ApiClient> client_ = nullptr;
};

}  // namespace

TEST_F(Answers, StatusAndContentTypeSteps) {
    // The short time-out of 2 keeps the case with the stalled body from holding up the test.
    client_ = ClientFor(sim_.BaseUrl(), {}, 2);
    struct Case {
        const char* what;
        Endpoint endpoint;
        ScriptedAnswer answer;
        std::function<std::string()> call;
        // A text ending in * is compared only up to the star, for messages whose rest comes from a
        // library. In the first case the 500 is the client's own code for a wrong content type,
        // since the processor answered 200.
        std::string failure;
    } cases[] = {
        {"text/json is no JSON type", Endpoint::Status, Answer(200, "text/json", "{}"), [&] { return Status(); },
         "ApiException 500 error calling statusGetStatus: unexpected response type: text/json"},
        {"a charset after the JSON type passes", Endpoint::Status,
         Answer(200, "application/json; charset=utf-8", R"({"uid":"U"})"), [&] { return Status(); }, ""},
        {"JSON without Content-Type reads as no text", Endpoint::Status, Answer(200, std::nullopt, R"({"uid":"U"})"),
         [&] { return Status(); }, "error * Line 1, Column 1 Syntax error: Malformed token"},
        {"attention passes without Content-Type or body", Endpoint::Attention, Answer(200, std::nullopt, ""),
         [&] {
             return FailureOf<std::shared_ptr<model::ModelBase>>([&] { return api::StatusApi(client_).statusAttention(); });
         },
         ""},
        {"attention reads no body", Endpoint::Attention, Answer(200, kJson, "no json"),
         [&] {
             return FailureOf<std::shared_ptr<model::ModelBase>>([&] { return api::StatusApi(client_).statusAttention(); });
         },
         ""},
        {"a PIN answer must be a JSON string", Endpoint::Pin, Answer(200, kJson, "100"),
         [&] {
             return FailureOf<std::shared_ptr<api::GetPinResponse>>([&] { return api::VerifyPin(client_).VrfPin("1"); });
         },
         "error not a string"},
        {"a stalled body fails within the time-out", Endpoint::Status,
         Answer(200, kJson, R"({"uid":"0123456789"})", Delivery::Stall), [&] { return Status(); }, "http_exception *"},
    };
    for (auto& c : cases) {
        sim_.Script(c.endpoint, c.answer);
        const std::string failure = c.call();
        // The size is tested first because back() on an empty string is undefined. For
        // "http_exception *" the first 15 characters of both texts are compared.
        if (c.failure.size() && c.failure.back() == '*')
            EXPECT_EQ(failure.substr(0, c.failure.find('*')), c.failure.substr(0, c.failure.find('*'))) << c.what;
        else
            EXPECT_EQ(failure, c.failure) << c.what;
    }
}

TEST_F(Answers, AnErrorStatusCarriesTheBodyForTwoReadings) {
    client_ = ClientFor(sim_.BaseUrl());
    sim_.Logic().SetPin("1234");
    // The PIN is verified first, so the error below concerns the unknown request id and not a
    // missing PIN.
    api::VerifyPin(client_).VrfPin("1234").get();
    try {
        api::InvoicesApi(client_).invoicesGetSignedInvoice("0123456789abcdef0123456789abcdef").get();
        FAIL() << "no error";
    } catch (const api::ApiException& e) {
        EXPECT_EQ(e.error_code().value(), 404);
        EXPECT_STREQ(e.what(), "error calling invoicesGetSignedInvoice: Not Found");
        const auto first = api::ReadProcessorErrorBody(e);
        ASSERT_EQ(first.size(), 1u);
        EXPECT_EQ(first[0].property, "requestId");
        // The second reading must find the same entry, so reading the body may not use it up. A
        // caller can show the errors after someone else has looked at them.
        EXPECT_EQ(api::ReadProcessorErrorBody(e).size(), 1u);
    }
}

TEST(AnswersFromAnyPeer, ARedirectFailsAndIsNotFollowed) {
    SimServer second({Role::Local, 0, std::nullopt});
    second.Start();
    RawResponder first("HTTP/1.1 302 Found\r\nLocation: " + second.BaseUrl() +
                       "/api/v3/status\r\nContent-Length: 0\r\n\r\n");
    // The client carries a PAC value. If the redirect were followed, that value and the invoice
    // would go on to an address the configuration does not name.
    auto client = ClientFor(first.BaseUrl(), {{"PAC", "SECRET"}});
    EXPECT_EQ(FailureOf<std::shared_ptr<model::GetStatusResponse>>([&] { return api::StatusApi(client).statusGetStatus(); }),
              "ApiException 302 error calling statusGetStatus: Found");
    EXPECT_EQ(FailureOf<std::shared_ptr<model::InvoiceResult>>(
                  [&] { return api::InvoicesApi(client).invoicesCreateInvoice(std::make_shared<model::InvoiceRequest>()); }),
              "ApiException 302 error calling invoicesCreateInvoice: Found");
    // The target is a working server, so its empty list of requests shows that nothing was sent to
    // it, by the GET or by the POST.
    EXPECT_TRUE(second.Requests().empty());
}

TEST(AnswersFromAnyPeer, ARefusedConnectionIsAnHttpExceptionNotAnApiException) {
    // A port bound but not listening refuses, and no other test can take it meanwhile.
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket reserved(io);
    reserved.open(boost::asio::ip::tcp::v4());
    // Port 0 lets the system pick a free port, and local_endpoint() then tells which one it was.
    reserved.bind({boost::asio::ip::address_v4::loopback(), 0});
    auto client = ClientFor("http://127.0.0.1:" + std::to_string(reserved.local_endpoint().port()));
    // Only the kind of exception is compared, because the rest of the message depends on the
    // system.
    EXPECT_EQ(FailureOf<std::shared_ptr<model::ModelBase>>([&] { return api::StatusApi(client).statusAttention(); })
                  .substr(0, 15),
              "http_exception ");
}

// Once the processor has answered 200, the invoice is signed and cannot be asked for as new. So
// the operation does not throw over an answer it cannot read: it returns a result marked with the
// problem, and with the body as it arrived so that the data can still be recovered.
TEST_F(Answers, ASignedInvoiceIsNeverLost) {
    client_ = ClientFor(sim_.BaseUrl(), {}, 2);
    const std::string withoutDate = R"({"invoiceNumber":"SIM-SIM-1","journal":"Ј","tin":"1"})";
    // Only faults in what the register uses, or in the answer as a whole, set the mark. A total
    // sent as text passes unmarked, while a journal that is a number is marked.
    struct Case {
        const char* what;
        ScriptedAnswer answer;
        bool flagged;
        std::string rawBody;  // kept when flagged; "" is not compared
    } cases[] = {
        {"a good answer", Answer(200, kJson, kSigned), false, ""},
        {"an sdcDateTime that is no date", Answer(200, kJson, R"({"sdcDateTime":"x","invoiceNumber":"SIM-SIM-1"})"),
         true, R"({"sdcDateTime":"x","invoiceNumber":"SIM-SIM-1"})"},
        {"an sdcDateTime in 1969",
         Answer(200, kJson, R"({"sdcDateTime":"1969-12-31T23:00:00Z","invoiceNumber":"SIM-SIM-1"})"), true,
         R"({"sdcDateTime":"1969-12-31T23:00:00Z","invoiceNumber":"SIM-SIM-1"})"},
        {"no sdcDateTime", Answer(200, kJson, withoutDate), true, withoutDate},
        {"a total as text, which the register never uses",
         Answer(200, kJson, R"({"sdcDateTime":"2024-07-01T08:00:00Z","totalAmount":"12.00","invoiceNumber":"SIM-SIM-1"})"),
         false, ""},
        {"a journal that is no text",
         Answer(200, kJson, R"({"sdcDateTime":"2024-07-01T08:00:00Z","journal":5,"invoiceNumber":"SIM-SIM-1"})"), true,
         R"({"sdcDateTime":"2024-07-01T08:00:00Z","journal":5,"invoiceNumber":"SIM-SIM-1"})"},
        {"text/json around good JSON", Answer(200, "text/json", kSigned), true, kSigned},
        {"no Content-Type", Answer(200, std::nullopt, kSigned), true, kSigned},
        {"a body that is no JSON", Answer(200, kJson, "<html>signed</html>"), true, "<html>signed</html>"},
        {"a foreign charset", Answer(200, "application/json; charset=windows-1251", kSigned), true, kSigned},
        // The HTTP library drops the piece it was reading when the body
        // ends, and these bodies are shorter than a piece, so nothing of them
        // arrives; the mark and the request id do (see the next test).
        {"a body cut short", Answer(200, kJson, kSigned, Delivery::EndEarly), true, ""},
        {"a body that stalls", Answer(200, kJson, kSigned, Delivery::Stall), true, ""},
    };
    for (auto& c : cases) {
        // The name is in lower case, so the header has to be found whatever its case. Its id must
        // also win over the "id-sent" of the request.
        c.answer.answer.headers = {{"requestid", "id-from-the-answer"}};
        sim_.Script(Endpoint::CreateInvoice, c.answer);
        auto request = std::make_shared<model::InvoiceRequest>();
        request->setRequestId("id-sent");
        std::shared_ptr<model::InvoiceResult> result;
        // get() would rethrow anything the task threw, so this line covers failures in sending as
        // well as in reading the answer.
        ASSERT_NO_THROW(result = api::InvoicesApi(client_).invoicesCreateInvoice(request).get()) << c.what;
        EXPECT_EQ(result->hasAnswerProblem(), c.flagged) << c.what << ": " << result->getAnswerProblem();
        EXPECT_EQ(result->getRequestId(), "id-from-the-answer") << c.what;
        if (c.flagged && !c.rawBody.empty()) {
            EXPECT_EQ(result->getRawBody(), c.rawBody) << c.what;
        }
        // True for a body that begins like a JSON object and for cases that expect no raw body.
        // The cut and stalled cases fall into the second group, so the delivery is tested too.
        // Where both hold, the invoice number must be read even from a marked answer, such as good
        // JSON sent as text/json.
        const bool readable = c.rawBody.rfind("{", 0) == 0 || c.rawBody.empty();
        if (readable && c.answer.delivery == Delivery::Whole) {
            EXPECT_EQ(result->getInvoiceNumber(), "SIM-SIM-1") << c.what;
        }
    }
    // The good answer read whole, heading fields included.
    sim_.Script(Endpoint::CreateInvoice, Answer(200, "text/json", kSigned));
    auto result = api::InvoicesApi(client_).invoicesCreateInvoice(std::make_shared<model::InvoiceRequest>()).get();
    EXPECT_EQ(result->getTin(), "100000024");
    EXPECT_EQ(result->getJournal(), "ЈОУРНАЛ\r\n");
    EXPECT_DOUBLE_EQ(result->getTotalAmount(), 12.0);
    // Neither the request nor the answer named an id, so the result takes over the request's empty
    // one and still counts it as set.
    EXPECT_EQ(result->getRequestId(), "");
    EXPECT_TRUE(result->requestIdIsSet());
}

TEST(AnswersFromAnyPeer, ABodyCutShortKeepsWhatArrived) {
    // The journal makes the body 6079 bytes long. Half of it, 3039 bytes, is sent, while
    // Content-Length promises the whole.
    const std::string body = R"({"sdcDateTime":"2024-07-01T08:00:00Z","invoiceNumber":"SIM-SIM-1","journal":")" +
                             std::string(6000, 'J') + R"("})";
    const std::string half = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, body.size() / 2);
    for (bool stall : {false, true}) {
        RawResponder peer(half, stall);  // the connection ends, or stays open past the time-out
        auto request = std::make_shared<model::InvoiceRequest>();
        request->setRequestId("id-sent");
        const auto result = api::InvoicesApi(ClientFor(peer.BaseUrl(), {}, 1)).invoicesCreateInvoice(request).get();
        EXPECT_TRUE(result->hasAnswerProblem()) << stall;
        // The answer has no RequestId header, so the id that was sent is kept. With it the caller
        // can ask for the invoice again.
        EXPECT_EQ(result->getRequestId(), "id-sent") << stall;
        // What is kept is always the body's start. While the peer stalls, the
        // runtime hands over every finished piece, so all but the piece in
        // progress is kept: the number and the date are in. When the peer closes,
        // the runtime may have read the cut answer in one go with the end of the
        // connection and hand over nothing, depending on how the bytes arrived.
        const std::string& kept = result->getRawBody();
        if (stall) {
            // Less than one piece may be lost. The piece size is added on the left instead of
            // subtracted on the right, so the unsigned sizes cannot wrap around.
            EXPECT_GT(kept.size() + api::ApiClient::kBodyPieceBytes, body.size() / 2);
        }
        // An empty text also passes as a prefix, which allows for the case where the peer closes
        // and nothing was handed over.
        EXPECT_EQ(body.compare(0, kept.size(), kept), 0) << "not a prefix of the body";
    }
}

TEST_F(Answers, AnInvoiceAnswerIsMarkedOnlyWhereTheRegisterUsesAMember) {
    client_ = ClientFor(sim_.BaseUrl());
    // A complete answer to start from. Its time has a comma before the fraction and an offset of
    // two hours, and it must still read as 08:00:00.1234567Z.
    const web::json::value full = web::json::value::parse(
        R"({"requestedBy":"SIM","sdcDateTime":"2024-07-01T10:00:00,1234567+02:00","invoiceCounter":"7/9ПП",)"
        R"("invoiceCounterExtension":"ПП","invoiceNumber":"SIM-SIM-7","verificationUrl":"https://v",)"
        R"("verificationQRCode":"R0lG","journal":"ЈОУРНАЛ\r\n","messages":"Успешно","signedBy":"SIM",)"
        R"("encryptedInternalData":"eA==","signature":"c2ln","totalCounter":9,"transactionTypeCounter":7,)"
        R"("totalAmount":12.5,"taxGroupRevision":3,"businessName":"Продавница","tin":"100000024",)"
        R"("locationName":"Локал","address":"Улица 1","district":"Београд","mrc":"00-0000-SIM",)"
        R"("taxItems":[{"categoryType":0,"label":"Ђ","amount":2.08,"rate":20,"categoryName":"VAT"},)"
        R"({"categoryType":2,"label":"П","amount":0.5,"rate":0.5,"categoryName":"PBL"}]})");
    // Each case spoils one member and leaves the others good. The mark is expected for a wrong
    // type in a member the register uses, and for a date that is missing, null or followed by
    // other text. A null journal is accepted, and members the register does not use may hold
    // anything, even a list of tax items with a bare 5 in it.
    struct Case {
        const char* key;
        const char* value;  // nullptr: the key is left out
        bool marked;
    } cases[] = {
        {"requestedBy", "null", false},
        {"invoiceCounter", "7", false},
        {"verificationUrl", "{}", false},
        {"messages", "null", false},
        {"signedBy", "[]", false},
        {"encryptedInternalData", nullptr, false},
        {"signature", "1", false},
        {"totalCounter", "null", false},
        {"transactionTypeCounter", "\"7\"", false},
        {"totalAmount", "null", false},
        {"totalAmount", "\"12.50\"", false},
        {"taxGroupRevision", "\"3\"", false},
        {"mrc", "false", false},
        {"taxItems", "null", false},
        {"taxItems", R"([{"categoryType":null,"label":"Ђ","amount":"2.08","rate":20,"categoryName":"VAT"}, 5])", false},
        {"journal", "null", false},  // no journal: nothing to print
        {"sdcDateTime", "\"2024-07-01T08:00:00.1234567Z\"", false},
        {"sdcDateTime", "\"2024-07-01T10:00:00.1234567\"", false},  // local time
        {"sdcDateTime", "\"2024-07-01T08:00:00.1234567Zjunk\"", true},
        {"sdcDateTime", "null", true},
        {"sdcDateTime", nullptr, true},
        {"invoiceNumber", "5", true},
        {"invoiceCounterExtension", "[]", true},
        {"verificationQRCode", "{}", true},
        {"journal", "5", true},
        {"businessName", "true", true},
        {"tin", "100000024", true},
        {"locationName", "[]", true},
        {"address", "{}", true},
        {"district", "1", true},
    };
    const std::vector<std::string> used = {"sdcDateTime", "invoiceCounterExtension", "invoiceNumber",
                                           "verificationQRCode", "journal", "businessName", "tin",
                                           "locationName", "address", "district"};
    for (const auto& c : cases) {
        // A fresh copy for every case, so one case's change does not carry over into the next.
        web::json::value answer = full;
        if (c.value)
            answer[c.key] = web::json::value::parse(c.value);
        else
            answer.erase(c.key);
        sim_.Script(Endpoint::CreateInvoice, Answer(200, kJson, answer.serialize()));  // no RequestId header
        auto request = std::make_shared<model::InvoiceRequest>();
        request->setRequestId("id-sent");
        const auto result = api::InvoicesApi(client_).invoicesCreateInvoice(request).get();
        const std::string what = std::string(c.key) + " " + (c.value ? c.value : "left out");
        EXPECT_EQ(result->hasAnswerProblem(), c.marked) << what << ": " << result->getAnswerProblem();
        EXPECT_EQ(result->getRequestId(), "id-sent") << what;
        // Every member the register uses, other than the odd one, reads.
        const std::map<std::string, std::string> got = {
            {"sdcDateTime", DateTimeText(result->getSdcDateTime())},
            {"invoiceCounterExtension", result->getInvoiceCounterExtension()},
            {"invoiceNumber", result->getInvoiceNumber()},
            {"verificationQRCode", result->getVerificationQRCode()},
            {"journal", result->getJournal()},
            {"businessName", result->getBusinessName()},
            {"tin", result->getTin()},
            {"locationName", result->getLocationName()},
            {"address", result->getAddress()},
            {"district", result->getDistrict()},
        };
        // One unreadable member must not stop the reading of those after it, so all the others are
        // compared even when the answer is marked.
        for (const auto& key : used) {
            if (key == c.key)
                continue;
            // The date is compared in its normalised UTC form, since the text sent has another
            // offset and separator.
            const std::string want = key == "sdcDateTime" ? "2024-07-01T08:00:00.1234567Z" : full.at(key).as_string();
            EXPECT_EQ(got.at(key), want) << what << ": " << key;
        }
        // The unmarked dates are the same moment written in different ways. The one without an
        // offset is taken as local time, so 10:00 equals 08:00Z only where local time is two hours
        // ahead of UTC in July.
        if (std::string(c.key) == "sdcDateTime" && !c.marked) {
            EXPECT_EQ(got.at("sdcDateTime"), "2024-07-01T08:00:00.1234567Z") << what;
        }
        // The cases for taxItems change the list itself. In all others both items must be loaded,
        // whatever else is wrong.
        if (std::string(c.key) != "taxItems") {
            EXPECT_EQ(result->getTaxItems().size(), 2u) << what;
        }
    }
}

TEST_F(Answers, AStatusAnswerLoadsItsRatesWhateverItsUnusedMembersHold) {
    client_ = ClientFor(sim_.BaseUrl());
    // The register acts on the labels and rates of currentTaxRates, and these must be readable.
    // The date, the languages, the ids and all of allTaxRates may have any type without costing it
    // the rates.
    const std::string good =
        R"({"sdcDateTime":"2024-07-01T10:00:02.9770000","supportedLanguages":["sr-Cyrl-RS","en-US"],"uid":"SIM00001",)"
        R"("taxCoreApi":"https://api.sim/","currentTaxRates":{"validFrom":"2024-01-01T00:00:00","groupId":5,)"
        R"("taxCategories":[{"name":"VAT","categoryType":0,"orderId":1,"taxRates":[{"rate":20,"label":"Ђ"},)"
        R"({"rate":10,"label":"Е"}]},{"name":"PBL","categoryType":2,"orderId":2,"taxRates":[{"rate":0.5,"label":"П"}]}]},)"
        R"("allTaxRates":[{"validFrom":"2023-01-01T00:00:00","groupId":4,"taxCategories":[]}]})";
    // Each category is written as name/type followed by its rates as label and number. A null name
    // or type leaves its place empty, as in "/2" or "PBL/".
    const std::string loaded = "VAT/0 Ђ20 Е10 PBL/2 П0.5 ";
    struct Case {
        const char* from;
        const char* to;
        std::string want;  // the rates loaded, or the failure
    } cases[] = {
        {"", "", loaded},
        {R"("sdcDateTime":"2024-07-01T10:00:02.9770000")", R"("sdcDateTime":null)", loaded},
        {R"("sdcDateTime":"2024-07-01T10:00:02.9770000")", R"("sdcDateTime":20240701)", loaded},
        {R"("sdcDateTime":"2024-07-01T10:00:02.9770000")", R"("sdcDateTime":"yesterday")", loaded},
        {R"("supportedLanguages":["sr-Cyrl-RS","en-US"])", R"("supportedLanguages":null)", loaded},
        {R"("supportedLanguages":["sr-Cyrl-RS","en-US"])", R"("supportedLanguages":"sr")", loaded},
        {R"("uid":"SIM00001")", R"("uid":1)", loaded},
        {R"("taxCoreApi":"https://api.sim/")", R"("taxCoreApi":null)", loaded},
        {R"("validFrom":"2024-01-01T00:00:00")", R"("validFrom":null)", loaded},
        {R"("validFrom":"2024-01-01T00:00:00")", R"("validFrom":1)", loaded},
        {R"("groupId":5)", R"("groupId":"5")", loaded},
        {R"("groupId":5)", R"("groupId":null)", loaded},
        {R"("orderId":1)", R"("orderId":"1")", loaded},
        {R"("orderId":2)", R"("orderId":null)", loaded},
        {R"("name":"PBL")", R"("name":null)", "VAT/0 Ђ20 Е10 /2 П0.5 "},
        {R"("categoryType":2)", R"("categoryType":"2")", loaded},
        {R"("categoryType":2)", R"("categoryType":null)", "VAT/0 Ђ20 Е10 PBL/ П0.5 "},
        {R"("groupId":4,"taxCategories":[])", R"("groupId":"4","taxCategories":[{"taxRates":[{"rate":"x"}]},5])", loaded},
        {R"("allTaxRates":[)", R"("allTaxRates":[null,7,)", loaded},
        {R"("allTaxRates":[{"validFrom":"2023-01-01T00:00:00","groupId":4,"taxCategories":[]}])", R"("allTaxRates":{})",
         loaded},
        // what the register acts on still fails when unreadable
        {R"({"rate":10,"label":"Е"})", R"({"rate":"10","label":"Е"})", "error not a number"},
        {R"({"rate":10,"label":"Е"})", R"({"rate":null,"label":"Е"})", "error not a number"},
        {R"({"rate":10,"label":"Е"})", R"({"rate":10,"label":5})", "error not a string"},
        {R"("taxRates":[{"rate":0.5,"label":"П"}])", R"("taxRates":{"rate":0.5})", "error not an array"},
        {R"("taxRates":[{"rate":0.5,"label":"П"}])", R"("taxRates":["П"])", "error not an object"},
    };
    for (const auto& c : cases) {
        std::string body = good;
        // The first case changes nothing. In the others the text to replace must occur in the good
        // answer exactly as written, otherwise find returns npos and replace throws. Only its
        // first occurrence is changed.
        if (*c.from)
            body.replace(body.find(c.from), std::strlen(c.from), c.to);
        sim_.Script(Endpoint::Status, Answer(200, kJson, body));
        std::string got;
        try {
            const auto group = api::StatusApi(client_).statusGetStatus().get()->getCurrentTaxRates();
            for (const auto& category : group->getTaxCategories()) {
                // The type is kept as text, so 2 and "2" in the answer give the same result.
                got += category->getName() + "/" + category->getCategoryType() + " ";
                for (const auto& rate : category->getTaxRates()) {
                    // A stream writes 20 and 0.5 in their short form, where std::to_string would
                    // add zeros up to six decimals.
                    std::ostringstream text;
                    text << rate->getLabel() << rate->getRate() << " ";
                    got += text.str();
                }
            }
        } catch (const std::exception& e) {
            // Replaces whatever was collected so far, so a failure is compared by its message
            // alone.
            got = std::string("error ") + e.what();
        }
        EXPECT_EQ(got, c.want) << c.to;
    }
}

TEST_F(Answers, EachOperationReadsItsModelFromACorrectProcessor) {
    // Here the simulator answers by its own logic, with nothing scripted, so the models are
    // checked against complete answers.
    client_ = ClientFor(sim_.BaseUrl());
    sim_.Logic().SetPin("1234");
    // A successful check comes back as the code "0100" inside a JSON string. The leading zero
    // would be lost if it were read as a number.
    EXPECT_EQ(api::VerifyPin(client_).VrfPin("1234").get()->getValue(), "0100");

    const auto group = api::StatusApi(client_).statusGetStatus().get()->getCurrentTaxRates();
    // Stops the test on a missing group, which the loop below would otherwise dereference.
    ASSERT_TRUE(group);
    std::string labels;
    for (const auto& category : group->getTaxCategories())
        for (const auto& rate : category->getTaxRates())
            labels += rate->getLabel() + std::to_string(int(rate->getRate())) + " ";
    EXPECT_EQ(labels, "Ђ20 Е10 А0 ");

    const auto environment = api::StatusApi(client_).statusGetTaxAuthorityParams().get();
    EXPECT_FALSE(environment->getOrganizationName().empty());
    EXPECT_EQ(environment->getEndpoints().size(), 1u);
}

// The fetched invoice names the request only as its answer's header does:
// the caller compares it with the id asked for.
TEST_F(Answers, AFetchedInvoiceHasTheRequestIdOfItsHeaderOnly) {
    client_ = ClientFor(sim_.BaseUrl());
    ScriptedAnswer named = Answer(200, kJson, kSigned);
    named.answer.headers = {{"RequestId", "another"}};
    // Scripted answers are used up in order: the first fetch gets the one with the header, the
    // second the one without.
    sim_.Script(Endpoint::GetInvoice, named);
    sim_.Script(Endpoint::GetInvoice, Answer(200, kJson, kSigned));
    auto result = api::InvoicesApi(client_).invoicesGetSignedInvoice("abc").get();
    EXPECT_FALSE(result->hasAnswerProblem());
    // "abc" was asked for, yet the result says "another". If the operation filled in the id it was
    // asked for, the caller could not notice that it got a different invoice.
    EXPECT_EQ(result->getRequestId(), "another");
    result = api::InvoicesApi(client_).invoicesGetSignedInvoice("abc").get();
    // Without a header the id stays unset, unlike when an invoice is created, where the id sent is
    // filled in.
    EXPECT_FALSE(result->requestIdIsSet());
}

TEST(RequireHttps, RefusesPlainHttpBeforeConnecting) {
    RawResponder peer("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    auto client = ClientFor(peer.BaseUrl(), {{"PAC", "SECRET"}});
    // Set on a client that already exists, so the setting has to be looked at on each call and not
    // only when the client is made.
    client->getConfiguration()->setRequireHttps(true);
    // The exception comes from the call itself, without get(), so a caller has to guard the call
    // as well as the task it returns.
    EXPECT_THROW(api::StatusApi(client).statusAttention(), web::http::http_exception);
    // The peer accepts plain HTTP and would have recorded a request, so the empty list shows that
    // the PAC value never left the client.
    EXPECT_TRUE(peer.Requests().empty());
}
