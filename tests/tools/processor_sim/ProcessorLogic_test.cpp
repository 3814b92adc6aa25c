/*
 * Fixes how ProcessorLogic answers requests: access by PIN or PAC, validation of invoices,
 * counters, stored invoices, tax rates and the canned mode. State such as the PIN, the counters
 * and the signed invoices lives in the logic object, so each test or table case makes its own.
 * Outside the canned mode, a Local processor has to be given its PIN before it signs, while a
 * Virtual one is sent a PAC header with the request. Errors are checked by status first, then by
 * the code and property in the answer.
 */
#include <gtest/gtest.h>

#include "tests/tools/processor_sim/LogicFixture.h"

using namespace sim_testing;
using web::json::value;

// The expected answers are 0100 for an accepted PIN, 2100 for a wrong one, 2110 when locked and
// 1300 with the element out.
TEST(SimPin, AnswersByTheStateOfTheSecurityElement) {
    struct Case {
        const char* what;
        std::function<void(ProcessorLogic&)> setup;
        std::vector<std::string> pins;
        std::vector<std::string> answers;
    } cases[] = {
        {"the right PIN", [](auto&) {}, {"1234"}, {"0100"}},
        {"a wrong PIN", [](auto&) {}, {"9999"}, {"2100"}},
        {"locked after the third wrong PIN, even for the right one", [](auto&) {},
         {"1", "2", "3", "1234"}, {"2100", "2100", "2110", "2110"}},
        {"a lower limit", [](auto& l) { l.SetWrongPinLimit(1); }, {"1"}, {"2110"}},
        {"the element out", [](auto& l) { l.SetSecurityElementInserted(false); }, {"1234"}, {"1300"}},
        {"locked by hand", [](auto& l) { l.SetLocked(true); }, {"1234"}, {"2110"}},
        {"unlocked again", [](auto& l) { l.SetLocked(true); l.SetLocked(false); }, {"1234"}, {"0100"}},
    };
    for (const auto& c : cases) {
        ProcessorLogic logic(Role::Local);
        logic.SetPin("1234");
        // Runs after SetPin, so a case changes a processor that already has its PIN.
        c.setup(logic);
        std::vector<std::string> answers;
        // All PINs of a case go to the same processor, so wrong tries add up: the third answers
        // 2110, and the right PIN after it still gets 2110.
        for (const auto& pin : c.pins)
            answers.push_back(PinAnswer(logic, pin));
        EXPECT_EQ(answers, c.answers) << c.what;
    }
}

TEST(SimPin, AnInvoiceBeforeThePinIsRefusedWith1500) {
    ProcessorLogic logic(Role::Local);
    logic.SetPin("1234");
    auto refused = Call(logic, "POST", "/api/v3/invoices", SaleBody());
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(CodeOf(refused), 1500);
    PinAnswer(logic, "1234");
    EXPECT_EQ(Call(logic, "POST", "/api/v3/invoices", SaleBody()).status, 200);
    // An accepted PIN does not outlast the element: with it out, signing is refused with 1300, not
    // 1500.
    logic.SetSecurityElementInserted(false);
    EXPECT_EQ(CodeOf(Call(logic, "POST", "/api/v3/invoices", SaleBody())), 1300);
}

// A missing PAC and a wrong one are both answered with 401, for status requests as well.
TEST(SimPac, TheVirtualRoleWantsThePac) {
    ProcessorLogic logic(Role::Virtual);
    logic.SetPac("AB12CD");
    EXPECT_EQ(Call(logic, "GET", "/api/v3/status").status, 401);
    EXPECT_EQ(Call(logic, "GET", "/api/v3/status", "", {{"PAC", "wrong"}}).status, 401);
    EXPECT_EQ(Call(logic, "GET", "/api/v3/status", "", {{"PAC", "AB12CD"}}).status, 200);
    // No PIN on the virtual processor.
    EXPECT_EQ(Call(logic, "POST", "/api/v3/invoices", SaleBody(), {{"PAC", "AB12CD"}}).status, 200);
}

