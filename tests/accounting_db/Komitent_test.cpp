/*
 * Checks partners, which are stored in two halves: a master record shared by the companies, and a
 * company record that points to it. CKomitent loads and writes both, and the tests follow each
 * write into the indexes, the free lists, the balances and the journals (4 for masters, 5 for
 * company records). Free company records are found under key 0 of the ByMaster index, free masters
 * under key 0 of FreeList. The last test plants bad free markers and compares the files byte for
 * byte.
 */
#include "accounting_db/CKomitent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "foundation/mlib/MFileException.h"
#include "platform/sys/prompts.h"
#include "platform/sys/utf.h"
#include "tests/accounting_db/AcctDbFixture.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScopedFileFaults.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScopedSleeper.h"

namespace {

using testing_support::AddCompanyRecord;
using testing_support::AddPartner;
using testing_support::JournalOf;
using testing_support::PartnerTexts;

// The base class supplies loc and loc2, two companies over the same masters. The indexes of both
// are checked after each test, so a test has to leave them consistent even where it writes to one
// company.
class KomitentTest : public ::testing::Test, public testing_support::TwoCompanies {
protected:
    void TearDown() override {
        CKomitent k(loc);
        EXPECT_EQ(k.CheckIndexes(), "");
        CKomitent k2(loc2);
        EXPECT_EQ(k2.CheckIndexes(), "");
    }

};

// The expected events add up from bits: 0x02 for a change, with 0x10 when a search key changes,
// 0x20 for money fields and 0x40 when a register customer is involved before or after. A deletion
// is 8, or 0x48 for a register customer. Changing "ab" to "AB" gives plain 0x02 because the key
// folds case and stays the same.
TEST_F(KomitentTest, CompanyWritesJournalWhatChanged) {
    // NaN is unequal to everything, itself included, so this case shows that setting a limit to
    // NaN still counts as a change.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        PartnerTexts start;
        std::function<void(KOMPRED&)> change;
        int16_t event;  // 0: no entry
    } cases[] = {
        {"code", {.code = "A1"}, [](KOMPRED& c) { c.code = "B2"; }, 0x12},
        {"identification", {.id = "id-1"}, [](KOMPRED& c) { c.id = "id-2"; }, 0x12},
        {"code case only", {.code = "ab"}, [](KOMPRED& c) { c.code = "AB"; }, 0x02},
        {"charged", {}, [](KOMPRED& c) { c.charged = 5; }, 0x22},
        {"paid", {}, [](KOMPRED& c) { c.paid = 5; }, 0x22},
        {"limit not a number", {}, [nan](KOMPRED& c) { c.limit = nan; }, 0x22},
        {"becomes a register customer", {}, [](KOMPRED& c) { c.flags = 0x08; }, 0x42},
        {"was a register customer", {.flags = 0x10}, [](KOMPRED& c) { c.flags = 0; }, 0x42},
        {"other field of a register customer", {.flags = 0x08}, [](KOMPRED& c) { c.group = 3; }, 0x42},
        {"deleted", {}, [](KOMPRED& c) { c.deleted = 1; }, 8},
        {"deleted register customer", {.flags = 0x10}, [](KOMPRED& c) { c.deleted = 1; }, 0x48},
        {"unchanged", {.code = "X"}, [](KOMPRED&) {}, 0},
    };
    for (const auto& c : cases) {
        const int n = AddPartner(loc, c.start);
        // Counted after AddPartner, so that entries made by creating the partner are left out of
        // the comparison.
        const size_t before = JournalOf(loc, 5).size();
        CKomitent k(loc);
        k.GoToCompanyRecord(n);
        c.change(k.Record().company);
        EXPECT_EQ(k.Write(), n) << c.what;
        const auto journal = JournalOf(loc, 5);
        // With no entry expected there is nothing new to inspect; back() would be an entry from an
        // earlier step.
        if (c.event == 0) {
            EXPECT_EQ(journal.size(), before) << c.what;
            continue;
        }
        ASSERT_EQ(journal.size(), before + 1) << c.what;
        EXPECT_EQ(journal.back(), std::make_pair(int32_t{n}, c.event)) << c.what;
    }
}

