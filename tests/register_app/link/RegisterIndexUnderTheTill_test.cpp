// A link start against register tables the till already holds open: the
// till's look-ups, fresh look-ups and the stored bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "accounting_db/CKomitent.h"
#include "register_app/files/CTrobKup.h"
#include "register_app/files/CTrobRb.h"
#include "tests/register_app/link/PostingWorld.h"

namespace {

using namespace link_test;
using testing_support::fileBytes;

class RegisterIndexUnderTheTillTest : public LinkTest {
protected:
    RegisterIndexUnderTheTillTest() : goodsAt(DataLocation::FromFolder(year.YearFolder(), company, premises)) {
        goodsAt.CreateFolder();
        testing_support::AddTaxRate(goodsAt, {1, 20, 0, "PDV"});
        CRobaSet goods(goodsAt);
        for (int i = 1; i <= 6; ++i)
            testing_support::AddArticle(goods, {.code = ("A" + std::to_string(i)).c_str(), .tax = 1, .price = 10.0 + i});
        const DataLocation partnersAt = testing_support::PartnerLocation(year, company);
        for (int i = 1; i <= 6; ++i) {
            const std::string id = "10:10000000" + std::to_string(i);
            testing_support::AddPartner(partnersAt, {.name = "Kupac",
                                                     .code = ("K" + std::to_string(i)).c_str(),
                                                     .id = id.c_str(),
                                                     .flags = 0x08,
                                                     .limit = 100.0 * i});
        }
    }

    static std::string Answers(CTrobRb& goods, CTrobKup& customers) {
        std::string out;
        for (const char16_t* code : {u"A1", u"A4", u"A6", u"A7"})
            out += goods.FindByCode(code) ? sys::toUtf8(goods.Rec().GetCode()) + " " : "- ";
        for (int n : {1, 5})
            out += goods.FindByAccountingNo(n) ? sys::toUtf8(goods.Rec().GetCode()) + " " : "- ";
        for (const char16_t* id : {u"K1", u"K6", u"10:100000002", u"K9"})
            out += customers.FindById(id) ? sys::toUtf8(customers.Rec().GetCode()) + " " : "- ";
        for (int n : {2, 6})
            out += customers.FindByAccountingNo(n) ? sys::toUtf8(customers.Rec().GetCode()) + " " : "- ";
        return out;
    }
    std::string FreshAnswers() {
        CTrobRb goods(year.DataFolder());
        CTrobKup customers(year.DataFolder());
        return Answers(goods, customers);
    }
    // Page size and header size of the index as stored, or what is there.
    std::string StoredLayout(const char* index) {
        const std::filesystem::path p = DataPath() / index;
        if (!std::filesystem::exists(p))
            return "missing";
        const std::string bytes = fileBytes(p);
        return bytes.size() < 16 ? "short" : bytes.substr(4, 8);
    }
    void Restart() {
        host.messages.clear();
        link->connected = 0;
        link->enabled = 0;
    }

