// The pfr_simulator's console commands, applied to both roles at once.
#include <gtest/gtest.h>

#include <cpprest/http_client.h>

#include "tests/tools/processor_sim/LogicFixture.h"
#include "tools/processor_sim/SimConsole.h"

using namespace sim_testing;

namespace {

// Two servers run side by side and the helpers return one answer per server in the order of
// servers_, so a command that reached only the first would show up as an unequal pair.
class SimConsole : public ::testing::Test {
protected:
    // "1234" is the right PIN for every test here. It is set but not entered, so each test starts
    // without a PIN having been presented.
    void SetUp() override {
        for (auto* server : servers_) {
            server->Logic().SetPin("1234");
            server->Start();
        }
    }

    // The whole list goes into one call, and a single reply text comes back for all the servers
    // together.
    std::string Apply(const std::string& line) { return ApplyConsoleCommand(line, servers_); }

    // Asks the logic directly, without HTTP. Each call counts as a real PIN attempt on every
    // server, so calling it with a wrong PIN moves both towards the lock.
    std::vector<std::string> PinAnswers(const std::string& pin) {
        std::vector<std::string> answers;
        for (auto* server : servers_)
            answers.push_back(PinAnswer(server->Logic(), pin));
        return answers;
    }

    // The processor code of the next invoice's answer on each role, 0 for none.
    std::vector<int> InvoiceCodes() {
        // Unlike PinAnswers, this goes through HTTP and posts one sale to each server. A queued
        // error is used up by the call, so two calls in a row can give different codes.
        std::vector<int> codes;
        for (auto* server : servers_) {
            web::http::client::http_client_config config;
            config.set_timeout(std::chrono::seconds(10));
            web::http::http_request request(web::http::methods::POST);
            request.set_request_uri("/api/v3/invoices");
            request.set_body(SaleBody(), "application/json");
            auto response = web::http::client::http_client(server->BaseUrl(), config).request(request).get();
            SimAnswer answer;
            // The argument true makes cpprest read the body without checking its declared content
            // type.
            answer.body = response.extract_utf8string(true).get();
            codes.push_back(CodeOf(answer));
        }
        return codes;
    }

    SimServer local_{{Role::Local, 0, std::nullopt}};
    SimServer other_{{Role::Local, 0, std::nullopt}};
    // Holds pointers to the two members above, which own the servers. The order here is the order
    // of every answer list.
    std::vector<SimServer*> servers_{&local_, &other_};
};

}  // namespace

TEST_F(SimConsole, LockFollowsTheStateTheWrongPinsLeft) {
    // Three wrong attempts lock both elements, so even the right PIN gets 2110 afterwards. No lock
    // command has been given yet.
    for (const char* wrong : {"1", "2", "3"})
        PinAnswers(wrong);
    EXPECT_EQ(PinAnswers("1234"), (std::vector<std::string>{"2110", "2110"}));
    // The command toggles the present state, whatever caused it: after a lock by wrong PINs the
    // first "lock" has to unlock.
    EXPECT_EQ(Apply("lock"), "security element unlocked");
    EXPECT_EQ(PinAnswers("1234"), (std::vector<std::string>{"0100", "0100"}));
    EXPECT_EQ(Apply("lock"), "security element locked");
    // This time the lock comes from the command alone, without any new wrong PIN, and gives the
    // same code.
    EXPECT_EQ(PinAnswers("1234"), (std::vector<std::string>{"2110", "2110"}));
}

TEST_F(SimConsole, ElementTogglesEveryRole) {
    EXPECT_EQ(Apply("element"), "security element removed");
    EXPECT_EQ(PinAnswers("1234"), (std::vector<std::string>{"1300", "1300"}));
    // Spaces around the command word are ignored.
    EXPECT_EQ(Apply("  element  "), "security element inserted");
    EXPECT_EQ(PinAnswers("1234"), (std::vector<std::string>{"0100", "0100"}));
}

TEST_F(SimConsole, DelayAndErrorReachEveryRole) {
    EXPECT_EQ(Apply("delay 250"), "answers delayed by 250 ms");
    EXPECT_EQ(local_.DefaultDelay(), std::chrono::milliseconds(250));
    EXPECT_EQ(other_.DefaultDelay(), std::chrono::milliseconds(250));
    // Without this reset each invoice below would wait 250 ms.
    Apply("delay 0");

    EXPECT_EQ(Apply("error 2310"), "the next invoice fails with 2310");
    EXPECT_EQ(InvoiceCodes(), (std::vector<int>{2310, 2310}));
    // The first call used up the one queued error on each server. What remains is the state of
    // this test, in which no PIN was entered.
    EXPECT_EQ(InvoiceCodes(), (std::vector<int>{1500, 1500}));  // one-shot: then no PIN yet
}

TEST_F(SimConsole, UnknownPicksTheFormOfTheNotFoundAnswerOnEveryRole) {
    EXPECT_EQ(Apply("unknown empty"), "an id never signed is answered in the form empty");
    for (auto* server : servers_) {
        PinAnswer(server->Logic(), "1234");
        const auto answer = Call(server->Logic(), "GET", "/api/v3/invoices/ffff");
        EXPECT_EQ(answer.status, 404);
        // In the form "empty" the 404 body still carries modelState, but with no entries.
        EXPECT_EQ(web::json::value::parse(answer.body).at("modelState").size(), 0u);
    }
    EXPECT_EQ(Apply("unknown requestid"), "an id never signed is answered in the form requestid");
    EXPECT_EQ(PropertyOf(Call(local_.Logic(), "GET", "/api/v3/invoices/ffff")), "requestId");
}

TEST_F(SimConsole, AMalformedCommandChangesNothingAndGetsTheHelp) {
    // A delay other than 0 makes a wrongly accepted line visible: "delay 5 6" read as 5, or
    // "delay" read as 0, would both replace the 40.
    Apply("delay 40");
    for (const char* line : {"dance", "lock now", "element 1", "error", "error abc", "error 12x", "delay -5",
                             "delay", "delay 5 6", "unknown", "unknown other"}) {
        EXPECT_EQ(Apply(line), kConsoleHelp) << line;
        EXPECT_EQ(local_.DefaultDelay(), std::chrono::milliseconds(40)) << line;
    }
    // One check covers both toggles: an accepted "lock now" would give 2110 here and an accepted
    // "element 1" would give 1300. It also enters the PIN that the invoices below need.
    EXPECT_EQ(PinAnswers("1234"), (std::vector<std::string>{"0100", "0100"}));
    EXPECT_EQ(InvoiceCodes(), (std::vector<int>{0, 0}));  // signed: no script was queued
}