// A changed code must take its old key out and put the new one in, while the identification key of
// the same record stays usable. Both kinds of key are looked up through FindById.
TEST_F(KomitentTest, CodeAndIdentificationKeysFollowTheRecord) {
    const int n = AddPartner(loc, {.name = "Alfa", .code = "ab", .id = "ID-7"});
    CKomitent k(loc);
    EXPECT_EQ(k.Company().FindById(CKomPred::IdKey("AB")), n);  // the collation folds case
    EXPECT_EQ(k.Company().FindById(CKomPred::IdKey("ID-7")), n);
    k.GoToCompanyRecord(n);
    k.Record().company.code = "cd";
    k.Write();
    EXPECT_EQ(k.Company().FindById(CKomPred::IdKey("ab")), 0);
    EXPECT_EQ(k.Company().FindById(CKomPred::IdKey("cd")), n);
    // Finding by identification loads the master as well as the company record, which the name
    // check below relies on.
    k.GoToById(CKomPred::IdKey("ID-7"));
    EXPECT_EQ(k.Record().master.name, u"Alfa");
    EXPECT_EQ(k.Company().GetRecNo(), n);
}

TEST_F(KomitentTest, DeletingFreesTheRecordOnceAndTheNextPartnerReusesIt) {
    const int a = AddPartner(loc, {.name = "A", .code = "A", .id = "IA"});
    const int b = AddPartner(loc, {.name = "B"});
    CKomitent k(loc);
    // Record a must be listed under key 0 once after both passes. A second entry for it could hand
    // the same record to two new partners.
    for (int i = 0; i < 2; ++i) {  // the second delete rewrites a deleted record
        k.GoToCompanyRecord(a);
        k.Record().company.deleted = 1;
        k.Write();
    }
    EXPECT_EQ(testing_support::KeyedRecords(k.Company().ByMaster(), 0), std::vector<int>{a});
    EXPECT_EQ(k.Company().FindById(CKomPred::IdKey("A")), 0);
    EXPECT_EQ(k.Company().FindById(CKomPred::IdKey("IA")), 0);
    EXPECT_EQ(k.Company().FindByMaster(1), 0);
    // The same for a master deleted twice.
    for (int i = 0; i < 2; ++i) {
        k.GoToMaster(1);
        // MarkDeleted changes the copy in memory; Write puts it in the file and the free list.
        k.Master().MarkDeleted();
        k.Master().Write();
    }
    EXPECT_EQ(testing_support::KeyedRecords(k.Master().FreeList(), 0), std::vector<int>{1});
    // The new partner takes both free halves, company record a and master 1, and so empties both
    // free lists.
    const int c = AddPartner(loc, {.name = "C"});
    EXPECT_EQ(c, a);
    EXPECT_EQ(k.Company().GetMasterOf(c), 1);  // the free master went to the new partner too
    EXPECT_EQ(k.Company().GetMasterOf(b), 2);
    EXPECT_TRUE(testing_support::KeyedRecords(k.Company().ByMaster(), 0).empty());
    EXPECT_TRUE(testing_support::KeyedRecords(k.Master().FreeList(), 0).empty());
}

// The usage count is kept in the shared master, so two companies change it. It goes from 1 to 2
// with the record in company 2, and back to 1 when that record is deleted, while k still holds a
// copy that says 2.
TEST_F(KomitentTest, UsageCountFollowsCompanyRecordsAndKeepsAnotherWritersChange) {
    const int a = AddPartner(loc, {.name = "Zajednički"});
    KOMREC buf;
    CKomitent k(loc);
    const int m = k.Company().GetMasterOf(a);
    const int a2 = AddCompanyRecord(loc2, m, {.code = "Z"});
    k.ReadByCompanyRecord(buf, a);
    EXPECT_EQ(+buf.master.companyCount, 2);

    // Our copy of the master is read, then the other company deletes its record.
    k.GoToCompanyRecord(a);
    {
        CKomitent other(loc2);
        other.GoToCompanyRecord(a2);
        other.Record().company.deleted = 1;
        other.Write();
        other.GoToCompanyRecord(a2);  // deleting again changes nothing
        other.Record().company.deleted = 1;
        other.Write();
    }
    k.Record().master.place = "Novi Sad";
    // Saving the new place must not bring the stale count back: the file has to end with the new
    // place and a count of 1.
    k.Write();
    k.ReadByCompanyRecord(buf, a);
    EXPECT_EQ(+buf.master.companyCount, 1);
    EXPECT_EQ(buf.master.place, u"Novi Sad");
}

