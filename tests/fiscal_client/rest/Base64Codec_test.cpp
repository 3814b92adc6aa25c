/*
 * Checks Base64 in both directions and the buffer that decoded bytes land in. Decoding fills a
 * BinaryBuffer sized from the text before any byte is written, so some bad input fails as a lack
 * of room and not as invalid data. Encoding is checked for the padding of each alphabet and for
 * where line breaks fall. The last test covers the buffer alone: its limit, handing over its block
 * and freeing it.
 */
#include <gtest/gtest.h>

#include "fiscal_client/rest/Base64Codec.h"

using namespace io::swagger::client::api;

namespace {

std::string Bytes(const BinaryBuffer& b) { return std::string(reinterpret_cast<const char*>(b.data), b.length); }

// Gives an empty text when decoding succeeds, which matches neither expected error.
std::string ErrorOf(const std::string& text, bool removeLineFeeds) {
    try {
        DecodeBase64(text, removeLineFeeds);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

}  // namespace

// Capacity follows the length of the text, not the bytes found: "TQ==TQ==" has 8 characters, so 8
// / 4 * 3 = 6, though only 2 bytes come out.
TEST(DecodeBase64, DecodesBothAlphabetsAndStopsGroupsAtPadding) {
    struct Case {
        const char* text;
        bool removeLineFeeds;
        std::string bytes;
        int capacity;
    } cases[] = {
        {"TWFu", false, "Man", 3},
        {"TWE=", false, "Ma", 3},
        {"TQ==", false, "M", 3},
        {"TW..", false, "M", 3},
        {"TQ==TQ==", false, "MM", 6},
        {"TWFu\nTWFu", true, "ManMan", 6},
        {"+/-_", false, "\xfb\xff\xbf", 3},
        {"-_+/", false, "\xfb\xff\xbf", 3},
        {"", false, "", 0},
    };
    for (const auto& c : cases) {
        const auto buffer = DecodeBase64(c.text, c.removeLineFeeds);
        EXPECT_EQ(Bytes(buffer), c.bytes) << c.text;
        EXPECT_EQ(buffer.capacity, c.capacity) << c.text;
    }
}

TEST(DecodeBase64, FailsWithItsTwoTexts) {
    const std::string invalid = "Input is not valid base64-encoded data.";
    // "TWE" has no whole group of four, so its capacity is 0 and the first byte has no place.
    // "TWFuTW" gets room for 3 bytes, which "Man" fills.
    const std::string noRoom = "Nije alociran binary prostor.";
    struct Case {
        const char* text;
        bool removeLineFeeds;
        const std::string& error;
    } cases[] = {
        {"TWFu\nTWFu", false, invalid},
        {"TWFu\r\nTWFu", true, invalid},  // a carriage return stays
        {"=QQQ", false, invalid},
        {"TWFuT", false, invalid},       // a last group of one character
        {"TW u", false, invalid},
        {"TWE", false, noRoom},           // unpadded tail, capacity 0
        {"TWFuTW", false, noRoom},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(c.text, c.removeLineFeeds), c.error) << c.text;
}

TEST(EncodeBase64, PadsByAlphabetAndBreaksLinesBetweenRuns) {
    EXPECT_EQ(EncodeBase64("Man", false), "TWFu");
    EXPECT_EQ(EncodeBase64(std::string(1, '\0'), false), "AA==");
    EXPECT_EQ(EncodeBase64(std::string(1, '\0'), true), "AA..");
    EXPECT_EQ(EncodeBase64("\xfb\xff", true), "-_8.");

    const std::string pem48 = EncodeBase64Pem(std::string(48, 'x'));
    EXPECT_EQ(pem48.size(), 64u);
    EXPECT_EQ(pem48.find('\n'), std::string::npos);
    // 49 bytes encode to 68 characters, and one line feed after the 64th makes 69; 48 bytes fill
    // exactly one line and get none.
    const std::string pem49 = EncodeBase64Pem(std::string(49, 'x'));
    EXPECT_EQ(pem49.size(), 69u);
    EXPECT_EQ(pem49.find('\n'), 64u);
    // Each 57 bytes make a line of 76 characters, so two lines need one break between them.
    const std::string mime = EncodeBase64Mime(std::string(57 * 2, 'x'));
    EXPECT_EQ(mime.size(), 76u * 2 + 1);
    EXPECT_EQ(mime[76], '\n');
    EXPECT_NE(mime.back(), '\n');
}

TEST(BinaryBuffer, MovesAndFreesItsBlock) {
    BinaryBuffer a;
    a.Allocate(2);
    a.Append(1);
    BinaryBuffer b;
    b.MoveFrom(a);
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.capacity, 0);
    EXPECT_EQ(b.length, 1);
    // The room for 2 bytes moved along with the block, so this byte fits and the third is refused.
    b.Append(2);
    EXPECT_THROW(b.Append(3), std::runtime_error);
    b.Free();
    EXPECT_EQ(b.capacity, 0);
    EXPECT_EQ(b.length, 0);
}
