/*
 * Runs CTrobRb against real files in a temporary folder: the records in TrRb.dat, an index by code
 * in TrRbEan.idx and one by accounting number in TrRbRx.idx. Goods go in through AddNew, are then
 * found, changed or deleted through the object, and the outcome is judged by the lookups, by
 * CheckIndexes (an empty text means agreement) and often by the raw bytes on disk. A deleted
 * record stays in the file under accounting number 0, and those entries serve as the list of free
 * places. Later tests open a second object on the same folder, break the files on purpose or make
 * file calls fail, to fix what a reader sees and what must survive.
 */
#include "register_app/files/CTrobRb.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/mlib/LockSet.h"
#include "foundation/mlib/MFileException.h"
#include "platform/sys/prompts.h"
#include "platform/sys/share_lock.h"
#include "platform/sys/utf.h"
#include "tests/register_app/files/GoodsFixture.h"
#include "tests/support/ScopedFileFaults.h"

namespace {

using namespace goods_test;
using testing_support::fileBytes;
using testing_support::TempDir;

class CTrobRbTest : public ::testing::Test {
protected:
    TempDir dir;
    // Members are built in the order they are declared and destroyed in reverse, so the folder
    // exists before rb opens its files and is removed only after rb has let them go.
    CTrobRb rb{dir.folder()};