TEST_F(KomitentTest, AMasterChangeOfTheCountAloneIsWrittenWithoutJournal) {
    AddPartner(loc, {.name = "M"});
    const size_t before = JournalOf(loc, 4).size();
    CKomitent k(loc);
    k.GoToMaster(1);
    // Passing true raises the count from 1 to 2 without touching a company record.
    k.Master().AdjustCompanyCount(true);
    k.Master().Write();
    KOMREC buf;
    k.ReadByMaster(buf, 1);
    EXPECT_EQ(+buf.master.companyCount, 2);
    EXPECT_EQ(JournalOf(loc, 4).size(), before);
    // Reads the master again before the second change. The name change is journaled as event 2,
    // which shows that the missing entry above came from the count alone.
    k.GoToMaster(1);
    k.Record().master.name = "N";
    k.Master().Write();
    EXPECT_EQ(JournalOf(loc, 4).back(), std::make_pair(int32_t{1}, int16_t{2}));
}

// In these cases a negative kind goes to the charged side and the others to the paid side. Kinds
// -995 and 7 turn the sign, so an amount of 10 is booked as -10.
TEST_F(KomitentTest, AddToBalanceBySideAndSign) {
    struct Case {
        int16_t kind;
        double charged, paid;
    } cases[] = {
        {-995, -10, 0}, {7, 0, -10}, {-999, 10, 0}, {-1, 10, 0}, {0, 0, 10}, {4, 0, 10}, {5, 0, 10},
    };
    for (const auto& c : cases) {
        // A new partner for each case, so that totals start from zero and no case adds to another.
        const int n = AddPartner(loc, {.name = "S"});
        CKomitent k(loc);
        k.AddToBalance(n, 10, c.kind);
        KOMREC buf;
        k.ReadByCompanyRecord(buf, n);
        EXPECT_EQ(+buf.company.charged, +c.charged) << +c.kind;
        EXPECT_EQ(+buf.company.paid, +c.paid) << +c.kind;
    }
    CKomitent k(loc);
    const size_t before = JournalOf(loc, 5).size();
    // Record 0 stands for no partner: nothing is written, so the journal does not grow.
    k.AddToBalance(0, 10, -999);
    EXPECT_EQ(JournalOf(loc, 5).size(), before);
}

TEST_F(KomitentTest, MovingBetweenMasterAndCompanyRecord) {
    const int n = AddPartner(loc, {.name = "Ima"});
    AddCompanyRecord(loc2, 1, {});  // the master is in company 2 too
    {
        CKomitent k(loc2);
        k.GoToMaster(1);
        EXPECT_NE(k.Company().GetRecNo(), 0);
    }
    // A master without a company record in this company.
    CKomitent k2(loc2);
    CKomitent k(loc);
    // Clear followed by a write of the master alone creates a master that has no company record
    // here.
    k.Clear();
    k.Record().master.name = "Samo glavni";
    k.Master().Write();
    const int m = k.Master().GetRecNo();
    k.GoToMaster(m);
    // The company half has to be blanked when the master has none. Otherwise the code of the
    // previously loaded partner would stay in the buffer.
    EXPECT_EQ(k.Company().GetRecNo(), 0);
    EXPECT_EQ(k.Record().master.name, u"Samo glavni");
    EXPECT_TRUE(k.Record().company.code.IsEmpty());
    KOMREC buf;
    // ReadByMaster returns the company record number. It gives 0 both for a master without one and
    // for a number past the end.
    EXPECT_EQ(k.ReadByMaster(buf, m), 0);
    EXPECT_EQ(k.ReadByMaster(buf, 1), n);
    EXPECT_EQ(k.ReadByMaster(buf, 99), 0);
    // The opposite direction returns the master number, here 1.
    EXPECT_EQ(k.ReadByCompanyRecord(buf, n), 1);
    EXPECT_EQ(buf.master.name, u"Ima");
}

