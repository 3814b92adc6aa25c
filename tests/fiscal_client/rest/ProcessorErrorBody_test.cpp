/*
 * Checks how the error body of a failed processor call becomes a flat list of message, property
 * and code, and how a code's text becomes a number. The body travels as a stream inside an
 * ApiException, so the tests build such exceptions and hand them to the reader. A body without the
 * expected shape gives an empty list, not a failure.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "fiscal_client/rest/ProcessorErrorBody.h"

using namespace io::swagger::client::api;

namespace {

ApiException WithBody(const std::string& body) {
    return ApiException(400, "error calling invoicesCreateInvoice: Bad Request",
                        std::make_shared<std::istringstream>(body));
}

std::string Listed(const std::vector<ProcessorError>& entries) {
    std::string text;
    for (const auto& e : entries)
        text += "[" + e.message + "|" + e.property + "|" + e.code + "]";
    return text;
}

}  // namespace

// The outer message is repeated on each entry, so two codes under items give two entries. A
// property whose errors is a text instead of an array is skipped, and the next one is still
// listed.
TEST(ReadProcessorErrorBody, ListsEveryCodeOfEveryPropertyInOrder) {
    struct Case {
        const char* body;
        const char* entries;
    } cases[] = {
        {R"({"message":"Bad","modelState":[{"property":"items","errors":["2805","2806"]},{"property":"pin","errors":["1500"]}]})",
         "[Bad|items|2805][Bad|items|2806][Bad|pin|1500]"},
        {R"({"message":"Bad","modelState":[{"errors":["2100"]}]})", "[Bad||2100]"},
        {R"({"modelState":[{"property":"x","errors":"2100"},{"property":"y","errors":["1"]}]})", "[|y|1]"},
        {R"({"message":"Bad"})", ""},
        {"not json", ""},
        {"", ""},
        {"[1,2]", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Listed(ReadProcessorErrorBody(WithBody(c.body))), c.entries) << c.body;
    EXPECT_TRUE(ReadProcessorErrorBody(ApiException(500, "no body")).empty());
}

// A stream that was read stands at its end, so the reader must start from the beginning each time
// or the second list would be empty.
TEST(ReadProcessorErrorBody, CanReadTheSameBodyTwice) {
    const auto error = WithBody(R"({"message":"m","modelState":[{"property":"p","errors":["2100"]}]})");
    EXPECT_EQ(ReadProcessorErrorBody(error).size(), 1u);
    EXPECT_EQ(ReadProcessorErrorBody(error).size(), 1u);
    const auto copy = error;  // a copy shares the stream
    EXPECT_EQ(ReadProcessorErrorBody(copy).size(), 1u);
}

// Leading blanks and trailing text are ignored, no digits give 0, and a value beyond int stops at
// the largest one.
TEST(ReadProcessorCode, ReadsLikeTheCLibrary) {
    struct Case {
        const char* text;
        int code;
    } cases[] = {
        {" 2100", 2100}, {"2100x", 2100}, {"0100", 100}, {"abc", 0}, {"", 0}, {"-5", -5}, {"99999999999", 2147483647},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadProcessorCode(c.text), c.code) << c.text;
}
