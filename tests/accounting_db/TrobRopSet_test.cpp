/*
 * Drives a set of line records that lives in memory and in one numbered file, with each test
 * starting from an empty set in its own temporary folder. A line is built by clearing the current
 * line, filling it and storing it into the vector. It reaches the disk only through WriteLines,
 * called while a LockSet holds the set's write locks, and LoadLines replaces the vector with
 * records read back. Line numbers and record numbers count from 1, and line number 0 means that
 * nothing is selected.
 */
#include "accounting_db/CTrobRopSet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "foundation/mlib/LockSet.h"
#include "foundation/mlib/MFileException.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/TempDir.h"
#include "tests/support/ByValue.h"
#include "tests/support/ReceiptBuilder.h"

namespace {

// Price comes before quantity here, so MakeLine(7, 1.50, 2) is a quantity of 2 of goods 7 at 1.50.
TROBROP MakeLine(int goods, double price, double quantity) {
    return testing_support::LineSpec{.goods = goods, .quantity = quantity, .price = price}.Line();
}

class TrobRopSetTest : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    // Declared after dir, so the folder exists before the set opens its file there and outlives
    // the set.
    CTrobRopSet set{dir.folder(), 4};

    // Clear before each line drops the selection, so every StoreLine appends. With false it does
    // not merge either: two lines of equal goods and price stay two.
    void Fill(std::initializer_list<TROBROP> lines) {
        set.ClearLines();
        for (const TROBROP& l : lines) {
            set.Clear();
            set.Line() = l;
            set.StoreLine(false);
        }
    }
    // Records 1..n of the file with goods numbers 1..n.
    void FillFile(int n) {
        Fill({});
        for (int i = 1; i <= n; ++i) {
            set.Clear();
            set.Line() = MakeLine(i, 1, 1);
            set.StoreLine(false);
        }
        // The locks last as long as this object, here to the end of the function, so it must be
        // made before WriteLines and outlive it. The lines also stay in memory afterwards.
        LockSet locks;
        set.AddWriteLocks(locks);
        set.WriteLines(1);
    }
    std::vector<int> Goods() const {
        std::vector<int> out;
        // The unary plus hands push_back a plain int instead of a reference to the record's
        // member.
        for (const TROBROP& l : set.Lines())
            out.push_back(+l.goods);
        return out;
    }
};

TEST_F(TrobRopSetTest, OpensTheNumberedLineFile) {
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "TrRop04.dat"));
    EXPECT_EQ(set.GetRecordCount(), 0);
}

TEST_F(TrobRopSetTest, StoreLineMergesOnlyNewLines) {
    struct Case {
        const char* what;
        std::vector<TROBROP> vector;
        int select;  // 0: a new line
        TROBROP current;
        std::vector<double> quantities;
        int lineNo;
    } cases[] = {
        {"new line of equal goods and price joins it", {MakeLine(7, 1.50, 2)}, 0, MakeLine(7, 1.50, 1), {3}, 1},
        {"another price is a new line", {MakeLine(7, 1.50, 2)}, 0, MakeLine(7, 1.55, 1), {2, 1}, 2},
        {"a stored line stored again keeps its quantity", {MakeLine(7, 1.50, 2)}, 1, MakeLine(7, 1.50, 2), {2}, 1},
        {"a stored line replaces itself, not an equal one before it",
         {MakeLine(7, 1.40, 1), MakeLine(7, 1.40, 1)}, 2, MakeLine(7, 1.40, 5), {1, 5}, 2},
    };
    for (const auto& c : cases) {
        set.ClearLines();
        for (const TROBROP& l : c.vector) {
            set.Clear();
            set.Line() = l;
            set.StoreLine(false);
        }
        set.SelectLine(c.select);
        set.Line() = c.current;
        set.StoreLine(true);
        std::vector<double> q;
        for (const TROBROP& l : set.Lines())
            q.push_back(+l.quantity);
        EXPECT_EQ(q, c.quantities) << c.what;
        EXPECT_EQ(set.GetLineNo(), c.lineNo) << c.what;
        // The current line must show the merged result as well: 3 in the first case, not the 1
        // that was entered.
        EXPECT_EQ(ByValue(set.Line().quantity), +set.Lines()[c.lineNo - 1].quantity) << c.what;
    }
}

