/*
 * Checks the conversion between a packed record and a map of named variants, together with the
 * column lookup, the field type table and the map's cursor. A column list gives each field's name,
 * type and size, and both directions walk the record by it, so FAKE and kColumns must describe the
 * same bytes in the same order. Most tests fill one side, convert, and inspect the other.
 */
#include "foundation/recset/FieldValues.h"

#include <cstring>
#include <gtest/gtest.h>

#include "foundation/mlib/CTime.h"
#include "tests/support/ByValue.h"
#include "tests/support/ScopedTimeZone.h"

namespace {

#pragma pack(push, 1)
// Packing is needed because the columns carry sizes but no offsets. With normal alignment price
// would move from +10 to +16 and no longer follow directly after name.
struct FAKE {
    int16_t count;   // +0
    char name[8];    // +2
    double price;    // +10
    int32_t when;    // +18 DTime
};
#pragma pack(pop)
static_assert(sizeof(FAKE) == 22);

// The sizes add up to 2 + 8 + 8 + 4 = 22, the size of FAKE. A field added to one needs its
// counterpart in the other.
const std::vector<RecSetColumn> kColumns = {
    {u"Kol", 1, 2, u"Količina"},
    {u"Naziv", 3, 8, u"Naziv"},
    {u"Cena", 27, 8, u"Cena"},
    {u"Datum", 4, 4, u"Datum"},
};
// The set points at kColumns and returns pointers into it, so the list has to outlive the set.
const ColumnSet kSet(1, &kColumns);

TEST(FieldTypeTable, HoldsTheCodesWithTheirKindsAndCaptions) {
    ASSERT_EQ(FieldTypeTable.size(), 66u);
    for (size_t i = 0; i < FieldTypeTable.size(); ++i)
        EXPECT_EQ(FieldTypeTable[i].code, int(i));
    EXPECT_EQ(GetFieldTypeInfo(5).kind, 4);  // "Vreme" is stored as a date
    EXPECT_EQ(GetFieldTypeInfo(42).kind, 42);
    EXPECT_EQ(GetFieldTypeInfo(14).defaultSize, 9);
    EXPECT_EQ(std::u16string(GetFieldTypeInfo(21).caption), u"Kalsifikator robe");
    EXPECT_EQ(std::u16string(GetFieldTypeInfo(54).caption), u"Minimalna (kritična) zaliha robe");
    EXPECT_EQ(std::u16string(GetFieldTypeInfo(17).caption), u"Grupa komitenta.");
    // Codes outside 0 to 65 fall back to entry 0 instead of reading beyond the table.
    EXPECT_EQ(GetFieldTypeInfo(66).code, 0);
    EXPECT_EQ(GetFieldTypeInfo(-1).code, 0);
}

TEST(ColumnSet, FindsColumnsByExactName) {
    EXPECT_EQ(kSet.GetKind(), 1);
    // Has to precede the lookups, because the shared set remembers the column found last.
    // FindColumn itself only answers 1 or 0, not a position.
    EXPECT_EQ(kSet.GetFoundColumn(), nullptr);
    EXPECT_EQ(kSet.FindColumn(u"Cena"), 1);
    EXPECT_EQ(kSet.GetFoundColumn(), &kColumns[2]);
    EXPECT_EQ(kSet.GetStorageKind(u"Naziv"), 3);
    EXPECT_EQ(kSet.FindColumn(u"cena"), 0);
    EXPECT_EQ(kSet.GetStorageKind(u"Nema"), 0);
}

TEST(VariantMaps, AMissingColumnKeepsItsFieldAndLaterFieldsStillFill) {
    FAKE rec{7, "staro", 1.0, 0};
    VariantMap map;
    map[u"Kol"] = MLib::MVariant::I2(-3);
    map[u"Cena"] = MLib::MVariant::R8(12.5);
    map[u"Drugo"] = MLib::MVariant::I4(1);
    // "Naziv" is not in the map, yet its eight bytes must be stepped over for "Cena" to land at
    // +10. "Drugo" matches no column and is ignored.
    FromVariantMap(kSet, &rec, map);
    // EXPECT_EQ takes its arguments by reference, which a packed field does not allow, hence the
    // copy.
    EXPECT_EQ(ByValue(rec.count), -3);
    EXPECT_STREQ(rec.name, "staro");
    EXPECT_EQ(ByValue(rec.price), 12.5);
    EXPECT_EQ(ByValue(rec.when), 0);
}

TEST(VariantMaps, TextsRoundTripInCodePage1250AndAreCutToTheirField) {
    FAKE rec{};
    VariantMap map;
    map[u"Naziv"] = MLib::MVariant::Text(u"Čačak");
    FromVariantMap(kSet, &rec, map);
    // The literal is split because a hex escape takes in every hex digit that follows, and the
    // letter 'a' is one.
    EXPECT_STREQ(rec.name, "\xC8" "a\xE8" "ak");
    map.Clear();
    ToVariantMap(kSet, &rec, map);
    ASSERT_EQ(map.Find(u"Naziv"), 1);
    EXPECT_EQ(map.Value().GetWString(), u"Čačak");

    // The filler shows which bytes get written: seven characters and a terminator fill the field,
    // and byte 10, the first of price, stays 'x'.
    std::memset(&rec, 'x', sizeof rec);
    map.Clear();
    map[u"Naziv"] = MLib::MVariant::Text(u"Predugačak naziv");
    FromVariantMap(kSet, &rec, map);
    EXPECT_EQ(std::string(rec.name, 8), std::string("Preduga\0", 8));
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&rec)[10], 'x');
}

