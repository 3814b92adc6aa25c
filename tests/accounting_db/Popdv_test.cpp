/*
 * Runs the item table through the life of a document's lines: lines are added to a loaded set,
 * Rekey puts them under a document key, and Load brings them back by owner and key. Records freed
 * by a deletion or a reindex return to later items, so several tests remember a record number and
 * look for it again. The fixture checks the index after each test, which covers the file state
 * that the test leaves behind.
 */
#include "accounting_db/CPopdv.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "foundation/mlib/LockSet.h"
#include "foundation/mlib/Progress.h"
#include "tests/accounting_db/AcctDbFixture.h"

namespace {

class PopdvTest : public ::testing::Test, public testing_support::TwoCompanies {
protected:
    // A fresh object opens the table here, so the check reads what is on file and not the state of
    // the test's own objects.
    void TearDown() override {
        CPopdv p(loc, 2, 0);
        EXPECT_EQ(p.CheckIndex(), "");
    }

    // A new line with its date and kind.
    static int AddLine(CPopdv& p, int32_t date, int32_t kind = 18, double amount = 0) {
        p.GoToLine(0);
        p.Item().date = date;
        p.Item().itemKind = kind;
        p.Item().amount1 = amount;
        return p.WriteLine(true);
    }
    static std::vector<double> Amounts(const std::vector<PopdvLine>& lines) {
        std::vector<double> out;
        for (const PopdvLine& l : lines)
            out.push_back(l.item.amount1);
        return out;
    }

};

TEST_F(PopdvTest, ADocumentLoadsOnlyItsOwnItemsByDateThenLine) {
    {
        CPopdvLink p(loc, 2, 0);
        // Key 0 starts a document with no lines. The lines added next get their key from Rekey,
        // after which Load(17) finds them.
        p.Load(0);
        AddLine(p, 200, 18, 1);
        AddLine(p, 100, 18, 2);
        AddLine(p, 200, 18, 3);
        p.Rekey(17);
        CPopdvLink other(loc, 5, 3);  // the same key in another owner's table
        other.Load(0);
        AddLine(other, 50, 18, 9);
        other.Rekey(17);
    }
    CPopdvLink p(loc, 2, 0);
    EXPECT_EQ(p.Load(17), 3);
    // The line with date 100 comes first although it was added second; the two with date 200 keep
    // their line order.
    EXPECT_EQ(Amounts(p.Lines()), (std::vector<double>{2, 1, 3}));
    EXPECT_EQ(p.GetLineCount(), 3);
    EXPECT_EQ(p.LoadFor(17, 5, 3), 1);
    EXPECT_EQ(p.Load(18), 0);
    p.Unload();
    EXPECT_TRUE(p.Lines().empty());
    // LoadAll and LoadRange cross owners and documents, so the 9 of the other owner, dated 50,
    // leads here.
    EXPECT_EQ(Amounts(p.LoadAll()), (std::vector<double>{9, 2, 1, 3}));
    EXPECT_EQ(Amounts(p.LoadRange(100, 200, 18)), (std::vector<double>{2, 1, 3}));
    // Kind -1 does not filter: both items have kind 18, and the range ending at 150 leaves out
    // those of date 200.
    EXPECT_EQ(Amounts(p.LoadRange(0, 150, -1)), (std::vector<double>{9, 2}));
}

TEST_F(PopdvTest, DeletingTheMiddleLineFreesItsRecordAndRenumbers) {
    CPopdvLink p(loc, 2, 0);
    p.Load(0);
    for (int i = 1; i <= 3; ++i)
        AddLine(p, 100, 18, i);
    p.Rekey(5);
    p.Load(5);
    p.GoToLine(2);
    // The record number has to be read before Delete, which makes another line current.
    const int freed = p.GetRecNo();
    p.Delete();
    EXPECT_EQ(p.GetLineCount(), 2);
    EXPECT_EQ(+p.Item().line, 1);  // line 1 is current
    EXPECT_EQ(+p.Lines()[1].item.line, 2);
    EXPECT_EQ(+p.Lines()[1].item.amount1, 3);
    // The freed record goes to the next new item.
    CPopdvLink q(loc, 2, 0);
    q.Load(0);
    AddLine(q, 100, 18, 7);
    q.Rekey(6);
    EXPECT_EQ(q.Lines()[0].recNo, freed);
    // Rekey(0) deletes every loaded item.
    p.Rekey(0);
    EXPECT_EQ(p.Load(5), 0);
}

TEST_F(PopdvTest, ANewItemWithoutDocumentWritesNothing) {
    CPopdv p(loc, 2, 0);
    p.GoToLine(0);
    p.Item().itemKind = 18;
    // The item has a kind but no document key, so Write returns 0 and the file does not grow.
    EXPECT_EQ(p.Write(), 0);
    EXPECT_EQ(p.GetRecordCount(), 0);
}

TEST_F(PopdvTest, LineNumbersPastTheEndAreRefused) {
    CPopdv p(loc, 2, 0);
    p.LoadLines(0);
    AddLine(p, 100);
    p.GoToLine(2);  // one past the end: a blank line
    EXPECT_EQ(p.Lines().size(), 2u);
    // With two lines held, 3 would be the next blank line; 4 would leave a gap.
    EXPECT_THROW(p.GoToLine(4), std::out_of_range);
    p.Item().line = 9;
    EXPECT_THROW(p.WriteLine(false), std::out_of_range);
}

TEST_F(PopdvTest, ReindexFreesItemsThatNeverGotAKind) {
    int freed;
    {
        CPopdvLink p(loc, 2, 0);
        p.Load(0);
        AddLine(p, 100, -1, 1);
        AddLine(p, 100, 18, 2);
        p.Rekey(4);
        freed = p.Lines()[0].recNo;
    }
    // The pointer is borrowed: the window belongs to the progress scope, so it is read while outer
    // is alive. The factory is set before that scope opens, or the window would not be recorded.
    HeadlessProgressWindow* seen = nullptr;
    const ScopedProgressWindowFactory recorded([&](ProgressWindow** slot, bool show) {
        return seen = new HeadlessProgressWindow(slot, show);
    });
    ProgressWindow* slot = nullptr;
    const ProgressDlgScope outer(&slot, true);
    CPopdvLink p(loc, 2, 0);
    EXPECT_EQ(p.Reindex(&slot), 1);
    EXPECT_EQ(seen->title, u"Izvod");
    ASSERT_FALSE(seen->lines.empty());
    EXPECT_EQ(seen->lines.back(), u"REINDEKSIRANJE STAVKI POPDV");
    EXPECT_EQ(p.Load(4), 1);
    EXPECT_EQ(+p.Lines()[0].item.amount1, 2);
    p.Load(0);
    AddLine(p, 1, 18, 5);
    p.Rekey(8);
    EXPECT_EQ(p.Lines()[0].recNo, freed);
}

// A new item of document 7 took a free record; the record reached the file
// but not its key, so the index still lists it as free. A new document
// starts empty and does not take that item over.
TEST_F(PopdvTest, AnItemOnFileStillListedAsFreeIsNoNewDocumentsLine) {
    int r = 0;
    {
        CPopdvLink p(loc, 2, 0);
        p.Load(0);
        AddLine(p, 100, 18, 1);
        p.Rekey(6);
        r = p.Lines()[0].recNo;
        // Frees record r in the index, so that the write below puts a live item where the index
        // still says free.
        p.Rekey(0);
    }
    CPopdvLink p(loc, 2, 0);
    {
        POPDV owned = POPDV::Empty();
        owned.ownerKind = 2;
        owned.documentKey = 7;
        owned.line = 1;
        owned.itemKind = 18;
        owned.date = 100;
        owned.amount1 = 7;
        LockSet locks;
        p.AddWriteLocks(locks);
        // Writing through the file reference goes past the index update that a normal Write makes.
        p.FileRef().WriteRecord(&owned, r);
        locks.UnlockAll();
    }
    p.Unload();
    EXPECT_TRUE(p.Lines().empty());
    AddLine(p, 200, 18, 8);
    p.Rekey(8);
    CPopdvLink q(loc, 2, 0);
    q.Load(8);
    // Just the 8 shows up: the item with amount 7 was neither taken over nor given key 8.
    EXPECT_EQ(Amounts(q.Lines()), (std::vector<double>{8}));
}

}  // namespace
