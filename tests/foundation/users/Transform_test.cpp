/*
 * Checks how a password text becomes the bytes stored in a record, how stored bytes are compared
 * with typed ones, and how a text field of 21 bytes is scrambled. Expected works the transform out
 * again from its formula, so the results are not measured against the function under test. The
 * master password is kept as the same transform, written as hex in a setting, and its test
 * installs a reader for each case.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/users/MasterPassword.h"
#include "foundation/users/UserRecord.h"
#include "platform/sys/utf.h"
#include "tests/support/Hex.h"

using namespace users;

namespace {

// Adds each byte, as a signed value, to the one after it, with 0 after the last. For "a" that is
// (97 + 0) * 31 = 3007, remainder 69 by 113, plus 137: 206. In C++ the remainder of a negative sum
// is negative too.
std::string Expected(std::string_view cp1250) {
    std::string out;
    for (size_t i = 0; i < cp1250.size(); ++i) {
        const int a = static_cast<int8_t>(cp1250[i]);
        const int b = i + 1 < cp1250.size() ? static_cast<int8_t>(cp1250[i + 1]) : 0;
        out.push_back(static_cast<char>(((a + b) * kTransformMultiplier) % kTransformModulus + kTransformAddend));
    }
    return out;
}

TEST(UserPasswordTransform, FollowsTheStoredFormula) {
    struct Case { const char16_t* text; std::string cp1250; const char* why; } cases[] = {
        {u"", "", "empty text: empty transform"},
        {u"a", "a", "one letter pairs with the terminator"},
        {u"Šč", "\x8A\xE8", "bytes >= 0x80 give a negative remainder"},
        {u"abcdefghijklmn", "abcdefghijklmn", "14 letters"},
        {u"a?b", "a?b", "a typed '?' is a '?'"},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> t = UserPasswordTransform(c.text);
        ASSERT_TRUE(t) << c.why;
        EXPECT_EQ(*t, Expected(c.cp1250)) << c.why;
        EXPECT_EQ(t->size(), c.cp1250.size()) << c.why;
    }
    EXPECT_FALSE(UserPasswordTransform(u"a\u0416b")) << "a character outside cp1250 has no byte, not '?'";
    // A negative remainder: 0x8A + 0xE8 = -118 - 24 = -142; -142 * 31 % 113 = -108.
    EXPECT_EQ(static_cast<uint8_t>(UserPasswordTransform(u"Šč")->at(0)), 137 - 108);
}

// A zero byte would end the stored text early. The remainder lies between -112 and 112, so with
// 137 added the result stays within 25 to 249; the loops confirm it for all 65536 pairs.
TEST(UserPasswordTransform, NoBytePairGivesAZero) {
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            const int v = ((int(int8_t(a)) + int(int8_t(b))) * kTransformMultiplier) % kTransformModulus + kTransformAddend;
            ASSERT_NE(v & 0xFF, 0) << a << "," << b;
        }
}

TEST(UserPasswordTransform, BufferFormIsTerminatedAndBounded) {
    char field[15];
    std::memset(field, 'x', sizeof field);
    EXPECT_TRUE(UserPasswordTransform(u"abcdefghijklmnopq", field, sizeof field));
    EXPECT_EQ(field[14], 0);
    // The text is transformed whole and cut afterwards: byte 13 pairs n with o and gives (110 +
    // 111) * 31 % 113 + 137 = 208. Cut to 14 letters first, the n would stand alone and give 157.
    EXPECT_EQ(std::string(field), UserPasswordTransform(u"abcdefghijklmnopq")->substr(0, 14));
}

TEST(PasswordCheck, FollowsTheCollationNotTheBytes) {
    // 'A' and 'a' weigh the same in the collation: two transforms that differ
    // only there compare equal.
    char field[15] = "xAy";
    EXPECT_TRUE(PasswordFieldMatches(field, "xay"));
    EXPECT_FALSE(PasswordFieldMatches(field, "xby"));
    EXPECT_FALSE(PasswordFieldMatches(field, "xa"));
    // What follows the terminator does not count: this field is empty in spite of the 'z'.
    char empty[15] = {0, 'z'};
    EXPECT_TRUE(PasswordFieldMatches(empty, ""));
    // A field with no terminator stays within its 15 bytes.
    char full[15];
    std::memset(full, 'q', sizeof full);
    EXPECT_TRUE(PasswordFieldMatches(full, std::string(15, 'q')));
}

TEST(Scramble, TouchesBytes0To19Only) {
    char f[21];
    for (int i = 0; i < 21; ++i) f[i] = static_cast<char>(i * 13);
    char g[21];
    std::memcpy(g, f, sizeof f);
    ScrambleField(g);
    // The subtraction may leave the range of a byte, as byte 0 holds 0, so both sides are compared
    // modulo 256.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(uint8_t(g[i]), uint8_t(f[i] - kScrambleOffset)) << i;
    EXPECT_EQ(g[20], f[20]);
    UnscrambleField(g);
    EXPECT_EQ(0, std::memcmp(f, g, sizeof f));
}

TEST(AdminMasterPassword, ComesFromTheSettingAsHex) {
    {
        ScopedSettingReader none([](const std::u16string&) { return std::nullopt; });
        EXPECT_EQ(AdminMasterPassword(), "") << "no setting, no master password";
    }
    {
        ScopedSettingReader noReader{SettingReader{}};
        EXPECT_EQ(AdminMasterPassword(), "") << "nothing installed, no master password";
    }
    const std::string own = *UserPasswordTransform(u"Test1234");
    const std::u16string hex = sys::fromUtf8(testing_support::toHex(own));  // lower case is read too
    struct Case { std::optional<std::u16string> value; std::string want; const char* why; } cases[] = {
        {hex, own, "the stored transform"},
        {u"", "", "empty turns it off"},
        {u"ABC", "", "odd length is off"},
        {u"41zz", "", "not hex is off"},
        {u"4100", "", "a zero byte is off"},
    };
    for (const auto& c : cases) {
        ScopedSettingReader r([&](const std::u16string& name) {
            EXPECT_EQ(name, u"AdminMasterPassword");
            return c.value;
        });
        EXPECT_EQ(AdminMasterPassword(), c.want) << c.why;
        // With the master password off, even the right transform must be turned down.
        EXPECT_EQ(IsAdminMasterPassword(own), !c.want.empty()) << c.why;
    }
    // When it is off, AdminMasterPassword gives an empty text. A bare comparison would let empty
    // input match that, so being off has to be decided first.
    ScopedSettingReader off([](const std::u16string&) { return std::u16string(); });
    EXPECT_FALSE(IsAdminMasterPassword(""));
}

}  // namespace