TEST(VariantMaps, ToVariantMapTypesEachFieldAndKeepsOtherEntries) {
    FAKE rec{-2, "abc", 3.25, 0};
    VariantMap map;
    map[u"Ostalo"] = MLib::MVariant::I4(5);
    ToVariantMap(kSet, &rec, map);
    EXPECT_EQ(map.Size(), 5u);
    map.Find(u"Kol");
    EXPECT_EQ(map.Value().GetType(), MLib::VT_I2);
    EXPECT_EQ(map.Value().GetInt(), -2);
    map.Find(u"Cena");
    EXPECT_EQ(map.Value().GetType(), MLib::VT_R8);
    map.Find(u"Datum");
    EXPECT_EQ(map.Value().GetType(), MLib::VT_DATE);
    EXPECT_EQ(map.Value().GetText(), u"1.1.1970");
    map.Find(u"Ostalo");
    EXPECT_EQ(map.Value().GetInt(), 5);
}

TEST(VariantMaps, DatesTravelThroughLocalTime) {
    ScopedTimeZone belgrade;
    FAKE rec{};
    rec.when = 0;  // 1.1.1970 01:00 in Belgrade
    VariantMap map;
    ToVariantMap(kSet, &rec, map);
    map.Find(u"Datum");
    const MLib::MVariant date = map.Value();
    // Day 25569 is 1.1.1970 counted from 30.12.1899, and Belgrade's one hour ahead of UTC adds
    // 1/24.
    EXPECT_DOUBLE_EQ(date.GetOleDate().value, 25569.0 + 1.0 / 24);
    EXPECT_EQ(date.GetDateTime().GetTime(), 0);

    // Written back as a date: the day's local midnight, before 1970 here.
    map[u"Datum"] = MLib::MVariant::Date(25569.0 + 1.0 / 24);
    // That midnight is 3600 seconds before the epoch, and the conversion throws rather than store
    // a negative time.
    EXPECT_THROW(FromVariantMap(kSet, &rec, map), std::out_of_range);
    const MLib::CTime march(2024, 3, 5, 14, 30, 0);
    rec.when = static_cast<int32_t>(march.GetTime());
    ToVariantMap(kSet, &rec, map);
    FromVariantMap(kSet, &rec, map);
    EXPECT_EQ(ByValue(rec.when), MLib::CTime(2024, 3, 5, 0, 0, 0).GetTime());
}

TEST(CursorMap, OrdersByCodeUnitsAndCopiesWithoutTheCursor) {
    VariantMap map;
    map[u"ab"] = MLib::MVariant::I4(2);
    map[u"a"] = MLib::MVariant::I4(1);
    map[u"B"] = MLib::MVariant::I4(3);
    std::vector<std::u16string> keys;
    for (const auto& [k, v] : map.Entries())
        keys.push_back(k);
    // Capital B (0x42) sorts before a (0x61), as no alphabet or case rule is applied.
    EXPECT_EQ(keys, (std::vector<std::u16string>{u"B", u"a", u"ab"}));
    EXPECT_EQ(map.Find(u"ab"), 1);
    const VariantMap copy = map;
    EXPECT_TRUE(copy.AtEnd());
    EXPECT_EQ(map.Value().GetInt(), 2);
    // A failed search also takes the cursor off the entry found before, so Value throws instead of
    // returning the old one.
    EXPECT_EQ(map.Find(u"x"), 0);
    EXPECT_THROW(map.Value(), std::out_of_range);

    IntVariantMap numbers;
    numbers[-1] = MLib::MVariant::Text(u"m");
    EXPECT_EQ(numbers.Find(-1), 1);
    EXPECT_EQ(numbers.Value().GetWString(), u"m");
}

}  // namespace
