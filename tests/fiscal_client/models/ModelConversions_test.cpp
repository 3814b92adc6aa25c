// Member values to JSON and parts and back, and the base64 of file contents.
#include <gtest/gtest.h>

#include <clocale>
#include <sstream>

#include "fiscal_client/models/ModelBase.h"

using namespace io::swagger::client::model;
using web::json::value;

namespace {

// Reads the decoded stream to its end byte by byte, so NULs and line ends arrive unchanged. What
// Base64ToStream throws passes through to the caller.
std::string Decode(const std::string& text) {
    auto stream = ModelBase::Base64ToStream(text);
    return std::string(std::istreambuf_iterator<char>(*stream), {});
}

}  // namespace

// Three bytes make four characters and a short last group is padded: one byte ends in ==, two in
// =. The bytes 80 ff fe split into 32, 15, 63 and 62, which gives gP/+, so that row covers the two
// symbols of the alphabet and bytes above 127.
TEST(ModelBase64, EncodesEveryByteAsRfc4648Does) {
    // The four-NUL row passes its length to the string, since the literal alone would read as
    // empty.
    struct Case {
        std::string bytes;
        const char* text;
    } cases[] = {
        {"", ""},
        {"M", "TQ=="},
        {"Ma", "TWE="},
        {"Man", "TWFu"},
        {"\x80\xff\xfe", "gP/+"},
        {std::string("\0\0\0\0", 4), "AAAAAA=="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ModelBase::StreamToBase64(std::make_shared<std::istringstream>(c.bytes)), c.text);
        EXPECT_EQ(Decode(c.text), c.bytes) << c.text;
    }
    // The letter is two bytes in UTF-8, D0 82, so the result has three characters and one pad.
    EXPECT_EQ(ModelBase::TextToBase64("Ђ"), "0II=");
}

// Padding may only close a group that already holds two characters, so T=== is refused. A line
// break is refused as well, so wrapped base64 must be joined before decoding.
TEST(ModelBase64, RefusesBadTextWithItsOwnTexts) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"TWF", "Non-Valid Character in Base 64!"},     // ends inside a group
        {"====", "Invalid Padding in Base 64!"},
        {"T===", "Invalid Padding in Base 64!"},
        {"TWFu\nTWFu", "Non-Valid Character in Base 64!"},
        {"TW-u", "Non-Valid Character in Base 64!"},  // no URL-safe alphabet here
    };
    for (const auto& c : cases) {
        try {
            Decode(c.text);
            // Reached when decoding did not throw; without it a wrongly accepted text would pass
            // the test.
            ADD_FAILURE() << c.text;
        } catch (const web::json::json_exception& e) {
            EXPECT_STREQ(e.what(), c.error) << c.text;
        }
    }
}

// Text is lenient and numbers are strict: a JSON number read as text is empty, but a string read
// as a double throws, as does a number read as a bool. Fractions are cut toward zero, 2.9 to 2 and
// -2.9 to -2.
TEST(ModelConversions, JsonValuesOfEachKind) {
    EXPECT_EQ(ModelBase::JsonToText(value::number(5)), "");
    EXPECT_EQ(ModelBase::JsonToText(value::null()), "");
    EXPECT_EQ(ModelBase::JsonToInt32(value::number(2.9)), 2);
    EXPECT_EQ(ModelBase::JsonToInt64(value::number(-2.9)), -2);
    EXPECT_THROW(ModelBase::JsonToDouble(value::string("1")), web::json::json_exception);
    EXPECT_THROW(ModelBase::JsonToBool(value::number(1)), web::json::json_exception);
    // A date-time can fail in two ways: a string that is no date gives the zero value, a value
    // that is no string throws.
    EXPECT_EQ(ModelBase::JsonToDateTime(value::string("not a date")).to_interval(), 0u);
    EXPECT_THROW(ModelBase::JsonToDateTime(value::number(1)), web::json::json_exception);
}

TEST(ModelConversions, DateTimesAreIsoWithTrimmedFractionAndZ) {
    using utility::datetime;
    EXPECT_EQ(ModelBase::ValueToJson(datetime()).as_string(), "1601-01-01T00:00:00Z");
    auto d = datetime::from_string("2024-07-01T08:00:00.1230000Z", datetime::ISO_8601);
    EXPECT_EQ(ModelBase::ValueToJson(d).as_string(), "2024-07-01T08:00:00.123Z");
    // Counted in 100-nanosecond ticks from 1601, 10000 years of 366 days end past the year 9999,
    // the last that four digits can hold. The ull factors keep the product in 64 unsigned bits; in
    // int it would overflow.
    auto beyond = datetime::from_interval(uint64_t(10000ull * 366 * 86400 * 10000000ull));
    EXPECT_THROW(ModelBase::ValueToJson(beyond), std::out_of_range);
}

