// How the operations take the processor's answers.
#include <gtest/gtest.h>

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

const std::string kSigned =
    R"({"sdcDateTime":"2024-07-01T08:00:00.123Z","invoiceCounter":"1/1ПП","invoiceNumber":"SIM-SIM-1",)"
    R"("signedBy":"SIM","encryptedInternalData":"eA==","journal":"ЈОУРНАЛ\r\n","tin":"100000024",)"
    R"("businessName":"Симулатор","totalAmount":12.0})";

class Answers : public ::testing::Test {
protected:
    void SetUp() override { sim_.Start(); }

    std::string Status() {
        return FailureOf<std::shared_ptr<model::GetStatusResponse>>(
            [&] { return api::StatusApi(client_).statusGetStatus(); });
    }

    SimServer sim_{{Role::Local, 0, std::nullopt}};
    std::shared_ptr<api::ApiClient> client_ = nullptr;
};

}  // namespace

TEST_F(Answers, StatusAndContentTypeSteps) {
    client_ = ClientFor(sim_.BaseUrl(), {}, 2);
    struct Case {
        const char* what;
        Endpoint endpoint;
        ScriptedAnswer answer;
        std::function<std::string()> call;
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
        if (c.failure.size() && c.failure.back() == '*')
            EXPECT_EQ(failure.substr(0, c.failure.find('*')), c.failure.substr(0, c.failure.find('*'))) << c.what;
        else
            EXPECT_EQ(failure, c.failure) << c.what;
    }
}

TEST_F(Answers, AnErrorStatusCarriesTheBodyForTwoReadings) {
    client_ = ClientFor(sim_.BaseUrl());
    sim_.Logic().SetPin("1234");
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
        EXPECT_EQ(api::ReadProcessorErrorBody(e).size(), 1u);
    }
}

TEST(AnswersFromAnyPeer, ARedirectFailsAndIsNotFollowed) {
    SimServer second({Role::Local, 0, std::nullopt});
    second.Start();
    RawResponder first("HTTP/1.1 302 Found\r\nLocation: " + second.BaseUrl() +
                       "/api/v3/status\r\nContent-Length: 0\r\n\r\n");
    auto client = ClientFor(first.BaseUrl(), {{"PAC", "SECRET"}});
    EXPECT_EQ(FailureOf<std::shared_ptr<model::GetStatusResponse>>([&] { return api::StatusApi(client).statusGetStatus(); }),
              "ApiException 302 error calling statusGetStatus: Found");
    EXPECT_EQ(FailureOf<std::shared_ptr<model::InvoiceResult>>(
                  [&] { return api::InvoicesApi(client).invoicesCreateInvoice(std::make_shared<model::InvoiceRequest>()); }),
              "ApiException 302 error calling invoicesCreateInvoice: Found");
    EXPECT_TRUE(second.Requests().empty());
}

TEST(AnswersFromAnyPeer, ARefusedConnectionIsAnHttpExceptionNotAnApiException) {
    // A port bound but not listening refuses, and no other test can take it meanwhile.
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket reserved(io);
    reserved.open(boost::asio::ip::tcp::v4());
    reserved.bind({boost::asio::ip::address_v4::loopback(), 0});
    auto client = ClientFor("http://127.0.0.1:" + std::to_string(reserved.local_endpoint().port()));
    EXPECT_EQ(FailureOf<std::shared_ptr<model::ModelBase>>([&] { return api::StatusApi(client).statusAttention(); })
                  .substr(0, 15),
              "http_exception ");
}

TEST_F(Answers, ASignedInvoiceIsNeverLost) {
    client_ = ClientFor(sim_.BaseUrl(), {}, 2);
    const std::string withoutDate = R"({"invoiceNumber":"SIM-SIM-1","journal":"Ј","tin":"1"})";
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
        {"a total as text",
         Answer(200, kJson, R"({"sdcDateTime":"2024-07-01T08:00:00Z","totalAmount":"12.00","invoiceNumber":"SIM-SIM-1"})"),
         true, ""},
        {"text/json around good JSON", Answer(200, "text/json", kSigned), true, kSigned},
        {"no Content-Type", Answer(200, std::nullopt, kSigned), true, kSigned},
        {"a body that is no JSON", Answer(200, kJson, "<html>signed</html>"), true, "<html>signed</html>"},
        {"a foreign charset", Answer(200, "application/json; charset=windows-1251", kSigned), true, kSigned},
        // The HTTP library drops the bytes of a read that fails, so little or
        // nothing of these arrives; the mark and the request id do.
        {"a body cut short", Answer(200, kJson, kSigned, Delivery::EndEarly), true, ""},
        {"a body that stalls", Answer(200, kJson, kSigned, Delivery::Stall), true, ""},
    };
    for (auto& c : cases) {
        c.answer.answer.headers = {{"requestid", "id-from-the-answer"}};
        sim_.Script(Endpoint::CreateInvoice, c.answer);
        auto request = std::make_shared<model::InvoiceRequest>();
        request->setRequestId("id-sent");
        std::shared_ptr<model::InvoiceResult> result;
        ASSERT_NO_THROW(result = api::InvoicesApi(client_).invoicesCreateInvoice(request).get()) << c.what;
        EXPECT_EQ(result->hasAnswerProblem(), c.flagged) << c.what << ": " << result->getAnswerProblem();
        EXPECT_EQ(result->getRequestId(), "id-from-the-answer") << c.what;
        if (c.flagged && !c.rawBody.empty()) {
            EXPECT_EQ(result->getRawBody(), c.rawBody) << c.what;
        }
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
    EXPECT_EQ(result->getRequestId(), "");
    EXPECT_TRUE(result->requestIdIsSet());
}

TEST_F(Answers, EachOperationReadsItsModelFromACorrectProcessor) {
    client_ = ClientFor(sim_.BaseUrl());
    sim_.Logic().SetPin("1234");
    EXPECT_EQ(api::VerifyPin(client_).VrfPin("1234").get()->getValue(), "0100");

    const auto group = api::StatusApi(client_).statusGetStatus().get()->getCurrentTaxRates();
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

TEST_F(Answers, AFetchedInvoiceHasNoRequestId) {
    client_ = ClientFor(sim_.BaseUrl());
    ScriptedAnswer answer = Answer(200, kJson, kSigned);
    answer.answer.headers = {{"RequestId", "abc"}};
    sim_.Script(Endpoint::GetInvoice, answer);
    auto result = api::InvoicesApi(client_).invoicesGetSignedInvoice("abc").get();
    EXPECT_FALSE(result->hasAnswerProblem());
    EXPECT_FALSE(result->requestIdIsSet());
}

TEST(RequireHttps, RefusesPlainHttpBeforeConnecting) {
    RawResponder peer("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    auto client = ClientFor(peer.BaseUrl(), {{"PAC", "SECRET"}});
    client->getConfiguration()->setRequireHttps(true);
    EXPECT_THROW(api::StatusApi(client).statusAttention(), web::http::http_exception);
    EXPECT_TRUE(peer.Requests().empty());
}
