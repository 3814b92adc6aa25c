// A link start that finds a register table whose record file reads but
// whose index is damaged: the table is made again from the accounting and
// the link goes on; "Kopiranje robe" makes it again as well.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "accounting_db/CKomitent.h"
#include "register_app/files/CTrobKup.h"
#include "register_app/files/CTrobRb.h"
#include "tests/register_app/link/PostingWorld.h"

namespace {

using namespace link_test;
using testing_support::fileBytes;

constexpr char16_t kLocalMode[] =
    u"Replikacija nije inicijalizovana jer Vesbo baza podataka nije dostupna. Pokrenut je lokalni režim rada.";

class DamagedRegisterIndexTest : public LinkTest {
protected:
    DamagedRegisterIndexTest() : goodsAt(DataLocation::FromFolder(year.YearFolder(), company, premises)) {
        goodsAt.CreateFolder();
        testing_support::AddTaxRate(goodsAt, {1, 20, 0, "PDV"});
        CRobaSet goods(goodsAt);
        for (int i = 1; i <= 6; ++i)
            testing_support::AddArticle(goods,
                                        {.code = ("A" + std::to_string(i)).c_str(), .tax = 1, .price = 10.0 + i});
    }

    std::string LookUps() {
        CTrobRb t(year.DataFolder());
        std::string out;
        for (const char16_t* code : {u"A1", u"A2", u"A3", u"A4", u"A5", u"A6"})
            out += t.FindByCode(code) ? sys::toUtf8(t.Rec().GetCode()) + " " : "- ";
        return out;
    }

    DataLocation goodsAt;
};

TEST_F(DamagedRegisterIndexTest, AStartRebuildsGoodsWhoseIndexIsDamaged) {
    ASSERT_TRUE(link->Start());
    ASSERT_EQ(link->connected, 1);
    const std::string look = LookUps();
    ASSERT_EQ(look, "A1 A2 A3 A4 A5 A6 ");
    const FolderSnapshot copied(year.dir.path());
    for (const char* index : {"TrRbEan.idx", "TrRbRx.idx"}) {
        const std::string bytes = fileBytes(DataPath() / index);
        struct Case { const char* what; std::string bytes; } cases[] = {
            {"emptied", ""},
            {"cut short", bytes.substr(0, bytes.size() / 2)},
            {"header zeroed", std::string(std::min<size_t>(bytes.size(), 64), '\0') +
                                  bytes.substr(std::min<size_t>(bytes.size(), 64))},
            {"all 0xFF", std::string(bytes.size(), '\xFF')},
            {"three bytes", "abc"},
        };
        for (const Case& c : cases) {
            copied.Restore();
            testing_support::writeFileBytes(DataPath() / index, c.bytes);
            const std::string at = std::string(index) + " " + c.what;
            host.messages.clear();
            link->connected = 0;
            link->enabled = 0;
            EXPECT_TRUE(link->Start()) << at;
            for (const Message& m : host.messages)
                EXPECT_EQ(m.text.find(kLocalMode), std::u16string::npos) << at << ": " << sys::toUtf8(m.text);
            EXPECT_EQ(link->connected, 1) << at;
            std::string now;
            EXPECT_NO_THROW(now = LookUps()) << at;
            EXPECT_EQ(now, look) << at;
            std::string check = "threw";
            try {
                check = CTrobRb(year.DataFolder()).CheckIndexes();
            } catch (...) {
            }
            EXPECT_EQ(check, "") << at;
            // "Kopiranje robe" from the menu mends it as well.
            copied.Restore();
            testing_support::writeFileBytes(DataPath() / index, c.bytes);
            EXPECT_TRUE(link->CopyGoodsFull()) << at << ": the menu's copy";
            now.clear();
            EXPECT_NO_THROW(now = LookUps()) << at << ": after the menu's copy";
            EXPECT_EQ(now, look) << at << ": after the menu's copy";
        }
    }
}

// The customers the same: an index whose header cannot be read.
TEST_F(DamagedRegisterIndexTest, AStartRebuildsCustomersWhoseIndexIsDamaged) {
    const DataLocation partnersAt = testing_support::PartnerLocation(year, company);
    for (int i = 1; i <= 6; ++i)
        testing_support::AddPartner(partnersAt, {.name = "Kupac",
                                                 .code = ("K" + std::to_string(i)).c_str(),
                                                 .flags = 0x08,
                                                 .limit = 100.0 * i});
    const auto lookUps = [this] {
        CTrobKup t(year.DataFolder());
        std::string out;
        for (const char16_t* id : {u"K1", u"K2", u"K3", u"K4", u"K5", u"K6"})
            out += t.FindById(id) ? sys::toUtf8(t.Rec().GetCode()) + " " : "- ";
        return out;
    };
    ASSERT_TRUE(link->Start());
    const std::string look = lookUps();
    ASSERT_EQ(look.find('-'), std::string::npos) << look;
    const FolderSnapshot copied(year.dir.path());
    for (const char* index : {"TrKupId.idx", "TrKupRt.idx"}) {
        copied.Restore();
        std::string bytes = fileBytes(DataPath() / index);
        std::fill(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 64), '\0');
        testing_support::writeFileBytes(DataPath() / index, bytes);
        host.messages.clear();
        EXPECT_TRUE(link->Start()) << index;
        EXPECT_EQ(link->connected, 1) << index;
        std::string now;
        EXPECT_NO_THROW(now = lookUps()) << index;
        EXPECT_EQ(now, look) << index;
    }
}

}  // namespace
