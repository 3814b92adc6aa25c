// A link start that finds a register table whose record file reads but
// whose index is damaged: the table is made again from the accounting and
// the link goes on; "Kopiranje robe" makes it again as well.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "accounting_db/CKomitent.h"
#include "register_app/files/CTrobKup.h"
#include "register_app/files/CTrobRb.h"
#include "platform/sys/share_lock.h"
#include "tests/register_app/link/PostingWorld.h"

namespace {

using namespace link_test;
using testing_support::fileBytes;

// The text of a start that falls back to local mode. The tests search the messages for it, since a
// damaged register table is no reason to call the accounting database unavailable.
constexpr char16_t kLocalMode[] =
    u"Replikacija nije inicijalizovana jer Vesbo baza podataka nije dostupna. Pokrenut je lokalni režim rada.";

// Puts six articles on the accounting side, from which a start can fill the register's goods table
// or make it again. Nothing is copied in the constructor; a test does that with its first Start().
class DamagedRegisterIndexTest : public LinkTest {
protected:
    DamagedRegisterIndexTest() : goodsAt(DataLocation::FromFolder(year.YearFolder(), company, premises)) {
        goodsAt.CreateFolder();
        // The articles below refer to tax rate 1, so it is stored first.
        testing_support::AddTaxRate(goodsAt, {1, 20, 0, "PDV"});
        CRobaSet goods(goodsAt);
        // Odd numbers are "Hleb beli" and even ones "Mleko", priced 10 + i: i = 3 gives A3, "Hleb
        // beli", 13. The name searches further down count on this split.
        for (int i = 1; i <= 6; ++i)
            testing_support::AddArticle(goods, {.code = ("A" + std::to_string(i)).c_str(),
                                                .name = i % 2 ? "Hleb beli" : "Mleko",
                                                .tax = 1,
                                                .price = 10.0 + i});
    }