    DataLocation goodsAt;
};

struct Index {
    const char* name;
    int pageSize;
};
constexpr Index kIndexes[] = {{"TrRbEan.idx", 1020}, {"TrRbRx.idx", 1016}, {"TrKupId.idx", 1020}, {"TrKupRt.idx", 1016}};

// The till opened its tables while they were sound (the document holds them
// for the whole run); the index is then damaged on the disk, and the link is
// started again (the settings dialog closed). The start's open goes through
// the till's open file, whose layout was read while it was sound: it must
// still find the damage, leave an index of its own layout on the disk, and
// the till's tables and fresh ones must answer as before.
TEST_F(RegisterIndexUnderTheTillTest, AStartRemakesAnIndexDamagedUnderTheTillsOpenTable) {
    ASSERT_TRUE(link->Start());
    const std::string before = FreshAnswers();
    ASSERT_EQ(before, "A1 A4 A6 - A1 A5 K1 K6 K2 - K2 K6 ");
    const FolderSnapshot copied(year.dir.path());
    struct Damage {
        const char* what;
        std::function<void(const std::filesystem::path&)> apply;
    } damages[] = {
        {"prefix all 0xFF", [](const std::filesystem::path& p) {
             std::string b = fileBytes(p);
             std::fill(b.begin(), b.begin() + 16, '\xFF');
             testing_support::writeFileBytes(p, b);
         }},
        {"header zeroed", [](const std::filesystem::path& p) {
             std::string b = fileBytes(p);
             std::fill(b.begin(), b.begin() + 16, '\0');
             testing_support::writeFileBytes(p, b);
         }},
        {"truncated to 0", [](const std::filesystem::path& p) { std::filesystem::resize_file(p, 0); }},
    };
    for (const Index& index : kIndexes) {
        for (const Damage& d : damages) {
            const std::string at = std::string(index.name) + " " + d.what;
            copied.Restore();
            std::string now;
            {
                CTrobRb tillGoods(year.DataFolder());
                CTrobKup tillCustomers(year.DataFolder());
                ASSERT_EQ(Answers(tillGoods, tillCustomers), before) << at;
                d.apply(DataPath() / index.name);
                Restart();
                EXPECT_TRUE(link->Start()) << at;
                EXPECT_EQ(link->connected, 1) << at;
                for (const Message& m : host.messages)
                    EXPECT_TRUE(m.silent) << at << ": " << sys::toUtf8(m.text);
                try {
                    now = Answers(tillGoods, tillCustomers);
                } catch (const std::exception& e) {
                    now = std::string("threw ") + e.what();
                }
                EXPECT_EQ(now, before) << at << ": the till's open tables";
                EXPECT_EQ(StoredLayout(index.name), testing_support::le32({index.pageSize, 4}))
                    << at << ": the index on the disk while the till holds it";
            }
            // The till's tables closed: what the next program run opens.
            EXPECT_EQ(StoredLayout(index.name), testing_support::le32({index.pageSize, 4})) << at << ": on the disk";
            try {
                now = FreshAnswers();
            } catch (const std::exception& e) {
                now = std::string("threw ") + e.what();
            }
            EXPECT_EQ(now, before) << at << ": fresh tables after the till let go";
        }
    }
}

// "Kopiranje robe" and "Kopiranje kupaca" from the menu, with the till
// holding the tables open as it always does, against an index whose prefix
// went wrong meanwhile: the copy must make the table whole again.
TEST_F(RegisterIndexUnderTheTillTest, TheMenusCopyRemakesAnIndexDamagedUnderTheTillsOpenTable) {
    ASSERT_TRUE(link->Start());
    const std::string before = FreshAnswers();
    const FolderSnapshot copied(year.dir.path());
    struct Case {
        const Index& index;
        std::function<bool()> copy;
    } cases[] = {
        {kIndexes[0], [this] { return link->CopyGoodsFull(); }},
        {kIndexes[3], [this] { return link->CopyCustomersFull(); }},
    };
    for (const Case& c : cases) {
        const std::string at = c.index.name;
        copied.Restore();
        CTrobRb tillGoods(year.DataFolder());
        CTrobKup tillCustomers(year.DataFolder());
        ASSERT_EQ(Answers(tillGoods, tillCustomers), before) << at;
        std::string bytes = fileBytes(DataPath() / c.index.name);
        std::fill(bytes.begin(), bytes.begin() + 16, '\xFF');
        testing_support::writeFileBytes(DataPath() / c.index.name, bytes);
        EXPECT_TRUE(c.copy()) << at;
        std::string now;
        try {
            now = Answers(tillGoods, tillCustomers);
        } catch (const std::exception& e) {
            now = std::string("threw ") + e.what();
        }
        EXPECT_EQ(now, before) << at << ": the till's open tables";
        EXPECT_EQ(StoredLayout(c.index.name), testing_support::le32({c.index.pageSize, 4})) << at << ": on the disk";
    }
}

}  // namespace