TEST_F(KomitentTest, BuyerTextAndShortText) {
    CKomitent k(loc);
    std::u16string out;
    // Record 0 gives a text for an unknown buyer instead of failing. The prefix compared is 17
    // characters: 2 for "0|", 14 for the words and 1 for the last bar.
    k.BuildBuyerText(out, 0);
    EXPECT_EQ(out.substr(0, 17), u"0|Nepoznat kupac|");

    k.Clear();
    KOMITENT& m = k.Record().master;
    m.name = u"Šećer d.o.o.";
    m.address1 = "Glavna 1";
    m.address2 = "ulaz B";
    m.postalNo = "21000";
    m.place = "Novi Sad";
    m.account = "160-1-11";
    m.taxNo = "100200300";
    m.vatNo = "PDV9";
    m.phone1 = "1";
    m.phone2 = "2";
    m.phone3 = "3";
    m.fax = "4";
    m.email = "a@b.rs";
    m.web = "b.rs";
    m.fullName2 = "Drugi red";
    const int n = k.Write();
    // The leading mark shows that BuildBuyerText appends to its argument.
    out = u">";
    k.BuildBuyerText(out, n);
    // There are 17 fields, the same number as the captions checked below. The sixteenth repeats
    // the name, as no other value was given for it.
    EXPECT_EQ(out, u">1|Šećer d.o.o.|Glavna 1|ulaz B|21000|Novi Sad|Rn. 160-1-11|PIB 100200300|PDV9|1|2|3|4|a@b.rs|"
                   u"b.rs|Šećer d.o.o.|Drugi red");

    k.Record().master.name = "Ime   ";
    // GetShortText, unlike BuildBuyerText, replaces what the string held. Trailing blanks of the
    // name are dropped before the comma, then the text is cut to 8 characters.
    out = u"stari";
    k.GetShortText(out, 8);
    EXPECT_EQ(out, u"Ime, Nov");
    k.Record().master.name = std::string(30, 'x');
    k.Record().master.place = std::string(30, 'y');
    // A limit of 100 still gives 60 characters from two fields of 30 letters joined by a comma and
    // a blank.
    k.GetShortText(out, 100);
    EXPECT_EQ(out.size(), 60u);

    EXPECT_EQ(CKomitent::GetCaptionCount(), 17);
    EXPECT_EQ(std::u16string(CKomitent::GetCaption(0)), u"Šifra komitenta");
    EXPECT_EQ(std::u16string(CKomitent::GetCaption(16)), u"Komit. puni naziv2");
}

// Builds five masters: 1 with no flags, 2 with flag 4, 3 with flag 8, then one that got no company
// record and one whose company record is deleted. Partners 2 and 3 are in group 2.
TEST_F(KomitentTest, ListFilterAndNumberSearch) {
    const int plain = AddPartner(loc, {.name = "bez zastavica", .number = 7});
    const int flagged = AddPartner(loc, {.name = "zastavica 4", .flags = 0x04, .number = 8, .group = 2});
    const int other = AddPartner(loc, {.name = "zastavica 8", .flags = 0x08, .number = 9, .group = 2});
    CKomitent k(loc);
    k.Record().master.name = "bez firme";
    k.Master().Write();
    const int lone = k.Master().GetRecNo();
    k.GoToCompanyRecord(AddPartner(loc, {.name = "obrisan"}));
    const int deleted = k.Master().GetRecNo();
    // Deletes the company half alone; the master stays and is listed when masters without a
    // company are asked for.
    k.Company().Delete();

    auto masters = [&](KomFilter f) {
        std::vector<int> out;
        for (const KOMITEM& i : k.LoadList(f))
            out.push_back(i.master);
        return out;
    };
    // A partner passes if its flags are 0 or share a bit with the mask, so mask 4 gives masters 1
    // and 2 but not 3. Group 0 does not restrict the list. The first value adds masters without a
    // company record, and in that case the mask still keeps master 3 out.
    struct Case {
        KomFilter filter;
        std::vector<int> want;
    } cases[] = {
        {{0, 0, 0}, {1}},          // only flags 0 pass a mask 0
        {{0, 4, 0}, {1, 2}},
        {{0, 0x0C, 0}, {1, 2, 3}},
        {{0, 0x0C, 2}, {2, 3}},
        {{1, 4, 0}, {1, 2, lone, deleted}},  // a master whose company record is deleted has none
    };
    for (const auto& c : cases)
        EXPECT_EQ(masters(c.filter), c.want) << c.filter.withoutCompany << " " << c.filter.flagMask;

    EXPECT_EQ(k.FindCompanyRecordByNumber(7), plain);
    EXPECT_EQ(k.FindCompanyRecordByNumber(8), flagged);
    EXPECT_EQ(k.FindCompanyRecordByNumber(9), 0);  // flags without bit 4
    EXPECT_EQ(k.FindCompanyRecordByNumber(10), 0);
    (void)other;

    // Loads the list again because the loop above left the result of its last filter in it.
    k.LoadList({0, 4, 0});
    EXPECT_EQ(k.GetItem(2).company, flagged);
    EXPECT_EQ(k.GetItem(3).company, 0);  // one past the end: a blank item
    // Two partners match, and the third element is the blank one that GetItem(3) returned. Items
    // count from 1.
    EXPECT_EQ(k.List().size(), 3u);
    EXPECT_THROW(k.GetItem(5), std::out_of_range);
}

