// What goes on the wire, as the simulated processor captures it.
#include <gtest/gtest.h>

#include "fiscal_client/api/InvoicesApi.h"
#include "fiscal_client/api/StatusApi.h"
#include "fiscal_client/api/VerifyPin.h"
#include "fiscal_client/rest/Conversions.h"
#include "foundation/mlib/LineAmount.h"
#include "tests/fiscal_client/rest/RestFixture.h"
#include "tests/support/CpprestLeakSuppressions.h"
#include "tools/processor_sim/RawResponder.h"
#include "tools/processor_sim/SimServer.h"

using namespace rest_testing;
using processor_sim::CapturedRequest;

namespace {

// One line whose numbers agree: 1.000 x 45.50 = 45.50. The amounts are strings, so their trailing
// zeros can reach the JSON unchanged.
std::shared_ptr<model::InvoiceRequest> Sale(const std::string& requestId) {
    auto item = std::make_shared<model::Item>();
    // Cyrillic letters make bytes and characters differ: this name has 8 characters but 12 bytes
    // in UTF-8, so a Content-Length counted in characters would be caught.
    item->setName("Хлеб/kom");
    item->setQuantity("1.000");
    item->setUnitPrice("45.50");
    item->setTotalAmount("45.50");
    item->setLabels({"Ђ"});
    auto request = std::make_shared<model::InvoiceRequest>();
    request->setInvoiceType("Normal");
    request->setTransactionType("Sale");
    request->setItems({item});
    // An empty id leaves the field unset, which is how the tests ask for an invoice without a
    // RequestId header.
    if (!requestId.empty())
        request->setRequestId(requestId);
    return request;
}

// One row of the table: the call to make and the request line and content type it must produce.
struct Operation {
    const char* name;
    const char* method;
    const char* target;
    const char* contentType;
    std::function<void(std::shared_ptr<api::ApiClient>)> call;
};

// Tests pick rows by position: [1] is statusGetStatus, [3] is VrfPin and [4] is
// invoicesCreateInvoice. A new row belongs at the end, or those indexes have to move with it.
const std::vector<Operation>& Operations() {
    static const std::vector<Operation> operations = {
        {"statusAttention", "GET", "/api/v3/attention", "application/x-www-form-urlencoded; charset=utf-8",
         [](auto c) { FailureOf<std::shared_ptr<model::ModelBase>>([&] { return api::StatusApi(c).statusAttention(); }); }},
        {"statusGetStatus", "GET", "/api/v3/status", "application/x-www-form-urlencoded; charset=utf-8",
         [](auto c) { FailureOf<std::shared_ptr<model::GetStatusResponse>>([&] { return api::StatusApi(c).statusGetStatus(); }); }},
        {"statusGetTaxAuthorityParams", "GET", "/api/v3/environment-parameters",
         "application/x-www-form-urlencoded; charset=utf-8",
         [](auto c) {
             // The outcome is dropped here and in the other rows: what counts is the request that
             // went out, even if the simulator answers it with an error.
             FailureOf<std::shared_ptr<model::TaxCorePublicConfiguration>>(
                 [&] { return api::StatusApi(c).statusGetTaxAuthorityParams(); });
         }},
        {"VrfPin", "POST", "/api/v3/pin", "application/json",
         [](auto c) { FailureOf<std::shared_ptr<api::GetPinResponse>>([&] { return api::VerifyPin(c).VrfPin("1234"); }); }},
        {"invoicesCreateInvoice", "POST", "/api/v3/invoices", "application/json",
         [](auto c) {
             FailureOf<std::shared_ptr<model::InvoiceResult>>(
                 [&] { return api::InvoicesApi(c).invoicesCreateInvoice(Sale("00ff00ff00ff00ff00ff00ff00ff00ff")); });
         }},
        {"invoicesGetSignedInvoice", "GET", "/api/v3/invoices/00ff00ff00ff00ff00ff00ff00ff00ff",
         "application/x-www-form-urlencoded; charset=utf-8",
         [](auto c) {
             FailureOf<std::shared_ptr<model::InvoiceResult>>(
                 [&] { return api::InvoicesApi(c).invoicesGetSignedInvoice("00ff00ff00ff00ff00ff00ff00ff00ff"); });
         }},
    };
    return operations;
}

class Wire : public ::testing::Test {
protected:
    void SetUp() override { sim_.Start(); }

    // Runs one call through a fresh client and returns the single request it caused. The path is
    // appended to the simulator's base URL, and the defaults become the client's default headers.
    CapturedRequest Capture(const std::function<void(std::shared_ptr<api::ApiClient>)>& call,
                            const std::map<std::string, std::string>& defaults = {}, const std::string& path = "") {
        // Without clearing, the requests of earlier calls in the same test would be counted too
        // and the check for exactly one would fail.
        sim_.ClearRequests();
        call(ClientFor(sim_.BaseUrl() + path, defaults));
        const auto requests = sim_.Requests();
        EXPECT_EQ(requests.size(), 1u);
        // ASSERT cannot be used in a function that returns a value, so a missing request is
        // recorded above and an empty one is returned, instead of calling front() on an empty
        // list.
        return requests.empty() ? CapturedRequest{} : requests.front();
    }

