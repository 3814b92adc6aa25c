// The register's goods and customer tables against a full copy from the
// accounting cut short by a killed process, and a link start that finds a
// table it cannot read: the till finds what one whole table holds, and the
// link goes on connected.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "accounting_db/CKomitent.h"
#include "foundation/mlib/LockSet.h"
#include "foundation/recset/CLog.h"
#include "register_app/files/CTrobKup.h"
#include "register_app/files/CTrobRb.h"
#include "tests/register_app/link/PostingWorld.h"
#include "tests/support/DyingFileIo.h"

namespace {

using namespace link_test;
using testing_support::fileBytes;

constexpr char16_t kLocalMode[] =
    u"Replikacija nije inicijalizovana jer Vesbo baza podataka nije dostupna. Pokrenut je lokalni režim rada.";

// One register table and the accounting records it copies.
struct Table {
    const char* what;
    const char* file;
    std::function<void()> fill;    // six records on the accounting side
    std::function<void()> change;  // one rewritten, one under a new key
    std::function<bool()> copyFull;
    // Every key looked up as the till does, outside any update.
    std::function<std::string()> lookUps;
    std::function<std::string()> checkIndexes;
};

class RegisterCopyCrashTest : public LinkTest {
protected:
    RegisterCopyCrashTest() : goodsAt(DataLocation::FromFolder(year.YearFolder(), company, premises)) {
        goodsAt.CreateFolder();
        testing_support::AddTaxRate(goodsAt, {1, 20, 0, "PDV"});
    }

    std::vector<Table> Tables() {
        const std::u16string data = year.DataFolder();
        const DataLocation partnersAt = testing_support::PartnerLocation(year, company);
        return {
            {"goods", "TrRb.dat",
             [this] {
                 CRobaSet goods(goodsAt);
                 for (int i = 1; i <= 6; ++i)
                     testing_support::AddArticle(
                         goods, {.code = ("A" + std::to_string(i)).c_str(), .tax = 1, .price = 10.0 + i});
             },
             [this] {
                 CRobaSet goods(goodsAt);
                 goods.GoToPremisesRecord(2);
                 goods.Record().o.price = 99;
                 goods.Write();
                 goods.GoToPremisesRecord(4);
                 goods.Record().m.code = "B4";
                 goods.Write();
             },
             [this] { return link->CopyGoodsFull(); },
             [data] {
                 CTrobRb t(data);
                 std::string out;
                 for (const char16_t* code : {u"A1", u"A2", u"A3", u"A4", u"A5", u"A6", u"B4"})
                     out += t.FindByCode(code) ? sys::toUtf8(t.Rec().GetCode()) + "=" +
                                                     std::to_string(t.Rec().GetPrice()) + " "
                                               : "- ";
                 return out;
             },
             [data] { return CTrobRb(data).CheckIndexes(); }},
            {"customers", "TrKup.dat",
             [partnersAt] {
                 for (int i = 1; i <= 6; ++i)
                     testing_support::AddPartner(partnersAt, {.name = "Kupac",
                                                              .code = ("K" + std::to_string(i)).c_str(),
                                                              .flags = 0x08,
                                                              .limit = 100.0 * i});
             },
             [partnersAt] {
                 CKomitent k(partnersAt);
                 k.GoToCompanyRecord(2);
                 k.Record().company.limit = 999;
                 k.Write();
                 k.GoToCompanyRecord(4);
                 k.Record().company.code = "N4";
                 k.Write();
             },
             [this] { return link->CopyCustomersFull(); },
             [data] {
                 CTrobKup t(data);
                 std::string out;
                 for (const char16_t* id : {u"K1", u"K2", u"K3", u"K4", u"K5", u"K6", u"N4"})
                     out += t.FindById(id) ? sys::toUtf8(t.Rec().GetCode()) + "=" +
                                                 std::to_string(t.Rec().GetCardLimit()) + " "
                                           : "- ";
                 return out;
             },
             [data] { return CTrobKup(data).CheckIndexes(); }},
        };
    }

    // What the next process meets first: its files locked for an update,
    // which completes or takes back what a killed one left.
    void LockTheRegisterTables() {
        CTrobRb goods(year.DataFolder());
        CTrobKup customers(year.DataFolder());
        LockSet locks;
        goods.AddWriteLocks(locks);
        customers.AddWriteLocks(locks);
        locks.UnlockAll();
    }

