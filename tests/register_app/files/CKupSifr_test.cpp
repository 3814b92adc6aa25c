/*
 * Checks the loading and searching of two semicolon-separated code tables, one for buyer
 * identifications and one for optional buyer data. The constructor reads both, the identification
 * table first, and a table that fails stops the load, so each test writes its files before making
 * the object. The bool passed to the lookups picks the table: true for SifIdKupca.dat, false for
 * SifOptKup.dat.
 */
#include "register_app/files/CKupSifr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/register_app/files/CsvFixture.h"

namespace {

using namespace csv_test;

// Joins each entry as code=text, so one comparison covers codes, texts and file order together.
std::vector<std::u16string> Codes(const std::vector<CKupSifr::Entry>& entries) {
    std::vector<std::u16string> out;
    for (const auto& e : entries)
        out.push_back(e.code + u"=" + e.text);
    return out;
}

// Starts with a UTF-8 byte order mark and a heading row, neither of which may turn up as an entry.
// Code 10 appears twice to show that duplicates are kept.
const char* const kIdKinds = "\xEF\xBB\xBF" "Šifra;Opis\n10;JMBG\n11;Pasoš\n20;PIB\n10;Ponovljena\n";
const char* const kOptionalKinds = "\xEF\xBB\xBF" "Šifra;Opis\n10;Broj ugovora\nabc;Tekst umesto broja\n";

TEST(CKupSifr, LoadsBothTablesInFileOrder) {
    CsvFixture f;
    f.Write("SifIdKupca.dat", kIdKinds);
    f.Write("SifOptKup.dat", kOptionalKinds);
    CKupSifr kinds(f.dir.folder(), f.messages);
    ASSERT_TRUE(kinds.IsLoaded());
    EXPECT_EQ(Codes(kinds.GetEntries(true)),
              (std::vector<std::u16string>{u"10=JMBG", u"11=Pasoš", u"20=PIB", u"10=Ponovljena"}));
    // A code cell holding text gives "0".
    EXPECT_EQ(Codes(kinds.GetEntries(false)), (std::vector<std::u16string>{u"10=Broj ugovora", u"0=Tekst umesto broja"}));
    EXPECT_TRUE(f.Shown().empty());

    EXPECT_EQ(kinds.FindCode(u"10", true), 0);  // the first of two
    EXPECT_EQ(kinds.FindCode(u"20", true), 2);
    EXPECT_EQ(kinds.FindCode(u"30", true), -1);
    EXPECT_EQ(kinds.FindCode(u"1", true), -1);  // the whole code
    // Code 11 exists in the identification table only, so a search that mixed the two tables would
    // find it here.
    EXPECT_EQ(kinds.FindCode(u"11", false), -1);
    EXPECT_EQ(kinds.FindCode(u"0", false), 1);
}

TEST(CKupSifr, EveryBuyerIdIsAccepted) {
    CsvFixture f;
    f.Write("SifIdKupca.dat", kIdKinds);
    f.Write("SifOptKup.dat", kOptionalKinds);
    CKupSifr kinds(f.dir.folder(), f.messages);
    // The rows include an empty id and a kind found in neither table, and both are accepted.
    struct Case { const char16_t* kind; const char16_t* id; bool idKinds; } cases[] = {
        {u"11", u"", true}, {u"11", u"bilo šta", true}, {u"10", u"123", true}, {u"99", u"x", false},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(kinds.CheckBuyerId(c.kind, c.id, c.idKinds));
}

// With one line and no heading, that line must count as data and not be skipped.
TEST(CKupSifr, ASingleLineIsOneEntry) {
    CsvFixture f;
    f.Write("SifIdKupca.dat", "10;JMBG\n");
    f.Write("SifOptKup.dat", "10;Broj ugovora\n");
    CKupSifr kinds(f.dir.folder(), f.messages);
    ASSERT_TRUE(kinds.IsLoaded());
    EXPECT_EQ(Codes(kinds.GetEntries(true)), std::vector<std::u16string>{u"10=JMBG"});
}

TEST(CKupSifr, ATableThatFailsStopsTheLoad) {
    // A table needs exactly two columns. A wrong number of columns gives one message, a missing
    // file gives two: not found, then no data.
    struct Case {
        const char* what;
        const char* idKinds;        // null: no file
        const char* optionalKinds;  // null: no file
        std::vector<std::u16string> shown;  // %d: the data folder with '/'
    } cases[] = {
        {"one column", "10\n11\n", kOptionalKinds, {u"Fajl SifIdKupca.dat ne sadrži podatke"}},
        {"three columns", kIdKinds, "1;a;b\n2;c;d\n", {u"Fajl SifOptKup.dat ne sadrži podatke"}},
        {"second missing", kIdKinds, nullptr,
         {u"Fajl %dSifOptKup.dat nije pronađen", u"Fajl %dSifOptKup.dat ne sadrži podatke"}},
        {"first missing: the second is not read", nullptr, "1;a;b\n",
         {u"Fajl %dSifIdKupca.dat nije pronađen", u"Fajl %dSifIdKupca.dat ne sadrži podatke"}},
    };
    for (const auto& c : cases) {
        CsvFixture f;
        if (c.idKinds)
            f.Write("SifIdKupca.dat", c.idKinds);
        if (c.optionalKinds)
            f.Write("SifOptKup.dat", c.optionalKinds);
        CKupSifr kinds(f.dir.folder(), f.messages);
        EXPECT_FALSE(kinds.IsLoaded()) << c.what;
        std::vector<std::u16string> want;
        // Taken by value because the folder is put in place of %d in the copy.
        for (std::u16string text : c.shown) {
            if (const size_t at = text.find(u"%d"); at != std::u16string::npos)
                text.replace(at, 2, f.dir.file(""));
            want.push_back(Error(text));
        }
        // The whole list is compared. In the last row the second file has three columns, so
        // reading it would add a third message.
        EXPECT_EQ(f.Shown(), want) << c.what;
    }
}

}  // namespace
