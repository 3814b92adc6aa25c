/*
 * Checks putting a number into a name template, where the last run of capital X gives both the
 * place and the width.
 */
#include "foundation/mlib/NumberedName.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/sys/utf.h"

// The number is padded with zeros to the width of the run, and a minus sign takes one of the
// places: -5 in XXX gives -05.
TEST(MakeNumberedName, ReplacesTheLastRunOfX) {
    struct Case { const char16_t* tmpl; int n; const char16_t* want; } cases[] = {
        {u"TrRacXX.dat", 3,    u"TrRac03.dat"},
        {u"XXaXX",       7,    u"XXa07"},      // only the last run
        {u"Roba.dat",    5,    u"Roba.dat"},   // no run: unchanged
        {u"Rxba.dat",    5,    u"Rxba.dat"},   // lower-case x is no run
        {u"XXXX",        2024, u"2024"},
        {u"XXX",         12,   u"012"},
        {u"XXX",         -5,   u"-05"},
        {u"",            1,    u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MLib::MakeNumberedName(c.tmpl, c.n), c.want) << sys::toUtf8(c.tmpl);
}

// Both numbers need three places and the run has two. Cutting digits could name another file, so
// the call throws.
TEST(MakeNumberedName, RefusesANumberWiderThanItsRun) {
    EXPECT_THROW(MLib::MakeNumberedName(u"TrRacXX.dat", 100), std::invalid_argument);
    EXPECT_THROW(MLib::MakeNumberedName(u"XX", -10), std::invalid_argument);
}

TEST(MakeNumberedName, InPlaceFormsAgree) {
    std::u16string name = u"TvcComXX.dat";
    MLib::ApplyNumberedName(name, 9);
    EXPECT_EQ(name, u"TvcCom09.dat");
    std::u16string other;
    EXPECT_EQ(MLib::AssignNumberedName(other, u"XXX", 1), u"001");
    EXPECT_EQ(other, u"001");
}