TEST(SimChecks, RefuseWhatACorrectProcessorRefuses) {
    const std::string good = SaleBody();
    // Changes the first match only. If the text is not in the sale, find returns npos and replace
    // throws, so a case cannot pass by sending an unaltered body.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string body = good;
        body.replace(body.find(from), from.size(), to);
        return body;
    };
    // Each case spoils one thing. 2806 covers wrong form, such as a quoted number, 2.00 for a
    // quantity or text that is not JSON; 2805 covers values that do not fit, such as 91.01 where
    // 2.000 x 45.50 gives 91.00. An empty list gives 2807, a missing name 2800 and an unknown
    // label 2310.
    struct Case {
        std::string body;
        int code;
        const char* property;
    } cases[] = {
        {replaced("\"quantity\":2.000", "\"quantity\":\"2.000\""), 2806, "quantity"},
        {replaced("\"quantity\":2.000", "\"quantity\":2.00"), 2806, "quantity"},
        {replaced("\"unitPrice\":45.50", "\"unitPrice\":45.5"), 2806, "unitPrice"},
        {replaced("\"amount\":300.00", "\"amount\":300"), 2806, "amount"},
        {replaced("\"totalAmount\":91.00", "\"totalAmount\":91.01"), 2805, "totalAmount"},
        {replaced("[\"Ђ\"]", "[\"Ж\"]"), 2310, "labels"},
        {replaced("[\"Ђ\"]", "[]"), 2807, "labels"},
        {replaced("\"Normal\"", "\"Ordinary\""), 2805, "invoiceType"},
        {replaced("\"Sale\"", "\"Return\""), 2805, "transactionType"},
        {replaced("\"Cash\"", "\"Gold\""), 2805, "paymentType"},
        {replaced("\"name\":\"Хлеб/kom\",", ""), 2800, "name"},
        {R"({"invoiceType":"Normal","transactionType":"Sale","items":[]})", 2807, "items"},
        {"not json", 2806, "invoiceRequest"},
    };
    for (const auto& c : cases) {
        ProcessorLogic logic(Role::Virtual);
        auto answer = Call(logic, "POST", "/api/v3/invoices", c.body, {{"PAC", ""}});
        EXPECT_EQ(answer.status, 400) << c.body;
        // PropertyOf throws on an answer without "modelState", so a wrongly accepted body is
        // reported by the status check alone.
        if (answer.status == 400) {
            EXPECT_EQ(CodeOf(answer), c.code) << c.body;
            EXPECT_EQ(PropertyOf(answer), c.property) << c.body;
        }
    }
}

// The product is rounded to two decimals with halves going up: 1.500 x 90.05 = 135.075 gives
// 135.08, and 0.500 x 2.01 = 1.005 gives 1.01. A product of 0.00001 rounds to 0.00, which is
// accepted.
TEST(SimChecks, TakeTheLineAmountExactlyInDecimal) {
    struct Case {
        const char* line;
        bool accepted;
    } cases[] = {
        {R"("quantity":1.500,"totalAmount":135.08,"unitPrice":90.05)", true},
        {R"("quantity":1.500,"totalAmount":135.07,"unitPrice":90.05)", false},  // the binary product's rounding
        {R"("quantity":0.500,"totalAmount":1.01,"unitPrice":2.01)", true},
        {R"("quantity":0.500,"totalAmount":1.00,"unitPrice":2.01)", false},
        {R"("quantity":0.001,"totalAmount":0.00,"unitPrice":0.01)", true},
    };
    for (const auto& c : cases) {
        std::string body = SaleBody();
        const std::string from = R"("quantity":1.000,"totalAmount":130.00,"unitPrice":130.00)";
        // Only the second line is swapped and the payment stays at 300.00, so the line amount
        // alone decides the outcome.
        body.replace(body.find(from), from.size(), c.line);
        ProcessorLogic logic(Role::Virtual);
        auto answer = Call(logic, "POST", "/api/v3/invoices", body, {{"PAC", ""}});
        EXPECT_EQ(answer.status, c.accepted ? 200 : 400) << c.line;
        if (!c.accepted && answer.status == 400) {
            EXPECT_EQ(CodeOf(answer), 2805) << c.line;
            EXPECT_EQ(PropertyOf(answer), "totalAmount") << c.line;
        }
    }
}

TEST(SimSigning, CountsAndMarksEachKind) {
    ProcessorLogic logic(Role::Virtual);
    const std::map<std::string, std::string> pac = {{"PAC", ""}};
    auto sign = [&](const std::string& kind, const std::string& transaction) {
        auto answer = Call(logic, "POST", "/api/v3/invoices", SaleBody(kind, transaction), pac);
        EXPECT_EQ(answer.status, 200) << answer.body;
        return value::parse(answer.body);
    };
    auto first = sign("Normal", "Sale");
    auto refund = sign("Normal", "Refund");
    auto copy = sign("Copy", "Refund");
    auto second = sign("Normal", "Sale");
    // The first number counts invoices of the same kind and transaction, the second counts all.
    // The four signatures give 1/1, 1/2, 1/3 and 2/4, so the last is the second normal sale and
    // the fourth invoice. Of the two letters, the first marks the kind and the second the
    // transaction.
    EXPECT_EQ(first.at("invoiceCounter").as_string(), "1/1ПП");
    EXPECT_EQ(refund.at("invoiceCounterExtension").as_string(), "ПР");
    EXPECT_EQ(copy.at("invoiceCounterExtension").as_string(), "КР");
    EXPECT_EQ(second.at("invoiceCounter").as_string(), "2/4ПП");
    EXPECT_EQ(second.at("totalCounter").as_integer(), 4);
    EXPECT_EQ(second.at("transactionTypeCounter").as_integer(), 2);
    EXPECT_DOUBLE_EQ(first.at("totalAmount").as_double(), 221.0);
    EXPECT_EQ(first.at("tin").as_string(), "100000024");
    // One tax item for each of the two labels in the sale.
    ASSERT_EQ(first.at("taxItems").size(), 2u);
    // The tax is contained in the price, so it is taken out of 91 rather than added; 15.1666
    // rounds to 15.17.
    EXPECT_DOUBLE_EQ(first.at("taxItems").at(0).at("amount").as_double(), 15.17);  // 91 * 20 / 120
    EXPECT_EQ(logic.TotalCounter(), 4);
}

