/*
 * Fixes what each kind of MVariant gives through each getter, and how OLE dates convert to
 * calendar parts and back. A getter asked for a kind it does not serve returns a neutral value
 * such as 0, -1 or an empty text, while a date that CTime cannot hold throws. The date tests of
 * MVariant build their values with PartsToOleDate, so they depend on the conversion tested last.
 */
#include "foundation/recset/MVariant.h"

#include <gtest/gtest.h>
#include <stdexcept>

#include "foundation/recset/OleDate.h"

namespace {

using MLib::MVariant;

// An OLE date counts days from 30 December 1899 with the time as a fraction: this is 45356 plus
// 14.5 / 24.
const double kMarch5 = MLib::PartsToOleDate({2024, 3, 5, 14, 30, 0});

TEST(MVariant, Accessors) {
    const MVariant empty;
    const MVariant i1 = MVariant::I1(-1);
    const MVariant i2 = MVariant::I2(-7);
    const MVariant r8 = MVariant::R8(1.5);
    const MVariant date = MVariant::Date(kMarch5);
    const MVariant text = MVariant::Text(u"Čaj");
    const MVariant no(false), yes(true);
    int object = 0;
    const MVariant dispatch(static_cast<void*>(&object));

    // I1 is read as an unsigned byte, so -1 gives 255, while I2 keeps its sign.
    EXPECT_EQ(i1.GetInt(), 255);
    EXPECT_EQ(i2.GetInt(), -7);
    // A real is not converted to an integer: the result is 0, not 1.
    EXPECT_EQ(r8.GetInt(), 0);
    EXPECT_EQ(i2.GetDouble(), -7.0);
    EXPECT_EQ(MVariant::R4(0.25f).GetDouble(), 0.25);
    EXPECT_EQ(text.GetDouble(), 0.0);

    // Reals print with a decimal comma and six digits, and a date prints without its time.
    struct Case { const MVariant* v; const char16_t* text; } texts[] = {
        {&i1, u"255"}, {&i2, u"-7"}, {&r8, u"1,500000"}, {&date, u"5.3.2024"},
        {&text, u"Čaj"}, {&no, u"F"}, {&yes, u"T"}, {&empty, u""}, {&dispatch, u""},
    };
    for (const auto& c : texts)
        EXPECT_EQ(c.v->GetText(), c.text);
    // A date out of range still gives a text, with -1 for each part, whereas GetDateTime throws
    // for it.
    EXPECT_EQ(MVariant::Date(1e9).GetText(), u"-1.-1.-1");

    EXPECT_EQ(text.GetWString(), u"Čaj");
    // One byte per character: the first letter is 0xC8 in Windows-1250. The literal is split
    // because the hex escape would otherwise swallow the following a.
    EXPECT_EQ(text.GetString(), "\xC8" "aj");
    EXPECT_EQ(text.GetTextLength(), 3);
    EXPECT_EQ(i2.GetWString(), u"");
    EXPECT_EQ(i2.GetString(), "");
    EXPECT_EQ(i2.GetTextLength(), -1);
    // True is -1, as in VARIANT_BOOL, so callers must not compare with 1.
    EXPECT_EQ(yes.GetBool(), -1);
    EXPECT_EQ(i1.GetBool(), 0);
    EXPECT_EQ(dispatch.GetType(), MLib::VT_DISPATCH);
}

TEST(MVariant, TypeTests) {
    EXPECT_TRUE(MVariant().IsEmpty());
    EXPECT_TRUE(MVariant(true).IsBool());
    EXPECT_TRUE(MVariant::R4(1).IsReal());
    EXPECT_TRUE(MVariant::I1(1).IsInteger());
    EXPECT_FALSE(MVariant::R8(1).IsInteger());
    EXPECT_TRUE(MVariant::Date(1).IsDate());
    EXPECT_TRUE(MVariant::Text(u"").IsString());
}

TEST(MVariant, AReferenceIsReadThroughOnce) {
    const MVariant text = MVariant::Text(u"x");
    const MVariant ref = MVariant::Ref(&text);
    EXPECT_TRUE(ref.IsString());
    EXPECT_EQ(ref.GetWString(), u"x");
    // A null reference counts neither as a string nor as empty, so IsEmpty does not detect it.
    const MVariant null = MVariant::Ref(nullptr);
    EXPECT_FALSE(null.IsString());
    EXPECT_FALSE(null.IsEmpty());
    EXPECT_EQ(null.GetWString(), u"");
    const MVariant twice = MVariant::Ref(&ref);  // one level only
    EXPECT_FALSE(twice.IsString());
}

TEST(MVariant, Dates) {
    const MVariant date = MVariant::Date(kMarch5);
    EXPECT_EQ(date.GetDate().GetTime(), MLib::CTime(2024, 3, 5, 0, 0, 0).GetTime());
    EXPECT_EQ(date.GetDateTime().GetTime(), MLib::CTime(2024, 3, 5, 14, 30, 0).GetTime());
    EXPECT_EQ(MVariant::I4(5).GetDate().GetTime(), 0);
    EXPECT_THROW(MVariant::Date(MLib::PartsToOleDate({1969, 12, 31, 12, 0, 0})).GetDate(), std::out_of_range);
    EXPECT_THROW(MVariant::Date(1e9).GetDateTime(), std::out_of_range);

    EXPECT_FALSE(date.GetOleDate().invalid);
    EXPECT_EQ(date.GetOleDate().value, kMarch5);
    // A real is accepted as a date if it is in range; an integer is refused even for a small
    // value.
    EXPECT_FALSE(MVariant::R8(45000.5).GetOleDate().invalid);
    EXPECT_TRUE(MVariant::R8(1e9).GetOleDate().invalid);
    EXPECT_TRUE(MVariant::I4(1).GetOleDate().invalid);
}

TEST(MVariant, IsBlankBefore) {
    // Blank means empty, an empty text, or zero in a real or a date. Apart from an empty variant,
    // both sides need the same type, and an I4 zero is not blank.
    struct Case { MVariant a, b; bool blank; } cases[] = {
        {MVariant(), MVariant::I4(0), true},
        {MVariant(), MVariant(), false},
        {MVariant::Text(u""), MVariant::Text(u"a"), true},
        {MVariant::Text(u"a"), MVariant::Text(u""), false},
        {MVariant::R8(0), MVariant::R8(2), true},
        {MVariant::R8(0), MVariant::I4(2), false},  // other types
        {MVariant::Date(0), MVariant::Date(1), true},
        {MVariant::I4(0), MVariant::I4(1), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.a.IsBlankBefore(c.b), c.blank) << c.a.GetType() << " " << c.b.GetType();
}

TEST(OleDate, PartsAndDaysBeforeTheEpoch) {
    EXPECT_EQ(MLib::PartsToOleDate({1899, 12, 30, 0, 0, 0}), 0.0);
    // Before the epoch the fraction still counts forward from midnight: -1.25 is day -1, 29
    // December, plus a quarter of a day, 6:00.
    EXPECT_EQ(MLib::PartsToOleDate({1899, 12, 29, 6, 0, 0}), -1.25);
    EXPECT_EQ(MLib::PartsToOleDate({1970, 1, 1, 0, 0, 0}), 25569.0);
    const auto p = MLib::OleDateToParts(-1.25);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->day, 29);
    EXPECT_EQ(p->hour, 6);
    // About 86 microseconds before midnight, so rounding must carry into the day, the month and
    // the year.
    const auto late = MLib::OleDateToParts(2.0 - 1e-9);  // rounds up to midnight
    ASSERT_TRUE(late);
    EXPECT_EQ(late->day, 1);
    EXPECT_EQ(late->month, 1);
    EXPECT_EQ(late->hour, 0);
}

}  // namespace