    // Opens the table afresh, so a damaged index is met here and not hidden by an object opened
    // earlier. A code that is not found leaves "- " in its place, which makes the text differ from
    // the good one.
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
    // Taken once the tables are copied and known to be good. Restoring it before each damage keeps
    // one case from inheriting the files of another.
    const FolderSnapshot copied(year.dir.path());
    for (const char* index : {"TrRbEan.idx", "TrRbRx.idx"}) {
        const std::string bytes = fileBytes(DataPath() / index);
        // The cases differ in what survives: nothing, the first half, the right length behind 64
        // zero bytes, the right length with no usable content, or less than a header. The std::min
        // calls keep the header case in range for a file shorter than 64 bytes.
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
            // Cleared by hand, so the 1 expected below has to come from this start and not from
            // the first one.
            link->connected = 0;
            link->enabled = 0;
            EXPECT_TRUE(link->Start()) << at;
            for (const Message& m : host.messages)
                EXPECT_EQ(m.text.find(kLocalMode), std::u16string::npos) << at << ": " << sys::toUtf8(m.text);
            EXPECT_EQ(link->connected, 1) << at;
            // Declared outside the macro so that it outlives it. If the look-up throws, it stays
            // empty and the comparison after it fails as well.
            std::string now;
            EXPECT_NO_THROW(now = LookUps()) << at;
            EXPECT_EQ(now, look) << at;
            // Stands until CheckIndexes() has returned. An exception from opening or checking then
            // shows as "threw" in the failure text and the remaining cases still run.
            std::string check = "threw";
            try {
                check = CTrobRb(year.DataFolder()).CheckIndexes();
            } catch (...) {
            }
            EXPECT_EQ(check, "") << at;
            // "Kopiranje robe" from the menu mends it as well.
            copied.Restore();
            // The start has already mended the table, so the same damage is put back before the
            // menu's way is tried.
            testing_support::writeFileBytes(DataPath() / index, c.bytes);
            EXPECT_TRUE(link->CopyGoodsFull()) << at << ": the menu's copy";
            // Without this, a look-up that throws would leave the start's good answer here and the
            // comparison would pass on it.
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
    // Opens a new CTrobKup per call, so the answers after a start come from the files that start
    // left.
    const auto lookUps = [this] {
        CTrobKup t(year.DataFolder());
        std::string out;
        for (const char16_t* id : {u"K1", u"K2", u"K3", u"K4", u"K5", u"K6"})
            out += t.FindById(id) ? sys::toUtf8(t.Rec().GetCode()) + " " : "- ";
        return out;
    };
    ASSERT_TRUE(link->Start());
    const std::string look = lookUps();
    // A dash marks a customer that was not found, so its absence shows that all six were there
    // before any damage.
    ASSERT_EQ(look.find('-'), std::string::npos) << look;
    const FolderSnapshot copied(year.dir.path());
    for (const char* index : {"TrKupId.idx", "TrKupRt.idx"}) {
        // Restored before the index is read, so the bytes that are zeroed and written back come
        // from a good file.
        copied.Restore();
        std::string bytes = fileBytes(DataPath() / index);
        // Wipes the first 64 bytes, or the whole file if it is shorter, and keeps its length, so
        // the size gives no hint of the damage.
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

// What the till asks of both tables: goods by code, by name and by their
// accounting number, customers by card number, by buyer id and by theirs.
std::string TillAnswers(CTrobRb& goods, CTrobKup& customers) {
    // Record numbers are added after "@" so that a table made again in another order would show.
    // "a4" has to find A4, so case must not matter, while A7 and K9 are misses on purpose.
    std::string out;
    for (const char16_t* code : {u"A1", u"a4", u"A6", u"A7"})
        out += goods.FindByCode(code) ? sys::toUtf8(goods.Rec().GetCode()) + "@" + std::to_string(goods.GetRecordNumber()) + " "
                                      : "- ";
    for (const char16_t* name : {u"hleb", u"MLEKO"}) {
        // The search returns the number of rows found, which bounds the reading; "hleb" gives A1,
        // A3 and A5. The bar after each name keeps the two result lists apart.
        const int rows = goods.SearchByName(name);
        for (int r = 0; r < rows; ++r)
            out += sys::toUtf8(goods.GetFoundRow(r).code) + "=" + sys::toUtf8(goods.GetFoundRow(r).price) + " ";
        out += "| ";
    }
    for (int n : {1, 5})
        out += goods.FindByAccountingNo(n) ? sys::toUtf8(goods.Rec().GetCode()) + " " : "- ";
    // One look-up serves both kinds of id: K1 is a card number, while 10:100000002 is the buyer id
    // that leads to K2.
    for (const char16_t* id : {u"K1", u"K6", u"10:100000002", u"10:100000005", u"K9"})
        out += customers.FindById(id) ? sys::toUtf8(customers.Rec().GetCode()) + "@" +
                                            std::to_string(customers.GetRecordNumber()) + " "
                                      : "- ";
    for (int n : {2, 6})
        out += customers.FindByAccountingNo(n) ? sys::toUtf8(customers.Rec().GetCode()) + " " : "- ";
    return out;
}

class DamagedRegisterTableTest : public DamagedRegisterIndexTest {
protected:
    // Adds six customers beside the goods of the base fixture. Numbers 3 and 6 get no buyer id,
    // since i % 3 is 0 there, so the index also has to cope with customers that lack one.
    DamagedRegisterTableTest() {
        const DataLocation partnersAt = testing_support::PartnerLocation(year, company);
        for (int i = 1; i <= 6; ++i) {
            // Kept in a named string because the conditional below hands on its c_str(), which
            // must stay valid through the call.
            const std::string id = "10:10000000" + std::to_string(i);
            testing_support::AddPartner(partnersAt, {.name = "Kupac",
                                                     .code = ("K" + std::to_string(i)).c_str(),
                                                     .id = i % 3 ? id.c_str() : "",
                                                     .flags = 0x08,
                                                     .limit = 100.0 * i});
        }
    }

    // Asks through newly opened tables, in contrast to the objects the test below keeps open
    // across a start.
    std::string Answers() {
        CTrobRb goods(year.DataFolder());
        CTrobKup customers(year.DataFolder());
        return TillAnswers(goods, customers);
    }
    std::string Bytes(const char* name) { return fileBytes(DataPath() / name); }
};

// Each damage as a disk or a crash leaves it, in each index of either table:
// the start copies the table anew and stays linked, and the till's
// look-ups, also through a table it held open across the start, answer as
// before. The records come back byte for byte; the index starts with its own
// prefix again.
TEST_F(DamagedRegisterTableTest, AStartRemakesEveryDamagedIndexAndTheTillFindsAsBefore) {
    ASSERT_TRUE(link->Start());
    ASSERT_EQ(link->connected, 1);
    const std::string before = Answers();
    // Pinned as literal text so that the state all cases are compared with is known to be right,
    // and not merely the same each time.
    ASSERT_EQ(before,
              "A1@1 A4@4 A6@6 - A1=11,00 A3=13,00 A5=15,00 | A2=12,00 A4=14,00 A6=16,00 | A1 A5 "
              "K1@1 K6@6 K2@2 K5@5 - K2 K6 ");
    const FolderSnapshot copied(year.dir.path());
    const std::string goodsRecords = Bytes("TrRb.dat");
    const std::string customerRecords = Bytes("TrKup.dat");

    // The page size decides where the file is cut and what the rebuilt index must carry in its
    // header.
    struct Index { const char* name; int pageSize; } indexes[] = {
        {"TrRbEan.idx", 1020}, {"TrRbRx.idx", 1016}, {"TrKupId.idx", 1020}, {"TrKupRt.idx", 1016}};
    struct Damage { const char* what; std::function<void(const std::filesystem::path&, int pageSize)> apply; } damages[] = {
        {"header zeroed",
         [](const std::filesystem::path& p, int) {
             std::string b = fileBytes(p);
             std::fill(b.begin(), b.begin() + 16, '\0');
             testing_support::writeFileBytes(p, b);
         }},
        {"truncated to 0", [](const std::filesystem::path& p, int) { std::filesystem::resize_file(p, 0); }},
        {"cut inside its page", [](const std::filesystem::path& p, int page) {
             // Leaves the 16 header bytes and a little over half of the first page: for 1020 that
             // is 16 + 510 + 1 = 527 bytes. The header still reads while the page behind it does
             // not.
             std::filesystem::resize_file(p, 16 + page / 2 + 1);
         }},
        {"missing", [](const std::filesystem::path& p, int) { std::filesystem::remove(p); }},
    };
    for (const Index& index : indexes) {
        for (const Damage& d : damages) {
            const std::string at = std::string(index.name) + " " + d.what;
            copied.Restore();
            d.apply(DataPath() / index.name, index.pageSize);
            // The till's own tables, where the damage still lets them open.
            std::optional<CTrobRb> tillGoods;
            std::optional<CTrobKup> tillCustomers;
            try {
                tillGoods.emplace(year.DataFolder());
                tillCustomers.emplace(year.DataFolder());
            } catch (const MLib::MFileException&) {
                // Drops both even if just the second failed to open, so the later test of
                // tillGoods answers for tillCustomers too.
                tillGoods.reset();
                tillCustomers.reset();
            }
            host.messages.clear();
            // Both flags are cleared so that the values checked after the start are its own work.
            link->connected = 0;
            link->enabled = 0;
            EXPECT_TRUE(link->Start()) << at;
            EXPECT_EQ(link->connected, 1) << at;
            EXPECT_EQ(link->enabled, 1) << at;
            for (const Message& m : host.messages)
                EXPECT_TRUE(m.silent) << at << ": " << sys::toUtf8(m.text);
            std::string now;
            EXPECT_NO_THROW(now = Answers()) << at;
            EXPECT_EQ(now, before) << at;
            if (tillGoods) {
                now.clear();
                // These objects were opened on the damaged files. They have to pick up the table
                // made during the start rather than go on with what they read before it.
                EXPECT_NO_THROW(now = TillAnswers(*tillGoods, *tillCustomers)) << at << ": the till's open tables";
                EXPECT_EQ(now, before) << at << ": the till's open tables";
            }
            std::string check = "threw";
            try {
                // Joins the results for both tables, so a fault in the one that was not damaged is
                // noticed too.
                check = CTrobRb(year.DataFolder()).CheckIndexes() + CTrobKup(year.DataFolder()).CheckIndexes();
            } catch (const MLib::MFileException&) {
            }
            EXPECT_EQ(check, "") << at;
            EXPECT_EQ(Bytes("TrRb.dat"), goodsRecords) << at;
            EXPECT_EQ(Bytes("TrKup.dat"), customerRecords) << at;
            // Bytes 4 to 11 hold two little-endian 32-bit numbers, the page size and 4; with 1020
            // the first is FC 03 00 00. A rebuilt index with another page size would fail here
            // even if its look-ups worked.
            const std::string prefix = Bytes(index.name).substr(4, 8);
            EXPECT_EQ(prefix, testing_support::le32({index.pageSize, 4})) << at;
        }
    }
}

// Opens of one file fail with an errno, as a share that drops a request or a
// process out of descriptors does.
class FailingOpens : public sys::FileIoWrapper {
public:
    // Forwards to the file layer current at construction. It therefore has to be built before it
    // is installed itself, or it would forward to itself.
    FailingOpens(std::string path, int error)
        : FileIoWrapper(sys::currentFileIo()), path_(std::move(path)), error_(error) {}
    // Compares the whole path as text, so it must be spelled just as the link spells it. A match
    // returns the errno and leaves fd alone; any other path is opened as usual.
    int open(const std::string& path, sys::OpenMode mode, int& fd) override {
        return path == path_ ? error_ : FileIoWrapper::open(path, mode, fd);
    }

private:
    std::string path_;
    int error_;
};

// An index that cannot be read now is no damaged index: the start leaves
// the table's files as they are, says which file failed, and stays linked;
// once the file reads again the till finds everything as before.
TEST_F(DamagedRegisterTableTest, AnIndexThatCannotBeReadNowIsLeftAsItIs) {
    ASSERT_TRUE(link->Start());
    const std::string before = Answers();
    const FolderSnapshot copied(year.dir.path());
    // The other index of the table read and found wrong waits for a start
    // that can read both.
    struct Case { const char* what; const char* index; int error; const char* wrongBeside; } cases[] = {
        {"open fails, EIO", "TrRbEan.idx", EIO, nullptr},
        {"no descriptor left", "TrKupRt.idx", EMFILE, nullptr},
        {"held exclusively by another program", "TrRbRx.idx", 0, nullptr},
        {"held exclusively by another program", "TrKupId.idx", 0, nullptr},
        {"open fails, EIO", "TrRbRx.idx", EIO, "TrRbEan.idx"},
        {"no descriptor left", "TrKupRt.idx", EMFILE, "TrKupId.idx"},
    };
    for (const Case& c : cases) {
        const std::string at = std::string(c.index) + " " + c.what + (c.wrongBeside ? " beside a damaged index" : "");
        copied.Restore();
        // Sixteen 0xFF bytes replace the whole index: it can be read, but what it holds is wrong.
        if (c.wrongBeside)
            testing_support::writeFileBytes(DataPath() / c.wrongBeside, std::string(16, '\xFF'));
        const std::string path = (DataPath() / c.index).string();
        const std::string table = std::string(c.index).starts_with("TrRb") ? "TrRb" : "TrKup";
        // Takes the paths from the snapshot but the bytes from the disk as they are now, for the
        // one table that owns the index.
        const auto files = [&] {
            std::string out;
            for (const auto& [p, bytes] : copied.Files())
                if (p.filename().string().starts_with(table))
                    out += p.filename().string() + ":" + fileBytes(p) + "|";
            return out;
        };
        // Read after the damage, so the comparison also expects the wrong index beside the
        // unreadable one to be left as it is.
        const std::string stored = files();
        host.messages.clear();
        link->connected = 0;
        {
            int holder = -1;
            // `failing` is declared before `scope`, so the scope is destroyed first and the file
            // layer is never left pointing at a destroyed object.
            std::optional<FailingOpens> failing;
            std::optional<sys::ScopedFileIo> scope;
            if (c.error != 0) {
                failing.emplace(path, c.error);
                scope.emplace(*failing);
            } else {
                // Opens the index and keeps an exclusive share lock on it during the start, as
                // another program would.
                ASSERT_EQ(sys::currentFileIo().open(path, sys::OpenMode::OpenExisting, holder), 0);
                ASSERT_EQ(sys::takeShareLock(sys::currentFileIo(), holder, sys::ShareMode::Exclusive), 0);
            }
            EXPECT_TRUE(link->Start()) << at;
            // Closing the descriptor lets go of the lock, so the next start can read the file;
            // holder is still -1 in the cases with an errno.
            if (holder >= 0)
                sys::currentFileIo().close(holder);
        }
        EXPECT_EQ(link->connected, 1) << at;
        EXPECT_EQ(link->enabled, 1) << at;
        EXPECT_EQ(files(), stored) << at;
        int shown = 0;
        for (const Message& m : host.messages) {
            EXPECT_EQ(m.text.find(kLocalMode), std::u16string::npos) << at;
            if (!m.silent) {
                ++shown;
                EXPECT_NE(m.text.find(sys::fromUtf8(path)), std::u16string::npos) << at << ": " << sys::toUtf8(m.text);
            }
        }
        // One visible message, no more: the failure is told once and, as checked above, names the
        // file.
        EXPECT_EQ(shown, 1) << at;
        // The fault is gone, but the files have not been restored, so this start works on what the
        // failed one left behind.
        EXPECT_TRUE(link->Start()) << at << ": once it reads again";
        // With a wrong index beside it the table is now due to be made again and its bytes may
        // change, so just the answers are compared.
        if (!c.wrongBeside) {
            EXPECT_EQ(files(), stored) << at << ": once it reads again";
        }
        EXPECT_EQ(Answers(), before) << at << ": once it reads again";
    }
}

}  // namespace