    bool StartedConnected(const std::string& at) {
        host.messages.clear();
        EXPECT_TRUE(link->Start()) << at;
        for (const Message& m : host.messages)
            EXPECT_EQ(m.text.find(kLocalMode), std::u16string::npos) << at << ": " << sys::toUtf8(m.text);
        EXPECT_EQ(link->enabled, 1) << at;
        EXPECT_EQ(link->connected, 1) << at;
        return link->enabled == 1;
    }

    DataLocation goodsAt;
};

// "Kopiranje robe" and "Kopiranje kupaca" killed at every call of the file
// seam (reads after the table's cut among them): the till's look-ups find
// the old table or the new one, the file holds one of them byte for byte,
// its indexes agree, and the next start goes on connected.
TEST_F(RegisterCopyCrashTest, AFullCopyKilledAnywhereLeavesTheOldTableOrTheNew) {
    const std::vector<Table> tables = Tables();
    for (const Table& t : tables)
        t.fill();
    ASSERT_TRUE(StartedConnected("first start"));
    for (const Table& t : tables) {
        const std::string oldLook = t.lookUps();
        const std::string oldBytes = fileBytes(DataPath() / t.file);
        t.change();
        // The change reaches the register only through the full copy: the
        // start's download does not bring it again.
        repl::WriteCounter(year.DataFolder(), repl::kRepCFromFile, CLog(goodsAt).GetRecordCount());
        const FolderSnapshot before(year.dir.path());
        ASSERT_TRUE(t.copyFull()) << t.what;
        const std::string newLook = t.lookUps();
        const std::string newBytes = fileBytes(DataPath() / t.file);
        ASSERT_NE(newLook, oldLook) << t.what;
        int n = 1;
        for (;; ++n) {
            before.Restore();
            const int code = InChild([&] {
                testing_support::DyingFileIo dying(sys::currentFileIo(), n);
                sys::ScopedFileIo scope(dying);
                return t.copyFull() ? 0 : 1;
            });
            const std::string at = std::string(t.what) + " killed at call " + std::to_string(n);
            ASSERT_TRUE(code == 0 || code == testing_support::DyingFileIo::kExitCode) << at << ": exit " << code;
            std::string look;
            EXPECT_NO_THROW(look = t.lookUps()) << at;
            EXPECT_TRUE(look == oldLook || look == newLook) << at << ": " << look;
            LockTheRegisterTables();
            const std::string bytes = fileBytes(DataPath() / t.file);
            EXPECT_TRUE(bytes == oldBytes || bytes == newBytes) << at << ": " << bytes.size() << " bytes";
            EXPECT_EQ(t.checkIndexes(), "") << at;
            StartedConnected(at);
            look = t.lookUps();
            EXPECT_TRUE(look == oldLook || look == newLook) << at << ": after the start " << look;
            EXPECT_EQ(t.checkIndexes(), "") << at << ", after the start";
            if (code == 0 || HasFailure())
                break;
        }
        EXPECT_GT(n, 20) << t.what;
        std::printf("%s: killed at each of %d calls\n", t.what, n - 1);
    }
}

// A table a crash left emptied under its old indexes (the count 0, the
// indexes naming every record) fails the start's copy of new records: the
// table is made again from the accounting and the link goes on connected,
// for local mode is for a database that cannot be reached.
TEST_F(RegisterCopyCrashTest, AStartRebuildsATableItCannotReadAndGoesOnConnected) {
    const std::vector<Table> tables = Tables();
    for (const Table& t : tables)
        t.fill();
    ASSERT_TRUE(StartedConnected("first start"));
    const FolderSnapshot copied(year.dir.path());
    for (const Table& t : tables) {
        copied.Restore();
        const std::string look = t.lookUps();
        const std::string bytes = fileBytes(DataPath() / t.file);
        testing_support::writeFileBytes(DataPath() / t.file, std::string(4, '\0') + bytes.substr(4, 8));
        if (!StartedConnected(t.what))
            continue;
        EXPECT_EQ(t.lookUps(), look) << t.what;
        EXPECT_EQ(t.checkIndexes(), "") << t.what;
        EXPECT_EQ(fileBytes(DataPath() / t.file), bytes) << t.what;
    }
}

}  // namespace