    std::vector<int> Free() { return FreeList(dir, u"TrRbRx.idx"); }
    // Read from disk while rb is still open, so it shows what has really been written. Comparing
    // two such texts catches any changed byte in the three files, even one no lookup would notice.
    std::string AllBytes() {
        return fileBytes(dir.path() / "TrRb.dat") + fileBytes(dir.path() / "TrRbEan.idx") +
               fileBytes(dir.path() / "TrRbRx.idx");
    }
};

TEST_F(CTrobRbTest, FreeRecordsAreReusedLowestFirst) {
    enum Op { Add, Delete };
    // Deleting 105 and then 103 frees records 5 and 3, but the list reads 3, 5: it is ordered by
    // record number, not by time of deletion. So 106 takes record 3, 107 takes 5, and only with
    // nothing free does 108 extend the file to 6. The wantRecord of a Delete step is not used.
    struct Step { Op op; int accountingNo; int wantRecord; std::vector<int> wantFree; } steps[] = {
        {Add, 101, 1, {}}, {Add, 102, 2, {}}, {Add, 103, 3, {}}, {Add, 104, 4, {}}, {Add, 105, 5, {}},
        {Delete, 105, 0, {5}},
        {Delete, 103, 0, {3, 5}},
        {Add, 106, 3, {5}},
        {Add, 107, 5, {}},
        {Add, 108, 6, {}},
    };
    for (const Step& s : steps) {
        const std::u16string code = u"C" + sys::fromUtf8(std::to_string(s.accountingNo));
        if (s.op == Add) {
            EXPECT_EQ(AddNew(rb, Goods{code, s.accountingNo}), s.wantRecord) << s.accountingNo;
        } else {
            rb.DeleteByAccountingNo(s.accountingNo);
            // A delete leaves the object standing on no record, and 0 is the number that says so;
            // stored records count from 1.
            EXPECT_EQ(rb.GetRecordNumber(), 0);
            EXPECT_FALSE(rb.FindByCode(code)) << s.accountingNo;
            EXPECT_FALSE(rb.FindByAccountingNo(s.accountingNo));
        }
        EXPECT_EQ(Free(), s.wantFree) << s.accountingNo;
        EXPECT_EQ(rb.CheckIndexes(), "") << s.accountingNo;
    }
    // Eight adds, two of them into freed places, leave six records.
    EXPECT_EQ(rb.GetRecordCount(), 6);
}

TEST_F(CTrobRbTest, DeletedRecordHasTheFlagAndOnlyKeyZero) {
    AddNew(rb, Goods{u"A", 1});
    AddNew(rb, Goods{u"B", 2});
    rb.DeleteByAccountingNo(2);
    // Takes the second record of 93 bytes straight from the file, since the object's own lookups
    // no longer reach a deleted one.
    const std::string bytes = RecordBytes(dir, "TrRb.dat", 93, 2);
    EXPECT_EQ(testing_support::valueAt<int16_t>(bytes, 0), 1);
    // Both old keys must be gone, or a lookup by B or by 2 would land on a deleted record. The
    // record is still listed in the number index, under 0, where the next add will look for a free
    // place.
    EXPECT_EQ(RecordsUnder(dir, u"TrRbEan.idx", MLib::MString<15>("B")), std::vector<int>{});
    EXPECT_EQ(RecordsUnder(dir, u"TrRbRx.idx", 2), std::vector<int>{});
    EXPECT_EQ(Free(), std::vector<int>{2});
    // The check holds a deleted record to key 0 alone.
    EXPECT_EQ(rb.CheckIndexes(), "");
}

TEST_F(CTrobRbTest, DeletingAnAbsentNumberChangesNothing) {
    AddNew(rb, Goods{u"A", 1});
    AddNew(rb, Goods{u"B", 2});
    const std::string before = AllBytes();
    rb.DeleteByAccountingNo(77);
    // 0 is the key of the free places, so it must not be taken for the number of some goods to
    // delete.
    rb.DeleteByAccountingNo(0);
    EXPECT_EQ(AllBytes(), before);
}

TEST_F(CTrobRbTest, SaveAfterDeleteFilesTheRecordAnewAsLive) {
    // The link's copy of a goods whose code changed: delete, then save.
    AddNew(rb, Goods{u"OLD", 7, u"KAFA", 120});
    ASSERT_TRUE(rb.FindByAccountingNo(7));
    // The delete resets the record number to 0 but leaves the fields in Rec(), which is why the
    // name loaded by the lookup above is still there for the save. With number 0, Save adds a
    // record instead of rewriting one, and it picks up place 1, which the delete has just freed.
    // The deleted flag must not be carried over into the new record.
    rb.DeleteByAccountingNo(7);
    rb.Rec().SetCode(u"NEW");
    rb.Save();
    EXPECT_EQ(rb.GetRecordNumber(), 1);
    EXPECT_FALSE(rb.FindByCode(u"OLD"));
    ASSERT_TRUE(rb.FindByCode(u"NEW"));
    EXPECT_FALSE(rb.Rec().IsDeleted());
    EXPECT_EQ(rb.Rec().GetName(), u"KAFA");
    EXPECT_EQ(rb.CheckIndexes(), "");
}

TEST_F(CTrobRbTest, StoredRecordMovesItsChangedKeys) {
    AddNew(rb, Goods{u"A1", 1});
    AddNew(rb, Goods{u"B1", 2});
    // The lookup sets the record number to 2, so the save below rewrites that record in place.
    // Both indexes then have to drop the old key and take the new one, B1 to B2 and 2 to 22; an
    // old key left behind would still lead to record 2.
    ASSERT_TRUE(rb.FindByAccountingNo(2));
    rb.Rec().SetCode(u"B2");
    rb.Rec().SetAccountingNo(22);
    rb.Save();
    EXPECT_EQ(rb.GetRecordNumber(), 2);
    EXPECT_FALSE(rb.FindByCode(u"B1"));
    EXPECT_FALSE(rb.FindByAccountingNo(2));
    ASSERT_TRUE(rb.FindByCode(u"B2"));
    EXPECT_EQ(rb.GetRecordNumber(), 2);
    ASSERT_TRUE(rb.FindByAccountingNo(22));
    EXPECT_EQ(rb.GetRecordNumber(), 2);
    EXPECT_EQ(rb.CheckIndexes(), "");
}

TEST_F(CTrobRbTest, LookupsThatFindNothingLeaveAClearedRecord) {
    AddNew(rb, Goods{u"AB1", 5, u"KAFA", 12.6});
    // The collation folds case.
    ASSERT_TRUE(rb.FindByCode(u"ab1"));
    EXPECT_EQ(rb.GetRecordNumber(), 1);
    EXPECT_EQ(rb.Rec().GetPrice(), 12.6);

    EXPECT_FALSE(rb.FindByCode(u"nema"));
    EXPECT_EQ(rb.GetRecordNumber(), 0);
    // A cleared record has the code "0", not an empty text, so code that tests for "nothing found"
    // by an empty code would be wrong.
    EXPECT_EQ(rb.Rec().GetCode(), u"0");
    EXPECT_EQ(rb.Rec().GetPrice(), 0);
    EXPECT_EQ(rb.Rec().GetName(), u"");

    // Loads a record again first, so that the clearing done by the lookup of 0 can be seen.
    ASSERT_TRUE(rb.FindByCode(u"AB1"));
    // With no fault set, the object only counts the file calls made while it is in scope.
    testing_support::ScopedFileFaults counting;
    EXPECT_FALSE(rb.FindByAccountingNo(0));
    EXPECT_EQ(counting.io().calls(sys::FileCall::Read), 0);  // 0 reads nothing
    EXPECT_EQ(rb.GetRecordNumber(), 0);
    EXPECT_EQ(rb.Rec().GetCode(), u"0");
}

TEST_F(CTrobRbTest, RecordSavedThroughAnotherObjectIsFoundAtOnce) {
    // The miss comes first on purpose: rb has now searched the index in its empty state, and
    // anything it remembered from that would hide the record added next.
    EXPECT_FALSE(rb.FindByCode(u"8600000000017"));
    {
        CTrobRb link(dir.folder());  // the accounting link's own object
        AddNew(link, Goods{u"8600000000017", 3, u"MLEKO", 99.9});
    }
    ASSERT_TRUE(rb.FindByCode(u"8600000000017"));
    EXPECT_EQ(rb.Rec().GetName(), u"MLEKO");
    ASSERT_TRUE(rb.FindByAccountingNo(3));
}

TEST_F(CTrobRbTest, SearchByNameFoldsCaseAndSerbianLetters) {
    const Goods goods[] = {
        {u"1", 1, u"KAFA"},  {u"2", 2, u"Kafa"},      {u"3", 3, u"ČAJ ZELENI"},
        {u"4", 4, u"ĐUBRIVO"}, {u"5", 5, u"KAFA MLEVENA"}, {u"6", 6, u"SOK"},
    };
    for (const Goods& g : goods)
        AddNew(rb, g);
    rb.DeleteByAccountingNo(5);

    // A match may begin anywhere in the name, as "ok" in SOK shows. Empty text finds no rows
    // instead of the whole file. č and đ must fold to their capitals just as k does.
    struct Case { std::u16string text; std::vector<std::u16string> names; } cases[] = {
        {u"kaf", {u"KAFA", u"Kafa"}},        // the deleted "KAFA MLEVENA" never
        {u"čaj", {u"ČAJ ZELENI"}},
        {u"đ", {u"ĐUBRIVO"}},
        {u"ok", {u"SOK"}},
        {u"x", {}},
        {u"", {}},
    };
    for (const auto& c : cases) {
        const int rows = rb.SearchByName(c.text);
        std::vector<std::u16string> names;
        for (int i = 0; i < rows; ++i)
            names.push_back(rb.GetFoundRow(i).name);
        EXPECT_EQ(names, c.names) << sys::toUtf8(c.text);
    }
}

TEST_F(CTrobRbTest, FoundRowTextsAndReadsOncePerRow) {
    AddNew(rb, Goods{u"KF-1", 1, u"Kafa", 12.6, u"kg"});
    AddNew(rb, Goods{u"KF-2", 2, u"Kafa 2", 1234.5});
    ASSERT_EQ(rb.SearchByName(u"kafa"), 2);

    // Counting starts after the search, so only the reads made for fetching rows are measured.
    testing_support::ScopedFileFaults counting;
    const CTrobRb::FoundRow row = rb.GetFoundRow(0);
    // Rows are asked for from 0 but numbered from 1, right-aligned in six places before the point.
    // The price further down has two decimals and a comma, with no mark for thousands: 1234.5
    // becomes 1234,50.
    EXPECT_EQ(row.number, u"     1.");
    EXPECT_EQ(row.code, u"KF-1");
    EXPECT_EQ(row.name, u"Kafa");
    EXPECT_EQ(row.unit, u"kg");
    EXPECT_EQ(row.price, u"12,60");
    const int reads = counting.io().calls(sys::FileCall::Read);
    EXPECT_GT(reads, 0);
    rb.GetFoundRow(0);
    MLib::MString<15> code;
    // GetFoundCode shares the row kept by GetFoundRow, so asking for the text and then the code of
    // one row costs a single fetch. Moving to another row has to read again.
    rb.GetFoundCode(0, code);
    EXPECT_EQ(counting.io().calls(sys::FileCall::Read), reads);  // the same row is not read again
    EXPECT_EQ(code.view(), "KF-1");

    EXPECT_EQ(rb.GetFoundRow(1).number, u"     2.");
    EXPECT_EQ(rb.GetFoundRow(1).price, u"1234,50");
    EXPECT_GT(counting.io().calls(sys::FileCall::Read), reads);
    EXPECT_EQ(rb.GetFoundRow(2).code, u"");  // past the result
}

TEST_F(CTrobRbTest, FoundCodeIsCutAtFourteen) {
    AddNew(rb, Goods{u"X", 1, u"DUGA SIFRA"});
    // A code of 15 bytes without a terminator, as another program may store it.
    std::string file = fileBytes(dir.path() / "TrRb.dat");
    // The file starts with three 32-bit numbers, 12 bytes, and the record with its 2-byte deleted
    // flag, so the code of record 1 begins at byte 14. All 15 bytes are filled, which leaves no
    // room for a terminator.
    file.replace(12 + 2, 15, "ABCDEFGHIJKLMNO");
    rb.Close();
    testing_support::writeFileBytes(dir.path() / "TrRb.dat", file);
    CTrobRb again(dir.folder());
    // The code index still files this record under X, so it is reached by its name.
    ASSERT_EQ(again.SearchByName(u"duga"), 1);
    // An MString<15> keeps one of its 15 bytes for the terminator, so the O is dropped and 14
    // letters remain.
    MLib::MString<15> code;
    again.GetFoundCode(0, code);
    EXPECT_EQ(code.view(), "ABCDEFGHIJKLMN");
}

// The files' journals go with them: a marked one left behind (here one
// claiming 4 GB) would meet the new files.
TEST(CTrobRbCheckFormat, DeletesAnotherLayoutWithItsIndexes) {
    // The second number of the header is the record size, and 93 is the one accepted. A goods file
    // that is missing, or too short for the 12-byte header, counts as another layout too: its
    // indexes would point to records that are not there. want is both the expected return value
    // and whether the files go.
    struct Case { const char* what; std::string bytes; bool missing; bool want; } cases[] = {
        {"stored size 93", testing_support::le32({0, 93, 0}), false, false},
        {"stored size 94", testing_support::le32({0, 94, 0}), false, true},
        {"missing", "", true, true},
        {"5 bytes", "\x01\x02\x03\x04\x05", false, true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        {
            // Goods in the indexes, as an older copy left them.
            CTrobRb rb(dir.folder());
            AddNew(rb, Goods{u"A", 1});
            AddNew(rb, Goods{u"B", 2});
        }
        const std::filesystem::path goods = dir.path() / "TrRb.dat";
        if (c.missing)
            std::filesystem::remove(goods);
        else
            testing_support::writeFileBytes(goods, c.bytes);
        const std::string indexes = fileBytes(dir.path() / "TrRbEan.idx") + fileBytes(dir.path() / "TrRbRx.idx");
        for (const char* name : {"TrRb.dat.jnl", "TrRbEan.idx.jnl", "TrRbRx.idx.jnl"})
            testing_support::writeFileBytes(dir.path() / name, "MJN2" + testing_support::le32({1, 0, 1, 1, 0}));

        EXPECT_EQ(CTrobRb::CheckFormat(dir.folder()), c.want) << c.what;
        // All six files share one fate. An index or journal that outlived the goods file would
        // describe records of a file that no longer exists.
        for (const char* name : {"TrRb.dat", "TrRbEan.idx", "TrRbRx.idx", "TrRb.dat.jnl", "TrRbEan.idx.jnl",
                                 "TrRbRx.idx.jnl"})
            EXPECT_EQ(std::filesystem::exists(dir.path() / name), !c.want) << c.what << " " << name;
        if (!c.want) {
            EXPECT_EQ(fileBytes(goods), c.bytes) << c.what;
            EXPECT_EQ(fileBytes(dir.path() / "TrRbEan.idx") + fileBytes(dir.path() / "TrRbRx.idx"), indexes);
            // The kept case ends here: its goods file is now a bare header while the indexes still
            // hold A and B, so adds and lookups would prove nothing.
            continue;
        }
        // What the full copy does next.
        CTrobRb rb(dir.folder());
        rb.TruncateAll();
        // Record 1 shows that numbering starts afresh, and the miss on A below shows that the old
        // index entries went with their files.
        EXPECT_EQ(AddNew(rb, Goods{u"NOVA", 9}), 1) << c.what;
        EXPECT_EQ(rb.CheckIndexes(), "") << c.what;
        EXPECT_TRUE(rb.FindByCode(u"nova")) << c.what;
        EXPECT_FALSE(rb.FindByCode(u"A")) << c.what;
    }
}

// A size that could not be read is no other layout: the goods stay, and
// the error names the file. Held exclusively is another program's real lock.
TEST(CTrobRbCheckFormat, AFileThatCannotBeReadNowIsAnErrorAndKeepsTheGoods) {
    // Each system error must arrive as its own cause, so that a caller can tell a bad disk from a
    // busy file. An error of 0 marks the case with no injected fault, where a real exclusive lock
    // stands in the way.
    struct Case { const char* what; sys::FileCall call; int error; int cause; } cases[] = {
        {"open fails, EIO", sys::FileCall::Open, EIO, MLib::kHardIO},
        {"no descriptor left", sys::FileCall::Open, EMFILE, MLib::kTooManyOpenFiles},
        {"share lock fails", sys::FileCall::SetLock, ENOLCK, MLib::kGeneric},
        {"read fails, EIO", sys::FileCall::Read, EIO, MLib::kHardIO},
        {"held exclusively", sys::FileCall::Any, 0, MLib::kSharingViolation},
    };
    for (const auto& c : cases) {
        TempDir dir;
        {
            CTrobRb rb(dir.folder());
            AddNew(rb, Goods{u"A", 1});
            AddNew(rb, Goods{u"B", 2});
        }
        const auto bytes = [&] {
            // The bars keep the three files apart, so bytes that moved from the end of one to the
            // start of the next would not compare equal.
            return fileBytes(dir.path() / "TrRb.dat") + "|" + fileBytes(dir.path() / "TrRbEan.idx") + "|" +
                   fileBytes(dir.path() / "TrRbRx.idx");
        };
        const std::string before = bytes();
        const std::string goods = (dir.path() / "TrRb.dat").string();
        int holder = -1;
        if (c.error == 0) {
            ASSERT_EQ(sys::currentFileIo().open(goods, sys::OpenMode::OpenExisting, holder), 0);
            ASSERT_EQ(sys::takeShareLock(sys::currentFileIo(), holder, sys::ShareMode::Exclusive), 0);
        }
        // Stays -1 if CheckFormat throws nothing, which matches no expected cause and fails the
        // check below.
        int cause = -1;
        std::u16string path;
        {
            // The faults end with this block; otherwise the later reads and the reopening would
            // run through them as well.
            testing_support::ScopedFileFaults faults;
            if (c.error != 0)
                faults.io().failAt(c.call, 1, c.error);
            try {
                CTrobRb::CheckFormat(dir.folder());
            } catch (const MLib::MFileException& e) {
                cause = e.Cause();
                path = e.Path();
            }
        }
        // The holder must be closed before rb opens the folder below, or rb would meet the same
        // sharing violation.
        if (holder >= 0)
            sys::currentFileIo().close(holder);
        EXPECT_EQ(cause, c.cause) << c.what;
        EXPECT_EQ(path, sys::fromUtf8(goods)) << c.what;
        EXPECT_EQ(bytes(), before) << c.what;
        CTrobRb rb(dir.folder());
        EXPECT_TRUE(rb.FindByCode(u"B")) << c.what;
        EXPECT_EQ(rb.CheckIndexes(), "") << c.what;
    }
}

TEST_F(CTrobRbTest, TruncateAllEmptiesTheFileAndBothIndexes) {
    for (int i = 1; i <= 60; ++i)  // more than one leaf
        AddNew(rb, Goods{u"K" + sys::fromUtf8(std::to_string(i)), i});
    // Leaves an entry under number 0, so the truncation has a free place to forget as well. If it
    // stayed, the add at the end would get record 3 instead of 1.
    rb.DeleteByAccountingNo(3);
    rb.TruncateAll();
    EXPECT_EQ(rb.GetRecordCount(), 0);
    EXPECT_EQ(rb.GetRecordNumber(), 0);
    EXPECT_EQ(rb.Rec().GetCode(), u"0");
    // An emptied index is cut back to its four header numbers, 16 bytes, with no old leaf behind
    // them. The second number differs between the two indexes.
    const std::string empty = testing_support::le32({0, 1020, 4, 0});
    EXPECT_EQ(fileBytes(dir.path() / "TrRbEan.idx"), empty);
    EXPECT_EQ(fileBytes(dir.path() / "TrRbRx.idx"), testing_support::le32({0, 1016, 4, 0}));
    EXPECT_FALSE(rb.FindByCode(u"K1"));
    EXPECT_EQ(AddNew(rb, Goods{u"K1", 1}), 1);
    EXPECT_EQ(rb.CheckIndexes(), "");
}

TEST(CTrobRbOpen, AnotherRecordSizeIsReportedAndPassedOn) {
    TempDir dir;
    testing_support::writeFileBytes(dir.path() / "TrRb.dat", testing_support::le32({0, 94, 0}));
    std::vector<std::u16string> reports;
    sys::ScopedErrorReporter report([&](const std::u16string& text) { reports.push_back(text); });
    // The constructor itself opens the files and finds the size 94. Unlike CheckFormat it does not
    // delete them: the problem is reported once and the exception still reaches the caller.
    EXPECT_THROW(CTrobRb rb(dir.folder()), MLib::MFileException);
    EXPECT_EQ(reports.size(), 1u);
}


// The link rewrites the whole file in one update while the form keeps its
// object open; the form's next lookups see the new tree at once, also when
// the writer holds the files through handles of its own (another process,
// or the folder spelled otherwise).
TEST_F(CTrobRbTest, FullRewriteByAnotherObjectIsFoundAtOnce) {
    const auto rewrite = [&](const std::u16string& folder, const char16_t* prefix, int count) {
        CTrobRb link(folder);
        LockSet locks;
        // The locks are gathered before the file is emptied and given up after the last add, which
        // makes the whole rewrite one update for other users of the files.
        link.AddWriteLocks(locks);
        link.TruncateAll();
        for (int i = 1; i <= count; ++i)
            AddNew(link, Goods{prefix + sys::fromUtf8(std::to_string(i)), i});
        locks.UnlockAll();
    };
    struct Case { std::u16string folder; const char16_t* prefix; int count; } cases[] = {
        {dir.folder(), u"A", 150},          // the form's own file objects
        {dir.folder() + u"//", u"B", 300},  // file objects of its own: the tree grows past what the form read
        {dir.folder() + u"//", u"C", 60},   // and shrinks below it
    };
    const char16_t* gone = nullptr;
    for (const auto& c : cases) {
        rewrite(c.folder, c.prefix, c.count);
        const std::u16string last = c.prefix + sys::fromUtf8(std::to_string(c.count));
        // The first and last goods added are both looked up, so a lookup that still followed part
        // of the old tree would be likely to miss one of them.
        for (const std::u16string& code : {std::u16string(c.prefix) + u"1", last})
            EXPECT_TRUE(rb.FindByCode(code)) << sys::toUtf8(code);
        ASSERT_TRUE(rb.FindByAccountingNo(c.count));
        EXPECT_EQ(rb.Rec().GetCode(), last);
        // There is no earlier set in the first round. After the B round, for example, A1 must no
        // longer be found, although rb itself looked it up one round before.
        if (gone) {
            EXPECT_FALSE(rb.FindByCode(std::u16string(gone) + u"1")) << "the copy emptied the file first";
        }
        gone = c.prefix;
    }
    EXPECT_EQ(rb.CheckIndexes(), "");
}

}  // namespace