TEST_F(TrobRopSetTest, DeleteCurrentLineSelectsTheNeighbour) {
    struct Case { int lines, remove; std::vector<int> left; int selected; } cases[] = {
        {3, 3, {1, 2}, 2},
        {1, 1, {}, 0},
        {3, 1, {2, 3}, 1},
        {3, 2, {1, 3}, 2},
    };
    for (const auto& c : cases) {
        set.ClearLines();
        for (int i = 1; i <= c.lines; ++i) {
            set.Clear();
            set.Line() = MakeLine(i, 1, 1);
            set.StoreLine(false);
        }
        set.SelectLine(c.remove);
        set.DeleteCurrentLine();
        EXPECT_EQ(Goods(), c.left) << c.lines << "/" << c.remove;
        EXPECT_EQ(set.GetLineNo(), c.selected);
        EXPECT_EQ(ByValue(set.Line().goods), c.selected ? c.left[c.selected - 1] : 0);
    }
    set.Clear();
    set.DeleteCurrentLine();  // nothing selected: nothing happens
    EXPECT_EQ(Goods(), (std::vector<int>{1, 3}));
}

TEST_F(TrobRopSetTest, SelectLineOutsideTheVectorThrowsAndChangesNothing) {
    Fill({MakeLine(1, 1, 1), MakeLine(2, 1, 1)});
    set.SelectLine(2);
    EXPECT_THROW(set.SelectLine(3), std::out_of_range);
    EXPECT_THROW(set.SelectLine(-1), std::out_of_range);
    EXPECT_EQ(set.GetLineNo(), 2);
    EXPECT_EQ(ByValue(set.Line().goods), 2);
}

TEST_F(TrobRopSetTest, LoadLinesTakesOnlyRecordsThatExist) {
    FillFile(6);
    // The range asked for is cut to records 1 to 6: 5+4 would be 5 to 8 and gives 5 and 6, while
    // -2+5 would be -2 to 2 and gives 1 and 2. With 2147483647 as the count, first + count does
    // not fit an int, so the cut has to work without that sum overflowing.
    struct Case { int first, count; std::vector<int> goods; } cases[] = {
        {5, 4, {5, 6}},
        {1, -1, {}},
        {3, 2147483647, {3, 4, 5, 6}},  // no huge reservation
        {-2, 5, {1, 2}},
        {2147483647, 2147483647, {}},
    };
    for (const auto& c : cases) {
        // A leftover value, so the check for 0 below shows that every load also clears the current
        // line, even one that finds no records.
        set.Line().goods = 99;
        set.LoadLines(c.first, c.count);
        EXPECT_EQ(Goods(), c.goods) << c.first << "+" << c.count;
        EXPECT_LE(set.Lines().capacity(), 6u);
        EXPECT_EQ(ByValue(set.Line().goods), 0);
    }
}

// A line count another program left far past the file's end: what a load
// reserves is bounded by the lines on the disk, and a load that reaches the
// end fails as a damaged file (cause 14), keeping the lines it had.
TEST_F(TrobRopSetTest, LoadLinesUnderACountPastTheFileIsBounded) {
    FillFile(6);
    const std::filesystem::path path = dir.path() / "TrRop04.dat";
    std::string bytes = testing_support::fileBytes(path);
    // The file starts with its record count as an int32. It is overwritten while the set has the
    // file open, and the loads below must go by the count now on the disk.
    testing_support::setValueAt<int32_t>(bytes, 0, 0x7FFFFFFF);
    testing_support::writeFileBytes(path, bytes);

    set.LoadLines(5, 2);
    EXPECT_EQ(Goods(), (std::vector<int>{5, 6})) << "a run the file holds loads";
    EXPECT_LE(set.Lines().capacity(), 2u);
    // Even the small run 5+4 fails now. With a true count of 6 it would be cut to two lines, but
    // this count promises records 7 and 8, which the file does not hold.
    for (const auto& [first, count] : {std::pair{3, 0x7FFFFFFF}, {5, 4}, {1, 0x7FFFFFFF}}) {
        try {
            set.LoadLines(first, count);
            ADD_FAILURE() << first << "+" << count << " loaded";
        } catch (const MLib::MFileException& e) {
            EXPECT_EQ(e.Cause(), MLib::kEndOfFile) << first << "+" << count;
        }
        EXPECT_EQ(Goods(), (std::vector<int>{5, 6}));
    }
}