    // With std::nullopt in place of the TLS files the simulator speaks plain HTTP.
    processor_sim::SimServer sim_{{processor_sim::Role::Local, 0, std::nullopt}};
};

}  // namespace

TEST_F(Wire, EveryOperationSendsItsMethodTargetAndHeaders) {
    for (bool withPac : {false, true}) {
        std::map<std::string, std::string> defaults;
        if (withPac)
            defaults["PAC"] = "AB12CD";
        for (const auto& op : Operations()) {
            const auto r = Capture(op.call, defaults);
            SCOPED_TRACE(std::string(op.name) + (withPac ? " with PAC" : ""));
            EXPECT_EQ(r.method, op.method);
            EXPECT_EQ(r.target, op.target);
            EXPECT_EQ(r.header("Content-Type"), op.contentType);
            EXPECT_EQ(r.header("Content-Length"), std::to_string(r.body.size()));
            EXPECT_EQ(r.header("Transfer-Encoding"), std::nullopt);
            EXPECT_EQ(r.header("Accept"), "application/json");
            // The empty string is not the same as std::nullopt: with no agent configured the
            // header is still sent, without a value.
            EXPECT_EQ(r.header("User-Agent"), "");
            EXPECT_EQ(r.header("PAC"), withPac ? std::optional<std::string>("AB12CD") : std::nullopt);
            const bool creation = std::string(op.name) == "invoicesCreateInvoice";
            // Only creation carries this header; invoicesGetSignedInvoice sends its id in the path
            // instead.
            EXPECT_EQ(r.header("RequestId").has_value(), creation);
            if (std::string(op.method) == "GET") {
                EXPECT_EQ(r.body, "");
            }
        }
    }
}

TEST_F(Wire, BodiesCarryTheirJson) {
    auto pin = Capture(Operations()[3].call);
    // The PIN travels as a JSON string, quotes included, so the body is six bytes long.
    EXPECT_EQ(pin.body, "\"1234\"");
    auto invoice = Capture(Operations()[4].call);
    // Keys come out in alphabetical order and not in the order Sale sets them. Quantity and prices
    // are bare numbers that keep their zeros, 1.000 and 45.50, fields never set, such as the
    // payment, are left out, and the request id does not appear in the body.
    EXPECT_EQ(invoice.body,
              R"({"invoiceType":"Normal","items":[{"labels":["Ђ"],"name":"Хлеб/kom","quantity":1.000,)"
              R"("totalAmount":45.50,"unitPrice":45.50}],"transactionType":"Sale"})");
}

TEST_F(Wire, AnEmptyRequestIdSendsNoHeader) {
    auto r = Capture([](auto c) {
        FailureOf<std::shared_ptr<model::InvoiceResult>>([&] { return api::InvoicesApi(c).invoicesCreateInvoice(Sale("")); });
    });
    EXPECT_EQ(r.header("RequestId"), std::nullopt);
}

TEST_F(Wire, ABaseUrlPathComesFirstWithOrWithoutItsSlash) {
    for (const char* path : {"/pfr", "/pfr/"}) {
        // Joining "/pfr/" and "/api/v3/status" as plain text would give a double slash; both
        // spellings must end in the same target.
        auto r = Capture(Operations()[1].call, {}, path);
        EXPECT_EQ(r.target, "/pfr/api/v3/status") << path;
    }
}

TEST_F(Wire, DefaultHeadersAreSentAndAcceptIsReplaced) {
    // The map compares keys by case, so "PAC" and "pac" are two entries, but HTTP header names
    // ignore case. They end up as one header with both values joined, "PAC" first because capitals
    // sort before small letters. Accept is overwritten by the operation and not joined.
    auto r = Capture(Operations()[1].call, {{"Accept", "text/plain"}, {"PAC", "P1"}, {"pac", "P2"}});
    EXPECT_EQ(r.header("Accept"), "application/json");
    EXPECT_EQ(r.header("PAC"), "P1, P2");
}

TEST_F(Wire, AConfiguredUserAgentGoesOutUnlessAHeaderGivesOne) {
    const auto status = [](const std::string& agent) {
        // The agent is captured by copy because the returned function runs after the outer
        // parameter is gone.
        return [agent](std::shared_ptr<api::ApiClient> c) {
            c->getConfiguration()->setUserAgent(agent);
            Operations()[1].call(c);
        };
    };
    EXPECT_EQ(Capture(status("Trob/2.0")).header("User-Agent"), "Trob/2.0");
    // A User-Agent among the default headers wins over the configured agent.
    EXPECT_EQ(Capture(status("Trob/2.0"), {{"User-Agent", "Kasa"}}).header("User-Agent"), "Kasa");
}