// Storing a record at a given number, as a copy from another database does.
TEST_F(KomitentTest, WriteAtKeepsIndexesFreeListAndTotals) {
    // These become records 1, 2 and 3. The first stays live with a charged total of 50, and the
    // other two are deleted to fill the free list.
    const int live = AddPartner(loc, {.name = "Živ", .code = "A"});
    const int freed = AddPartner(loc, {.name = "Slobodan", .code = "F"});
    const int spare = AddPartner(loc, {.name = "Rezerva"});
    CKomitent k(loc);
    k.AddToBalance(live, 50, -999);
    for (int r : {freed, spare}) {
        k.GoToCompanyRecord(r);
        k.Company().Delete();
    }
    // Counted after the deletions, so the later comparison shows that the WriteAt calls add
    // nothing to the journal.
    const size_t journaled = JournalOf(loc, 5).size();

    // A live slot: keys follow, the stored totals stay.
    k.GoToCompanyRecord(live);
    k.Record().company.code = "B";
    // A copied record may carry other totals. WriteAt must keep the 50 already stored and not take
    // this 0.
    k.Record().company.charged = 0;
    k.Company().WriteAt(live);
    KOMREC buf;
    k.ReadByCompanyRecord(buf, live);
    EXPECT_EQ(+buf.company.charged, 50);
    EXPECT_EQ(k.Company().FindById(CKomPred::IdKey("B")), live);
    EXPECT_EQ(k.Company().FindById(CKomPred::IdKey("A")), 0);

    // A free slot taken by a live record leaves the free list.
    k.Company().Clear();
    // A live record needs a master number other than 0, because key 0 of ByMaster lists the free
    // records.
    k.Record().company.master = 1;
    k.Record().company.code = "G";
    k.Company().WriteAt(freed);
    EXPECT_EQ(testing_support::KeyedRecords(k.Company().ByMaster(), 0), std::vector<int>{spare});

    // A deleted record into a free slot changes no index and loses no free record.
    k.Record().company.deleted = 1;
    k.Company().WriteAt(spare);
    EXPECT_EQ(testing_support::KeyedRecords(k.Company().ByMaster(), 0), std::vector<int>{spare});
    EXPECT_EQ(JournalOf(loc, 5).size(), journaled);
    // Shows that the free entry still works: the next partner gets the spare record.
    EXPECT_EQ(AddPartner(loc, {.name = "Novi"}), spare);

    // The same for masters.
    k.GoToMaster(3);
    k.Master().MarkDeleted();
    k.Master().Write();
    k.Master().Clear();
    k.Record().master.name = "Vraćen";
    // Writing a live master over the deleted one must take number 3 off the free list, or a later
    // partner would overwrite it.
    k.Master().WriteAt(3);
    EXPECT_TRUE(testing_support::KeyedRecords(k.Master().FreeList(), 0).empty());
}

TEST_F(KomitentTest, AMasterPastTheEndIsAFileError) {
    AddPartner(loc, {.name = "A"});
    CKomitent k(loc);
    // Moving to a record that does not exist throws, while the read into a separate buffer reports
    // the same case by returning 0.
    EXPECT_THROW(k.GoToMaster(5), MLib::MFileException);
    KOMREC buf;
    EXPECT_EQ(k.ReadByMaster(buf, 5), 0);
}

TEST_F(KomitentTest, DeleteAllCompanyRecords) {
    AddPartner(loc, {.name = "A", .code = "A"});
    AddPartner(loc, {.name = "B", .code = "B"});
    CKomitent k(loc);
    // The result is a success flag, not a count: two records are deleted and the call returns 1.
    EXPECT_EQ(k.DeleteAllCompanyRecords(), 1);
    EXPECT_TRUE(k.LoadList({1, 0xFFFF, 0}).size() == 2);  // the masters stay
    EXPECT_TRUE(k.LoadList({0, 0xFFFF, 0}).empty());
    KOMREC buf;
    k.ReadByMaster(buf, 1);
    // Deleting the company records also lowers the usage count in the shared master, here from 1
    // to 0.
    EXPECT_EQ(+buf.master.companyCount, 0);
}