// A count that names a line the file holds only in part (a write cut off):
// the missing fields load as zeros, not as those of the line before.
TEST_F(TrobRopSetTest, ALineCutShortLoadsZerosPastTheCut) {
    FillFile(2);
    std::filesystem::resize_file(dir.path() / "TrRop04.dat", 12 + 34 + 6);  // line 2 ends after its goods
    set.LoadLines(1, 2);
    ASSERT_EQ(Goods(), (std::vector<int>{1, 2}));
    EXPECT_EQ(ByValue(set.Lines()[1].price), 0.0);
    EXPECT_EQ(ByValue(set.Lines()[1].quantity), 0.0);
}

TEST_F(TrobRopSetTest, WriteLinesPutsTheRunFromTheFirstRecord) {
    FillFile(2);
    Fill({MakeLine(8, 2, 1), MakeLine(9, 2, 1)});
    {
        LockSet locks;
        set.AddWriteLocks(locks);
        set.WriteLines(2);
    }
    set.LoadLines(1, 3);
    EXPECT_EQ(Goods(), (std::vector<int>{1, 8, 9}));
    set.Truncate(1);
    EXPECT_EQ(set.GetRecordCount(), 1);
    set.TruncateAll();
    EXPECT_EQ(set.GetRecordCount(), 0);
}

TEST_F(TrobRopSetTest, HeldLinesComeBackOnce) {
    Fill({MakeLine(1, 1, 1), MakeLine(2, 1, 1)});
    set.SaveHeldLines();
    Fill({MakeLine(3, 1, 1)});
    set.RestoreHeldLines();
    EXPECT_EQ(Goods(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(set.HeldLines().empty());
    // The first restore emptied the held lines, so a second one replaces the current lines with
    // none.
    set.RestoreHeldLines();
    EXPECT_TRUE(set.Lines().empty());
}

TEST_F(TrobRopSetTest, AssignmentTakesLinesButKeepsTheLineNumberAndHeldLines) {
    Fill({MakeLine(1, 1, 1), MakeLine(2, 1, 1), MakeLine(3, 1, 1)});
    set.SaveHeldLines();
    set.SelectLine(3);

    CTrobRopSet other(set);  // opens no file
    EXPECT_FALSE(other.FileRef().IsOpen());
    other.ClearLines();
    other.Line() = MakeLine(5, 1, 1);
    other.StoreLine(false);
    // Changed but not stored, so the vector holds goods 5 while the current line says 6. The
    // assignment must carry both over as they are.
    other.Line().goods = 6;

    set = other;
    EXPECT_EQ(Goods(), std::vector<int>{5});
    EXPECT_EQ(ByValue(set.Line().goods), 6);
    // The number stays 3 although only one line is left, so after an assignment it need not name
    // an existing line.
    EXPECT_EQ(set.GetLineNo(), 3);
    EXPECT_EQ(set.HeldLines().size(), 3u);
}

TEST_F(TrobRopSetTest, DeletedFlagMarksAnEmptyLine) {
    TROBROP l = MakeLine(1, 1, 1);
    EXPECT_FALSE(set.IsEmptyRecord(&l));
    set.Line() = l;
    set.MarkDeleted();
    EXPECT_TRUE(set.IsEmptyRecord(set.GetRecord()));
}

}  // namespace