// The slash, space and question mark in an id are escaped, so "../status" becomes "..%2Fstatus"
// and cannot turn into another path or start a query.
TEST_F(Wire, TheRequestIdIsOnePathSegment) {
    struct Case {
        const char* id;
        const char* target;
    } cases[] = {
        {"", "/api/v3/invoices/"},
        {"../status", "/api/v3/invoices/..%2Fstatus"},
        {"a b?c", "/api/v3/invoices/a%20b%3Fc"},
    };
    for (const auto& c : cases) {
        auto r = Capture([&](auto client) {
            FailureOf<std::shared_ptr<model::InvoiceResult>>(
                [&] { return api::InvoicesApi(client).invoicesGetSignedInvoice(c.id); });
        });
        EXPECT_EQ(r.target, c.target) << c.id;
    }
    api::InvoicesApi api(ClientFor(sim_.BaseUrl()));
    // Dots need no escaping, so an id of just "." or ".." would stay a path step. These two ids
    // are refused instead.
    for (const char* dots : {".", ".."}) {
        try {
            // There is no get() here: the exception must leave the call itself, and one held in
            // the returned task would not reach the catch.
            api.invoicesGetSignedInvoice(dots);
            ADD_FAILURE() << dots;
        } catch (const api::ApiException& e) {
            EXPECT_EQ(e.error_code().value(), 400);
        }
    }
}

TEST_F(Wire, LinesWhoseExactAmountEndsInHalfACentAreSigned) {
    sim_.Logic().SetPin("1234");
    auto client = ClientFor(sim_.BaseUrl());
    // The get() waits for the answer and throws on failure, so no invoice goes out before the PIN
    // has been accepted.
    api::VerifyPin(client).VrfPin("1234").get();
    // 1.5 x 90.05 = 135.075 gives 135.08, and 0.5 x 2.01 = 1.005 gives 1.01. As a double, 1.005
    // lies slightly below the half, so simple rounding of the product would give 1.00. The last
    // row is 0.00001, far below half a cent, and must give 0.00.
    struct Case { double quantity, price; const char* total; } cases[] = {
        {1.5, 90.05, "135.08"}, {0.5, 2.01, "1.01"}, {0.001, 0.01, "0.00"},
    };
    for (const auto& c : cases) {
        auto request = Sale("");
        // The reference leads to the item that the request shares, so the setters below change
        // what is sent.
        auto& item = *request->getItems().front();
        item.setQuantity(api::FormatAmount(c.quantity, 3));
        item.setUnitPrice(api::FormatAmount(c.price, 2));
        item.setTotalAmount(api::FormatAmount(MLib::LineAmount(c.quantity, c.price), 2));
        EXPECT_EQ(item.getTotalAmount(), c.total);
        auto payment = std::make_shared<model::Payment>();
        payment->setPaymentType("Cash");
        // The payment repeats the formatted total, so the two cannot differ by a rounded cent.
        payment->setAmount(item.getTotalAmount());
        request->setPayment({payment});
        EXPECT_EQ(FailureOf<std::shared_ptr<model::InvoiceResult>>(
                      [&] { return api::InvoicesApi(client).invoicesCreateInvoice(request); }),
                  "")
            << c.total;
    }
}

TEST(WireBytes, TheHeaderBlockOfAGet) {
    processor_sim::RawResponder peer("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    auto client = ClientFor(peer.BaseUrl(), {{"PAC", "AB12CD"}});
    EXPECT_EQ(FailureOf<std::shared_ptr<model::ModelBase>>([&] { return api::StatusApi(client).statusAttention(); }), "");
    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string host = peer.BaseUrl().substr(7);
    // The whole block is compared byte for byte, including order and spacing: the headers between
    // Host and Connection are sorted by name and have no space after the colon. The GET also
    // states a length of 0.
    EXPECT_EQ(requests[0],
              "GET /api/v3/attention HTTP/1.1\r\n"
              "Host: " + host + "\r\n"
              "Accept:application/json\r\n"
              "Content-Length:0\r\n"
              "Content-Type:application/x-www-form-urlencoded; charset=utf-8\r\n"
              "PAC:AB12CD\r\n"
              "User-Agent:\r\n"
              "Connection: Keep-Alive\r\n\r\n");
}

TEST(Operations, AMissingRequiredArgumentIsRefusedAtOnce) {
    processor_sim::RawResponder peer("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    auto client = ClientFor(peer.BaseUrl());
    struct Case {
        std::function<void()> call;
        const char* error;
    } cases[] = {
        {[&] { api::InvoicesApi(client).invoicesCreateInvoice(nullptr); },
         "Missing required parameter 'invoiceRequest' when calling InvoicesApi->invoicesCreateInvoice"},
        {[&] { api::VerifyPin(client).VrfPin(""); }, "Missing required parameter 'PIN' when calling VrfPin"},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.error;
        } catch (const api::ApiException& e) {
            // The 400 is made up on the client's side, as the peer would have answered 200.
            EXPECT_EQ(e.error_code().value(), 400);
            EXPECT_STREQ(e.what(), c.error);
        }
    }
    // Checked after both cases: the refusals happened before anything was sent.
    EXPECT_TRUE(peer.Requests().empty());
}