// The RequestId makes signing repeatable: the second request gets the same body and the total
// stays at 1. The id also comes back as the answer's only header and serves as the last part of
// the path for fetching the invoice.
TEST(SimSigning, ARepeatedRequestIdReturnsTheStoredInvoiceAsDoesAFetch) {
    ProcessorLogic logic(Role::Local);
    logic.SetPin("1234");
    PinAnswer(logic, "1234");
    const std::map<std::string, std::string> id = {{"RequestId", "0123abcd"}};
    auto first = Call(logic, "POST", "/api/v3/invoices", SaleBody(), id);
    auto again = Call(logic, "POST", "/api/v3/invoices", SaleBody(), id);
    EXPECT_EQ(again.body, first.body);
    ASSERT_EQ(first.headers.size(), 1u);
    EXPECT_EQ(first.headers[0], (std::pair<std::string, std::string>("RequestId", "0123abcd")));
    EXPECT_EQ(logic.TotalCounter(), 1);
    EXPECT_EQ(Call(logic, "GET", "/api/v3/invoices/0123abcd").body, first.body);
    auto unknown = Call(logic, "GET", "/api/v3/invoices/ffff");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(PropertyOf(unknown), "requestId");
}

// Every form is the processor's error answer: "message" and a "modelState" array.
TEST(SimSigning, AnIdNeverSignedIsAnsweredInTheChosenForm) {
    struct Case {
        UnknownIdForm form;
        const char* modelState;
    } cases[] = {
        {UnknownIdForm::NamesRequestId, R"([{"errors":["2805"],"property":"requestId"}])"},
        {UnknownIdForm::EmptyModelState, "[]"},
        {UnknownIdForm::CodeOnly, R"([{"errors":["2805"]}])"},
    };
    for (const auto& c : cases) {
        ProcessorLogic logic(Role::Local);
        logic.SetPin("1234");
        PinAnswer(logic, "1234");
        logic.SetUnknownIdForm(c.form);
        const auto unknown = Call(logic, "GET", "/api/v3/invoices/ffff");
        EXPECT_EQ(unknown.status, 404) << c.modelState;
        EXPECT_EQ(unknown.contentType, "application/json");
        const auto body = value::parse(unknown.body);
        EXPECT_TRUE(body.at("message").is_string()) << c.modelState;
        // Compared as serialized text, so an extra field or a number in place of a string fails
        // too.
        EXPECT_EQ(body.at("modelState").serialize(), c.modelState);
    }
}

TEST(SimStatus, ReportsTheSettableTaxRates) {
    ProcessorLogic logic(Role::Local);
    // Asks for the status anew on each call and joins label and whole-number rate, so Ђ at 20
    // percent reads "Ђ20".
    auto rates = [&] {
        std::vector<std::string> labels;
        const auto status = value::parse(Call(logic, "GET", "/api/v3/status").body);
        for (const auto& category : status.at("currentTaxRates").at("taxCategories").as_array())
            for (const auto& rate : category.at("taxRates").as_array())
                labels.push_back(rate.at("label").as_string() + std::to_string(int(rate.at("rate").as_double())));
        return labels;
    };
    EXPECT_EQ(rates(), (std::vector<std::string>{"Ђ20", "Е10", "А0"}));
    // The new list replaces the old one: none of the three earlier labels remains.
    logic.SetTaxRates({{"Г", 0, "N-TAX", 4}, {"Ж", 19, "ECAL", 0}});
    EXPECT_EQ(rates(), (std::vector<std::string>{"Г0", "Ж19"}));
    EXPECT_EQ(Call(logic, "GET", "/api/v3/attention").contentType, std::nullopt);
    EXPECT_EQ(Call(logic, "GET", "/api/v3/nothing").status, 404);
}

// The body is not validated, as "anything" and an empty one both get 200, and no PIN is given
// although the role is Local. A RequestId is still answered with one header.
TEST(SimCanned, AnswersEveryInvoiceWithOnePreparedBody) {
    ProcessorLogic logic(Role::Local);
    logic.SetCanned(true);
    auto a = Call(logic, "POST", "/api/v3/invoices", "anything", {{"RequestId", "1"}});
    auto b = Call(logic, "POST", "/api/v3/invoices", "", {});
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, b.body);
    EXPECT_GT(a.body.size(), 3000u);
    EXPECT_EQ(a.headers.size(), 1u);
}