TEST(ModelConversions, ContentTravelsAsAJsonObjectWithBase64Data) {
    auto part = std::make_shared<HttpContent>();
    part->setContentDisposition("form-data");
    part->setFileName("qr.gif");
    part->setContentType("image/gif");
    part->setData(std::make_shared<std::istringstream>("Man"));
    auto json = ModelBase::ValueToJson(part);
    // The stream is written as InputStream in base64, Man as TWFu, since raw bytes may not be
    // valid in a JSON string.
    EXPECT_EQ(json.serialize(),
              R"({"ContentDisposition":"form-data","ContentType":"image/gif","FileName":"qr.gif","InputStream":"TWFu"})");
    auto back = ModelBase::JsonToContent(json);
    EXPECT_EQ(back->getFileName(), "qr.gif");
    EXPECT_EQ(ModelBase::PartToText(back), "Man");
}

TEST(ModelConversions, PartsHoldTheValuesTextWhateverTheProcessLocale) {
    // A decimal-comma locale must not change the text, where one is installed.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // A copy is needed because the next setlocale call may overwrite the text that old points to.
    const std::string saved = old ? old : "C";
    // Returns null and changes nothing where the locale is missing; the checks then run under the
    // current one.
    std::setlocale(LC_NUMERIC, "sr_RS.UTF-8@latin");
    EXPECT_EQ(ModelBase::PartToText(ModelBase::ValueToPart("d", 12.5)), "12.500000");
    EXPECT_EQ(ModelBase::PartToText(ModelBase::ValueToPart("i", int32_t(-42))), "-42");
    EXPECT_EQ(ModelBase::PartToText(ModelBase::ValueToPart("j", value::parse(R"([1,"a"])"))), R"([1,"a"])");
    // Blanks are skipped and reading stops at the x. Under a decimal-comma locale a parser that
    // follows the locale would stop at the dot and give 2.
    EXPECT_DOUBLE_EQ(ModelBase::PartToDouble(ModelBase::ValueToPart("d", "  2.75x")), 2.75);
    // The locale belongs to the whole process, so later tests would otherwise inherit it.
    std::setlocale(LC_NUMERIC, saved.c_str());

    auto text = ModelBase::ValueToPart("name", "Хлеб", "text/plain");
    EXPECT_EQ(text->getName(), "name");
    EXPECT_EQ(text->getContentDisposition(), "form-data");
    EXPECT_EQ(text->getContentType(), "text/plain");
}

// Text without a leading number gives 0 and no error, so a caller cannot tell x from a real 0. As
// a bool, 17 and -3 are false although they are not zero.
TEST(ModelConversions, NumbersFromPartsStopWhereTheNumberEnds) {
    struct Case {
        const char* text;
        int32_t int32;
        bool boolean;
    } cases[] = {
        {"  17abc", 17, false}, {"1", 1, true}, {"x", 0, false}, {"", 0, false}, {"-3", -3, false},
    };
    for (const auto& c : cases) {
        auto part = ModelBase::ValueToPart("n", c.text);
        EXPECT_EQ(ModelBase::PartToInt32(part), c.int32) << c.text;
        EXPECT_EQ(ModelBase::PartToInt64(part), c.int32) << c.text;
        EXPECT_EQ(ModelBase::PartToBool(part), c.boolean) << c.text;
    }
    EXPECT_EQ(ModelBase::PartToDateTime(ModelBase::ValueToPart("t", "junk")).to_interval(), 0u);
}

// Given an HttpContent, ValueToPart takes the new name but keeps the disposition and the empty
// content type of the original; the type argument has no effect.
TEST(ModelConversions, APartContentIsCopiedAndSharesItsStream) {
    auto original = std::make_shared<HttpContent>();
    original->setContentDisposition("attachment");
    original->setFileName("f.bin");
    original->setData(std::make_shared<std::istringstream>("xy"));
    auto copy = ModelBase::ValueToPart("renamed", original, "ignored/type");
    EXPECT_EQ(copy->getName(), "renamed");
    EXPECT_EQ(copy->getContentDisposition(), "attachment");
    EXPECT_EQ(copy->getContentType(), "");
    // Compares pointers: both parts hold one stream, so reading through one moves the position for
    // the other.
    EXPECT_EQ(copy->getData(), original->getData());
}
