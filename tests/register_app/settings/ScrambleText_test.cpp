/*
 * Checks how secrets of the configuration record are scrambled: the round trip, the limits on
 * input, the key, and what a printed record reveals. ScrambleText works in both directions, chosen
 * by kScramble or kUnscramble. The plain tests keep a ScopedRegisterSettings alive while they
 * scramble, because the key can be overridden there through ScrambleKey; without an override the
 * built-in key applies. The ConfTest case opens a committed record instead, which ties the
 * built-in key to data already stored.
 */
#include "register_app/settings/ScrambleText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "foundation/mlib/FileError.h"
#include "platform/sys/utf.h"
#include "register_app/settings/CTrobConf.h"
#include "register_app/settings/ConfRecord.h"
#include "tests/register_app/settings/ConfFixture.h"

namespace {

namespace fs = std::filesystem;
using conf_test::ConfTest;
using conf_test::ScopedRegisterSettings;

// The secrets of the committed record data/TrobCfg-secrets.dat, scrambled
// there with the key built into this release.
constexpr char16_t kGoldenPac[] = u"Ab3xY9Kp2";
constexpr char16_t kGoldenPassword[] = u"ČćŽ-lozinka-Жш";
constexpr char16_t kGoldenPin[] = u"1234";

// Gives the text as raw bytes, two per unit in the host's byte order, so that it can be searched
// for in the bytes of a record file.
std::string Utf16Bytes(std::u16string_view t) { return {reinterpret_cast<const char*>(t.data()), 2 * t.size()}; }

const std::u16string kTexts[] = {
    u"1234", u"Ab3xY9Kp2", u"ČćŽ-lozinka-Жш", u"Ђорђе ћирилица", u"", u"\u0001\uD6FF\u0001\uD6FF", u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
};

TEST(ScrambleText, GivesTheTextBackWithTheSameLength) {
    ScopedRegisterSettings builtIn;
    for (const std::u16string& text : kTexts) {
        const SecretText stored = ScrambleText(text, kScramble);
        EXPECT_EQ(stored.size(), text.size()) << sys::toUtf8(text);
        // An empty text has nothing to change, so it equals its scrambled form and is left out of
        // the inequality check.
        if (!text.empty()) {
            EXPECT_NE(stored.view(), text) << sys::toUtf8(text);
        }
        EXPECT_EQ(ScrambleText(stored.view(), kUnscramble), text) << sys::toUtf8(text);
        // Scrambled units must be neither zero nor surrogates. The text with 0x0001 and 0xD6FF
        // tries this with the lowest and highest units that the tests expect to be accepted.
        for (char16_t u : stored.view())
            EXPECT_TRUE(u != 0 && (u < 0xD800 || u > 0xDFFF)) << sys::toUtf8(text) << ": unit " << std::hex << int(u);
    }
}

// ScrambleText itself cuts silently: 35 units in, 29 out, and the way back gives the first 29.
// Refusing a text that is too long is left to StoreScrambled.
TEST(ScrambleText, TakesAtMost29Units) {
    ScopedRegisterSettings builtIn;
    const std::u16string text(35, u'x');
    EXPECT_EQ(ScrambleText(text, kScramble).size(), 29u);
    EXPECT_EQ(ScrambleText(ScrambleText(text, kScramble).view(), kUnscramble), text.substr(0, 29));
}

// 0xD700 is refused while 0xD6FF, in kTexts, is accepted. The emoji is refused because in UTF-16
// it is itself a surrogate pair.
TEST(ScrambleText, RefusesUnitsItCouldTurnIntoSurrogates) {
    ScopedRegisterSettings builtIn;
    for (const char16_t* text : {u"ab\uE000", u"\uD700", u"\U0001F600"})
        EXPECT_THROW(ScrambleText(text, kScramble), std::invalid_argument) << sys::toUtf8(text);
}

TEST(ScrambleText, ASecretLongerThanItsFieldIsRefusedNotCut) {
    ScopedRegisterSettings builtIn;
    ConfRecord r{};
    struct Case { std::u16string pin; bool stored; } cases[] = {
        {u"123456789", true}, {u"1234567890", false}, {u"", true},
    };
    for (const auto& c : cases) {
        // A known value goes in first, so that the refused case can show the field untouched after
        // the exception. Nine units fit the PIN field and ten do not.
        r.lpfrPin.set(u"x");
        if (c.stored) {
            StoreScrambled(r.lpfrPin, c.pin);
            EXPECT_EQ(ScrambleText(r.lpfrPin.get(), kUnscramble), c.pin);
        } else {
            EXPECT_THROW(StoreScrambled(r.lpfrPin, c.pin), std::invalid_argument);
            EXPECT_EQ(r.lpfrPin.get(), u"x");
        }
    }
}

TEST(ScrambleText, AnotherKeyGivesOtherBytesAndTheSameText) {
    std::u16string builtIn;
    {
        ScopedRegisterSettings settings;
        // Copied into a string of its own, because the SecretText behind the view is a temporary
        // and the text is compared after this block has ended.
        builtIn = std::u16string(ScrambleText(kGoldenPassword, kScramble).view());
    }
    ScopedRegisterSettings other({{u"ScrambleKey", u"00112233445566778899aabbccddeeff"}});
    const SecretText stored = ScrambleText(kGoldenPassword, kScramble);
    EXPECT_NE(stored.view(), builtIn);
    EXPECT_EQ(ScrambleText(stored.view(), kUnscramble), kGoldenPassword);
}

TEST(ScrambleText, AMalformedKeyIsAConfigurationError) {
    for (const char16_t* key : {u"0011223344556677889", u"zz112233445566778899", u"00112233", u""}) {
        ScopedRegisterSettings bad({{u"ScrambleKey", key}});
        // The error is expected from the scrambling call, not from setting up the settings. The
        // keys tried have 19 digits, letters that are not hexadecimal, 8 digits, or nothing.
        EXPECT_THROW(ScrambleText(u"1234", kScramble), MLib::FileError) << sys::toUtf8(key);
    }
}

TEST_F(ConfTest, ARecordWrittenWithTheBuiltInKeyGivesItsSecretsBack) {
    // The record must be in place before CTrobConf opens it; its bytes are kept to show that
    // opening does not rewrite them.
    fs::copy_file(fs::path(SETTINGS_TEST_DATA) / "TrobCfg-secrets.dat", file);
    const std::string golden = bytes();
    CTrobConf conf(dir.folder(), [](const std::u16string&, int) { return true; });
    EXPECT_TRUE(conf_test::SameBytes(bytes(), golden)) << "a current record is stored as it was";
    EXPECT_EQ(ScrambleText(conf.rec.pac.get(), kUnscramble), kGoldenPac);
    EXPECT_EQ(ScrambleText(conf.rec.certPassword.get(), kUnscramble), kGoldenPassword);
    EXPECT_EQ(ScrambleText(conf.rec.lpfrPin.get(), kUnscramble), kGoldenPin);
    for (const char16_t* secret : {kGoldenPac, kGoldenPassword, kGoldenPin})
        EXPECT_EQ(golden.find(Utf16Bytes(secret)), std::string::npos) << "the clear secret is not in the file";
}

TEST(ConfRecordPrint, ShowsEveryFieldButTheSecrets) {
    ScopedRegisterSettings builtIn;
    ConfRecord r{};
    r.registerNo = 4;
    // The PAC is stored scrambled, the other two secrets in the clear. Printing must mask the
    // fields whatever form they hold, so the scrambled PAC may not appear either.
    r.pac.set(ScrambleText(kGoldenPac, kScramble).view());
    r.certPassword.set(kGoldenPassword);
    r.lpfrPin.set(kGoldenPin);
    r.lpfrUrl.set(u"http://127.0.0.1:8081/");
    const std::string printed = ::testing::PrintToString(r);
    EXPECT_NE(printed.find("registerNo 4"), std::string::npos) << printed;
    EXPECT_NE(printed.find("http://127.0.0.1:8081/"), std::string::npos) << printed;
    for (const char* hidden : {"pac ***", "certPassword ***", "lpfrPin ***"})
        EXPECT_NE(printed.find(hidden), std::string::npos) << hidden;
    for (const char16_t* secret : {kGoldenPassword, kGoldenPin})
        EXPECT_EQ(printed.find(sys::toUtf8(secret)), std::string::npos);
    EXPECT_EQ(printed.find(sys::toUtf8(r.pac.get())), std::string::npos);
}

}  // namespace