TEST_F(KomitentTest, DeleteAllCompanyRecordsReportsAFileError) {
    AddPartner(loc, {.name = "A", .code = "A"});
    AddPartner(loc, {.name = "B", .code = "B"});
    std::vector<std::u16string> reports;
    // Collects the messages, so the test can check that one failure gives one report.
    sys::ScopedErrorReporter reporter([&](const std::u16string& text) { reports.push_back(text); });
    // Answers No to the retry question, since the fault lasts and retrying would not end.
    testing_support::ScopedRetryAnswer no(testing_support::RetryAnswer::No);
    testing_support::ScopedSleeper fast;
    CKomitent k(loc);
    {
        // From the first write on, writes fail as on a full disk. The block ends the fault before
        // the list is read and before TearDown opens the files.
        testing_support::ScopedFileFaults full(sys::FileCall::Write, 1, ENOSPC, sys::FaultRepeat::FromThenOn);
        EXPECT_EQ(k.DeleteAllCompanyRecords(), 0);
    }
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(k.LoadList({0, 0xFFFF, 0}).size(), 2u);  // the failed update wrote nothing
}

// The partners keep no settle of their own: a free-record marker a killed
// writer left beside a live partner, or one a damaged file names past the
// end, never gives a new partner that partner's records nor grows a file to
// it. The new partner is appended; the others stay as they were, on disk and
// through the set.
TEST(KomitentFreeRecords, ANewPartnerTakesOnlyABlankRecordTheFileCounts) {
    constexpr size_t kPrefix = 12;  // count, record size, header size
    // Record 1 is live and must not be handed out; record 1000 lies beyond the two in the file.
    for (const int32_t marked : {1, 1000}) {
        SCOPED_TRACE("a free marker on record " + std::to_string(marked));
        // New folders for each pass, because the planted markers would otherwise carry over into
        // the next one.
        testing_support::TwoCompanies year;
        AddPartner(year.loc, {.name = "Prvi", .code = "P1"});
        AddPartner(year.loc, {.name = "Drugi", .code = "P2"});
        {
            CKomitent k(year.loc);
            // The index inserts below change shared files, so the write locks are gathered first
            // and released together afterwards.
            LockSet update;
            k.AddWriteLocks(update);
            k.Master().FreeList().Insert(0, marked);
            k.Company().ByMaster().Insert(0, marked);
            update.UnlockAll();
        }
        // The master file is in the year folder, which the companies share, and the company file
        // is in the folder of its company. Both have to stay intact.
        const struct {
            std::filesystem::path path;
            size_t size;
        } files[] = {
            {std::filesystem::path(sys::toUtf8(year.loc.GetYearFolder().Text())) / "Komint.dat", sizeof(KOMITENT)},
            {std::filesystem::path(sys::toUtf8(year.loc.GetCompanyFolder().Text())) / "Komintt.dat", sizeof(KOMPRED)},
        };
        std::vector<std::string> before;
        for (const auto& f : files)
            before.push_back(testing_support::fileBytes(f.path));

        EXPECT_EQ(AddPartner(year.loc, {.name = "Treći", .code = "P3"}), 3);

        for (size_t i = 0; i < 2; ++i) {
            const std::string after = testing_support::fileBytes(files[i].path);
            EXPECT_EQ(testing_support::valueAt<int32_t>(after, 0), 3) << files[i].path;
            // An exact size proves that the third record was appended and that the file did not
            // grow towards record 1000.
            EXPECT_EQ(after.size(), kPrefix + 3 * files[i].size) << files[i].path;
            // Compares records 1 and 2 from behind the prefix, as the count in the prefix rightly
            // goes from 2 to 3.
            EXPECT_EQ(after.compare(kPrefix, 2 * files[i].size, before[i], kPrefix, 2 * files[i].size), 0)
                << files[i].path << ": partners 1 and 2 changed";
        }
        // Reads the partners through a new set, so that the values come from the files and indexes
        // and not from an earlier buffer.
        CKomitent k(year.loc);
        EXPECT_EQ(k.Company().FindById(CKomPred::IdKey("P1")), 1);
        EXPECT_EQ(k.Company().FindById(CKomPred::IdKey("P3")), 3);
        for (int n : {1, 2, 3})
            EXPECT_EQ(k.Company().GetMasterOf(n), n);
        k.GoToCompanyRecord(1);
        EXPECT_EQ(k.Record().master.name, u"Prvi");
    }
}

}  // namespace
