// Goods turnover: posting documents into the stock of their articles, taking
// changed lines back, refused and failed postings, the stock card, line
// values, the line operations and the goods documents built on them.
#include "accounting_db/CRop.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>

#include "accounting_db/CAcctDbContext.h"
#include "accounting_db/Premises.h"
#include "accounting_db/RobDocHdr.h"
#include "foundation/mlib/CTime.h"
#include "platform/sys/utf.h"
#include "tests/accounting_db/AcctDbFixture.h"
#include "tests/support/ByValue.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScopedFileFaults.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScopedSleeper.h"

namespace {

using testing_support::AddArticle;
using testing_support::CheckGoodsIndexes;
using testing_support::GoodsYear;

// The time goes through CTime, and noon as the default hour leaves hours of room on both sides of
// the day, so a one-hour clock change cannot push a date onto its neighbour. Tests that need the
// edge of a period pass the hour, such as 0 for its start.
int32_t Day(int y, int m, int d, int h = 12) { return static_cast<int32_t>(MLib::CTime(y, m, d, h, 0, 0).GetTime()); }

using Line = testing_support::TurnoverLine;

void Stage(CRop& rop, const std::vector<Line>& lines) { testing_support::StageLines(rop, lines); }

// Every file of the year and its company folder, by name; of a journal of
// in-place changes only whether it holds one (an emptied one keeps its
// last bytes past its mark).
std::map<std::string, std::string> Files(const std::filesystem::path& year) {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(year)) {
        if (!e.is_regular_file())
            continue;
        const std::string bytes = testing_support::fileBytes(e.path());
        out[e.path().string()] = e.path().extension() == ".jnl" ? std::to_string(bytes.starts_with("MJN2")) : bytes;
    }
    return out;
}

// Each test gets a new year with 100 apples at 10, 50 pears at 5 and a box that counts as 12
// apples. Goods and turnover stay open in the fixture while tests open more CRop objects on the
// same location, so what one object posts is read back through another. TearDown then compares the
// indexes with their records, which puts a check on index upkeep behind each posting test.
class TurnoverTest : public ::testing::Test {
protected:
    void SetUp() override {
        PriceDecimals = 2;
        QuantityDecimals = 3;
        goods = std::make_unique<CRobaSet>(year.location);
        apple = AddArticle(*goods, {"A1", "Jabuka", "kom", 1, 10.0, 100});
        // AddArticle returns the premises record, while Main() is left standing on the master just
        // added. Its number has to be taken before the next article moves it; the box below needs
        // it to name the apple as its base.
        appleMaster = goods->Main().GetRecNo();
        pear = AddArticle(*goods, {"K1", "Kruska", "kom", 1, 5.0, 50});
        pearMaster = goods->Main().GetRecNo();
        box = AddArticle(*goods, {"A12", "Jabuka gajba", "kom", 1, 0, 0, appleMaster, 12});
        rop = std::make_unique<CRop>(year.location);
    }
    void TearDown() override {
        EXPECT_EQ(CheckGoodsIndexes(*goods), "");
        if (!orphansExpected) {
            EXPECT_EQ(CheckTurnoverIndexes(), "");
        }
        PriceDecimals = 0;
        QuantityDecimals = 0;
    }
    std::string CheckTurnoverIndexes() {
        MLib::MFileRef& f = rop->FileRef();
        auto rec = [](const char* bytes) {
            ROP r;
            std::memcpy(&r, bytes, sizeof r);
            return r;
        };
        std::string out;
        // Check asks the callback which keys a record should have and holds the index against the
        // answer. A free record, kind 0, is listed in the goods index under key 0, where a free
        // one can be looked up, and is left out of the number index. If the two callbacks treated
        // free records alike, one index would be reported wrong after a line is taken back.
        const auto rb = rop->GoodsIndex().Check(f.GetRecordCount(), [&](int n, std::vector<int>& keys) {
            std::vector<char> b(sizeof(ROP));
            f.ReadRecord(b.data(), n);
            const ROP r = rec(b.data());
            keys.push_back(r.kind == 0 ? 0 : r.goodsKey);
        });
        const auto stp = rop->NumberIndex().Check(f.GetRecordCount(), [&](int n, std::vector<unsigned>& keys) {
            std::vector<char> b(sizeof(ROP));
            f.ReadRecord(b.data(), n);
            const ROP r = rec(b.data());
            if (r.kind != 0)
                keys.push_back(unsigned{r.turnoverNo});
        });
        if (!rb.Clean())
            out += "RopRb: " + rb.Text();
        if (!stp.Clean())
            out += "RopStp: " + stp.Text();
        return out;
    }
    ROBAOBJ Stored(int premises) {
        ROBAOBJ o;
        goods->Obj().ReadStored(o, premises);
        return o;
    }
    uint32_t Post(const std::vector<Line>& lines, int16_t kind, int docRecNo = 1, int32_t date = 0) {
        Stage(*rop, lines);
        return rop->PostDocument(docRecNo, MLib::DTime::FromValue(date ? date : Day(2024, 5, 6)), kind, *goods);
    }
    // The walk starts at the first entry for n and runs on into higher numbers, so it has to stop
    // at the first other key; without that test it would count the turnover of later documents
    // too. The count comes from the index, not from the records.
    int RecordsOf(uint32_t n) {
        int count = 0;
        rop->NumberIndex().BeginWalk(n);
        while (auto e = rop->NumberIndex().NextEntry()) {
            if (e->key != n || e->record == 0)
                break;
            ++count;
        }
        return count;
    }

    GoodsYear year;
    std::unique_ptr<CRobaSet> goods;
    std::unique_ptr<CRop> rop;
    // apple, pear and box are premises record numbers, the form that a line's article and Stored
    // take. A master number is a record of Main(), as GoToMaster and the base of a package take
    // it.
    int apple = 0, appleMaster = 0, pear = 0, pearMaster = 0, box = 0;
    bool orphansExpected = false;
};

TEST_F(TurnoverTest, ANewDocumentTakesTheNextNumberOrThePreset) {
    // The cases run in order on one year, so each header is the starting point of the next: after
    // the preset 50 an unset preset gives 51, and after the preset 7 it gives 52 and not 8, since
    // the header still stands at 51.
    struct Case { uint32_t preset; uint32_t number; uint32_t header; } cases[] = {
        {0, 1, 1},
        {0, 2, 2},
        {50, 50, 50},
        {0, 51, 51},
        {7, 7, 51},  // an earlier number never lowers the header
        {0, 52, 52},
    };
    for (const auto& c : cases) {
        CRop doc(year.location);
        doc.presetTurnoverNo = c.preset;
        Stage(doc, {{apple, 1}});
        EXPECT_EQ(doc.PostDocument(1, MLib::DTime::FromValue(Day(2024, 5, 6)), 4, *goods), c.number);
        EXPECT_EQ(doc.GetTurnoverNo(), c.number);
        EXPECT_EQ(doc.GetLastTurnoverNo(), c.header);
    }
    EXPECT_DOUBLE_EQ(ByValue(Stored(apple).stock), 94);
}

TEST_F(TurnoverTest, ReceiptsMoveStockAndAnUnchangedRepostWritesNothing) {
    const uint32_t n = Post({{apple, 3, 10}, {pear, 2.5, 5}}, 4);
    EXPECT_EQ(RecordsOf(n), 2);
    EXPECT_DOUBLE_EQ(ByValue(Stored(apple).stock), 97);
    EXPECT_DOUBLE_EQ(ByValue(Stored(pear).stock), 47.5);
    EXPECT_EQ(ByValue(Stored(apple).lastPriceTurnover), 0u) << "a receipt sets no price";
    EXPECT_EQ(ByValue(rop->LineAt(1).goodsKey), apple);
    EXPECT_EQ(ByValue(rop->LineAt(2).turnoverNo), n);

    CRop again(year.location);
    again.LoadLines(static_cast<int32_t>(n));
    ASSERT_EQ(again.GetLineCount(), 2);
    EXPECT_EQ(ByValue(again.LineAt(1).article), apple);
    // Placed after LoadLines and given no fault, it just counts. Zero writes means that neither
    // the records, the stock nor the last-number header is written.
    testing_support::ScopedFileFaults counting;
    EXPECT_EQ(again.PostDocument(1, MLib::DTime::FromValue(Day(2024, 5, 6)), 4, *goods), n);
    EXPECT_EQ(counting.io().calls(sys::FileCall::Write), 0);
    EXPECT_EQ(again.PriceChanges().Size(), 2u);
    EXPECT_EQ(again.PriceChanges().GetAt(1), 0);
    EXPECT_EQ(again.PriceChanges().GetAt(2), 0);
}

TEST_F(TurnoverTest, AChangedLineIsTakenBackAndItsRecordReused) {
    const uint32_t n = Post({{apple, 3}, {pear, 2}}, 4);
    const int count = rop->GetRecordCount();
    // GoToLine makes a held line the working line and WriteLine(false) puts it back among the held
    // ones; an edit without WriteLine would not reach the posting.
    rop->GoToLine(1);
    rop->Line().quantity = 5;
    rop->WriteLine(false);
    rop->PostDocument(1, MLib::DTime::FromValue(Day(2024, 5, 6)), 4, *goods);
    // The old 3 are given back before the new 5 are taken: 100 - 3 + 3 - 5 = 95. The pear line is
    // the same as before and stays applied once, at 50 - 2.
    EXPECT_DOUBLE_EQ(ByValue(Stored(apple).stock), 95);
    EXPECT_DOUBLE_EQ(ByValue(Stored(pear).stock), 48);
    EXPECT_EQ(rop->GetRecordCount(), count) << "the freed record is taken again";
    EXPECT_EQ(rop->GoodsIndex().Find(0), 0) << "no free record left";
    EXPECT_EQ(RecordsOf(n), 2);

    // The last line removed: its record is taken back and freed.
    const int32_t last[] = {2};
    rop->DeleteLines(last);
    rop->PostDocument(1, MLib::DTime::FromValue(Day(2024, 5, 6)), 4, *goods);
    EXPECT_DOUBLE_EQ(ByValue(Stored(pear).stock), 50);
    EXPECT_DOUBLE_EQ(ByValue(Stored(apple).stock), 95);
    EXPECT_EQ(RecordsOf(n), 1);
    EXPECT_NE(rop->GoodsIndex().Find(0), 0);
}

TEST_F(TurnoverTest, APackageLineMovesItsBaseAndSetsTheBasePrice) {
    // A purchase (kind 2 sets the selling price) of 2 boxes of 12 at 240.
    const uint32_t n = Post({{box, 2, 240}}, 2);
    // The posting turns the box into its base: 2 boxes of 12 add 24 apples to 100, and 240 a box
    // gives 240 / 12 = 20 as the apple's selling price.
    const ROBAOBJ a = Stored(apple);
    EXPECT_DOUBLE_EQ(ByValue(a.stock), 124);
    EXPECT_DOUBLE_EQ(ByValue(a.price), 20);
    EXPECT_EQ(ByValue(a.lastPriceTurnover), n);
    EXPECT_EQ(ByValue(rop->LineAt(1).goodsKey), apple);
    EXPECT_EQ(rop->PriceChanges().GetAt(1), 1);
    std::vector<ROP> list;
    // The record is filed under the apple as goodsKey but keeps the box as its article, so the
    // apple's turnover finds it and can still tell what was on the line.
    EXPECT_EQ(rop->LoadGoodsTurnover(list, apple, true), 1);
    EXPECT_EQ(ByValue(list[0].article), box);

    // Taken back: the stock comes back, the price stays, +102 is cleared.
    rop->ClearLines();
    rop->PostDocument(1, MLib::DTime::FromValue(Day(2024, 5, 6)), 2, *goods);
    EXPECT_DOUBLE_EQ(ByValue(Stored(apple).stock), 100);
    EXPECT_DOUBLE_EQ(ByValue(Stored(apple).price), 20);
    EXPECT_EQ(ByValue(Stored(apple).lastPriceTurnover), 0u);
}

TEST_F(TurnoverTest, AReceiptMovedBetweenStockAndNoStockKeepsItsRecords) {
    // A change of kind between 4 and -1000 is expected to leave the records and the stock as they
    // were, with no write at all. With fresh set, equal lines are staged anew before the second
    // posting, so the match cannot rest on lines kept from the first; the document's number still
    // comes from doc.
    struct Case { int16_t first; int16_t second; bool fresh; } cases[] = {
        {4, -1000, false}, {-1000, 4, false}, {4, -1000, true}, {-1000, 4, true},
    };
    for (const auto& c : cases) {
        CRop doc(year.location);
        Stage(doc, {{apple, 1, 10}});
        const uint32_t n = doc.PostDocument(1, MLib::DTime::FromValue(Day(2024, 5, 6)), c.first, *goods);
        if (c.fresh)
            Stage(doc, {{apple, 1, 10}});
        const double stock = Stored(apple).stock;
        testing_support::ScopedFileFaults counting;
        EXPECT_EQ(doc.PostDocument(1, MLib::DTime::FromValue(Day(2024, 5, 6)), c.second, *goods), n);
        EXPECT_EQ(counting.io().calls(sys::FileCall::Write), 0) << c.first << " fresh " << c.fresh;
        EXPECT_DOUBLE_EQ(ByValue(Stored(apple).stock), stock);
    }
}

TEST_F(TurnoverTest, KindFiveSetsThePriceOnlyWithItsSwitch) {
    // The order matters: the case that sets the price comes last, because it leaves 12.5 on the
    // stored apple and a later case expecting 10 would fail. Of the values tried, 1 turns the
    // switch on and 2 acts like 0. The quantity of 4 moves no stock for this kind.
    struct Case { int16_t setsPrice; double price; } cases[] = {{0, 10}, {2, 10}, {1, 12.5}};
    for (const auto& c : cases) {
        CRop doc(year.location);
        Stage(doc, {{apple, 4, 12.5}});
        doc.GoToLine(1);
        doc.Line().SetSetsPrice80(c.setsPrice);
        doc.WriteLine(false);
        doc.PostDocument(1, MLib::DTime::FromValue(Day(2024, 5, 6)), 5, *goods);
        EXPECT_DOUBLE_EQ(ByValue(Stored(apple).price), c.price) << c.setsPrice;
        EXPECT_DOUBLE_EQ(ByValue(Stored(apple).stock), 100) << c.setsPrice;
    }
}

TEST_F(TurnoverTest, AnOldPriceDocumentPostedAgainLeavesANewerBasePrice) {
    CRop older(year.location);
    Stage(older, {{box, 1, 120}});  // the base at 10
    older.PostDocument(1, MLib::DTime::FromValue(Day(2024, 5, 6)), 2, *goods);
    CRop newer(year.location);
    Stage(newer, {{apple, 1, 15}});
    newer.PostDocument(2, MLib::DTime::FromValue(Day(2024, 5, 7)), 2, *goods);
    EXPECT_DOUBLE_EQ(ByValue(Stored(apple).price), 15);

    older.GoToLine(1);
    older.Line().quantity = 2;
    older.WriteLine(false);
    // Applying the box again would set 120 / 12 = 10 once more if the posting did not see that the
    // last price came from the newer document. The quantity still counts: 100 + 24 from two boxes
    // + 1 apple = 125.
    older.PostDocument(1, MLib::DTime::FromValue(Day(2024, 5, 6)), 2, *goods);
    EXPECT_DOUBLE_EQ(ByValue(Stored(apple).price), 15) << "the newer document's price stays";
    EXPECT_DOUBLE_EQ(ByValue(Stored(apple).stock), 100 + 24 + 1);
}

TEST_F(TurnoverTest, ALineThatCannotMoveStockRefusesThePostingBeforeAnyWrite) {
    const int gone = AddArticle(*goods, {"G1", "Obrisana"});
    goods->GoToPremisesRecord(gone);
    goods->Record().o.deleted = 1;
    goods->Write();
    // A live premises record whose master alone is deleted.
    const int orphan = AddArticle(*goods, {"O1", "Siroce"});
    goods->Main().Delete();

    struct Case { const char* what; int article; } cases[] = {
        {"deleted article", gone}, {"article above the count", 99}, {"deleted master", orphan}, {"article 0", 0},
    };
    for (const auto& c : cases) {
        const auto before = Files(year.db.YearPath());
        const int masters = goods->Main().GetRecordCount();
        try {
            Post({{apple, 1}, {c.article, 1}}, 4);
            ADD_FAILURE() << c.what << ": posted";
        } catch (const TurnoverArticleError& e) {
            EXPECT_EQ(e.Line(), 2) << c.what;
            EXPECT_EQ(e.Article(), c.article) << c.what;
        }
        EXPECT_TRUE(Files(year.db.YearPath()) == before) << c.what;
        EXPECT_EQ(goods->Main().GetRecordCount(), masters) << c.what;
        EXPECT_EQ(goods->Main().FindCode("0"), 0) << c.what;
        // The number stays 0, so the next case posts a new document with the same rop. A lock left
        // held by the throw would show in the two levels below.
        EXPECT_EQ(rop->GetTurnoverNo(), 0u) << c.what;
        EXPECT_EQ(rop->FileRef().File()->GetLockLevel(), 0) << c.what;
        EXPECT_EQ(goods->Obj().FileRef().File()->GetLockLevel(), 0) << c.what;
    }
}

TEST_F(TurnoverTest, ADocumentWhoseArticleWentCanStillBeEmptied) {
    const uint32_t n = Post({{apple, 3}, {pear, 2}}, 4);
    goods->GoToPremisesRecord(pear);
    goods->Record().o.deleted = 1;
    goods->Write();
    const ROBAOBJ pearBefore = Stored(pear);
    // Unchanged lines are not applied, so they need no live article.
    EXPECT_EQ(rop->PostDocument(1, MLib::DTime::FromValue(Day(2024, 5, 6)), 4, *goods), n);
    EXPECT_EQ(RecordsOf(n), 2);
    // The pear's record is deleted, so taking its line back frees the turnover record without
    // touching the stored goods record, while the apple gets its 3 back. Refusing here, as for a
    // new line, would leave a document that could not be emptied.
    rop->ClearLines();
    rop->PostDocument(1, MLib::DTime::FromValue(Day(2024, 5, 6)), 4, *goods);
    EXPECT_EQ(RecordsOf(n), 0);
    EXPECT_DOUBLE_EQ(ByValue(Stored(apple).stock), 100);
    EXPECT_EQ(std::memcmp(&pearBefore, &(const ROBAOBJ&)Stored(pear), sizeof pearBefore), 0) << "goods untouched";
    EXPECT_EQ(goods->Main().FindCode("0"), 0);
}

// A fault at the k-th call of its kind, for every k a posting makes. A
// read fails inside the update, which then writes nothing; a write fails
// while the update is written back, file by file.
TEST_F(TurnoverTest, AFailureAnywhereInAPostingLeavesNoSharedNumber) {
    testing_support::ScopedRetryAnswer no(testing_support::RetryAnswer::No);
    testing_support::ScopedSleeper fast;
    struct Case { sys::FileCall call; int error; bool writesNothing; } cases[] = {
        {sys::FileCall::Read, EIO, true},
        {sys::FileCall::Write, ENOSPC, false},
    };
    std::set<uint32_t> numbers;
    for (const auto& c : cases) {
        bool clean = false;
        // k grows until the posting makes fewer than k calls of the kind, which means the fault
        // did not fire and the run was whole. If a posting made 5 reads, k = 1 to 5 would meet the
        // fault and k = 6 would end the loop. The limit of 400 stops a loop that does not get
        // there, and the check after it reports that.
        for (int k = 1; !clean && k < 400; ++k) {
            CRop doc(year.location);
            Stage(doc, {{apple, 1, 10}, {box, 1, 120}});
            const auto before = Files(year.db.YearPath());
            const double stock = Stored(apple).stock;
            uint32_t n = 0;
            {
                // The inner block ends the fault before the checks, which read files themselves,
                // and before the posting is tried again.
                testing_support::ScopedFileFaults fault(c.call, k, c.error);
                try {
                    n = doc.PostDocument(k, MLib::DTime::FromValue(Day(2024, 5, 6)), 4, *goods);
                } catch (const MLib::MFileException&) {
                }
                clean = fault.io().calls(c.call) < k;
            }
            // A throw leaves n at 0. The document has no number then, so the second try takes one
            // as a new document, and the set of numbers shows that no former document has it.
            if (n == 0) {
                if (c.writesNothing) {
                    EXPECT_TRUE(Files(year.db.YearPath()) == before) << k;
                }
                EXPECT_EQ(doc.GetTurnoverNo(), 0u) << k;
                n = doc.PostDocument(k, MLib::DTime::FromValue(Day(2024, 5, 6)), 4, *goods);
            }
            EXPECT_TRUE(numbers.insert(n).second) << "number " << n << " given twice at " << k;
            EXPECT_EQ(RecordsOf(n), 2) << k;
            EXPECT_EQ(rop->GetLastTurnoverNo(), n) << k;
            // One apple and one box of 12 take out 13. After a failed write the goods may already
            // carry part of the first try, so the stock is compared for read faults alone.
            if (c.writesNothing) {
                EXPECT_DOUBLE_EQ(ByValue(Stored(apple).stock), stock - 13) << k;
            }
        }
        EXPECT_TRUE(clean);
    }
    // A write-back cut between files can leave records that no index lists
    // (the posting was reported failed and posted again); never an entry
    // that names a wrong record.
    std::istringstream findings(CheckTurnoverIndexes());
    for (std::string line; std::getline(findings, line);) {
        if (line.find("error") != std::string::npos) {
            EXPECT_NE(line.find("is missing"), std::string::npos) << line;
        }
    }
    orphansExpected = true;
}

TEST_F(TurnoverTest, LineOperations) {
    // Nothing is posted here, so the articles are plain marks to follow the lines by. Deleting 2
    // and 4 of five leaves 1, 3 and 5, and their line numbers close up to 1, 2, 3.
    Stage(*rop, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}});
    const int32_t remove[] = {2, 4};
    rop->DeleteLines(remove);
    ASSERT_EQ(rop->GetLineCount(), 3);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(ByValue(rop->LineAt(i).lineNo), i);
    EXPECT_EQ(ByValue(rop->LineAt(2).article), 3);
    EXPECT_EQ(ByValue(rop->LineAt(3).article), 5);

    Stage(*rop, {{1, 1}, {2, 2}, {3, 3}, {4, 4}});
    const int32_t block[] = {2, 3};
    rop->MoveLines(block, true);  // 2 3 1 4
    EXPECT_EQ(ByValue(rop->LineAt(1).article), 2);
    EXPECT_EQ(ByValue(rop->LineAt(2).article), 3);
    EXPECT_EQ(ByValue(rop->LineAt(3).article), 1);
    rop->MoveLines(block, false);  // the block (now 3 1) down past 4: 2 4 3 1
    std::vector<int> order;
    for (int i = 1; i <= 4; ++i) {
        order.push_back(int{rop->LineAt(i).article});
        EXPECT_EQ(ByValue(rop->LineAt(i).lineNo), i);
    }
    EXPECT_EQ(order, (std::vector<int>{2, 4, 3, 1}));

    rop->GoToLine(9);
    EXPECT_FALSE(rop->HasLineNo());
    rop->GoToLine(2);
    EXPECT_TRUE(rop->IsLineUnchanged());
    rop->Line().quantity = 7;
    EXPECT_FALSE(rop->IsLineUnchanged());
    rop->ClearLines();
    EXPECT_EQ(rop->GetLineCount(), 0);
}

TEST_F(TurnoverTest, LoadedLinesFollowTheirLineNumbers) {
    const uint32_t n = Post({{apple, 1}, {pear, 2}, {apple, 3}}, 4);
    CRop doc(year.location);
    doc.LoadLines(static_cast<int32_t>(n));
    ASSERT_EQ(doc.GetLineCount(), 3);
    EXPECT_DOUBLE_EQ(ByValue(doc.LineAt(1).quantity), 1);
    EXPECT_DOUBLE_EQ(ByValue(doc.LineAt(2).quantity), 2);
    EXPECT_DOUBLE_EQ(ByValue(doc.LineAt(3).quantity), 3);
    doc.ChangeTurnoverNo(77);
    EXPECT_EQ(RecordsOf(n), 0);
    EXPECT_EQ(RecordsOf(77), 3);
    CRop probe(year.location, apple);
    EXPECT_TRUE(probe.HasTurnover());
    CRop none(year.location, box);
    EXPECT_FALSE(none.HasTurnover());
}

TEST_F(TurnoverTest, OtherFolderPairs) {
    const auto other = year.db.dir.path() / "other";
    std::filesystem::create_directories(other);
    const std::u16string folder = sys::fromUtf8(other.string());
    {
        LockSet locks;
        // The calls have an order: OpenOtherFiles takes its locks into the set, the lines are
        // written and read, then the locks are released while the files are still open, and
        // CloseOtherFiles comes last.
        rop->OpenOtherFiles(folder, locks);
        Stage(*rop, {{apple, 1}, {pear, 2}});
        rop->GoToLine(1);
        // AppendLinesToOther runs without a posting, so no number has been given; each line gets 5
        // by hand, as LoadLinesFromOther(5) looks them up by it.
        rop->Line().turnoverNo = 5;
        rop->WriteLine(false);
        rop->GoToLine(2);
        rop->Line().turnoverNo = 5;
        rop->WriteLine(false);
        rop->AppendLinesToOther();
        rop->ClearLines();
        EXPECT_EQ(rop->LoadLinesFromOther(5), 2);
        EXPECT_EQ(ByValue(rop->LineAt(2).article), pear);
        locks.UnlockAll();
        rop->CloseOtherFiles();
    }
    EXPECT_TRUE(std::filesystem::exists(other / "Rop01.dat"));
    std::filesystem::remove_all(other);
    std::filesystem::create_directories(other);
    {
        LockSet locks;
        rop->OpenOtherFiles(folder, locks);
        locks.UnlockAll();
        rop->CloseOtherFiles();
    }
    EXPECT_FALSE(std::filesystem::exists(other / "Rop01.dat"));
    EXPECT_FALSE(std::filesystem::exists(other / "Rop01.idx"));
}

// ---- the stock card

ROP Record(int16_t kind, int32_t date, double quantity, double price, uint32_t number = 1) {
    ROP r{};
    r.kind = kind;
    r.date = date;
    r.quantity = quantity;
    r.price = price;
    r.turnoverNo = number;
    return r;
}

TEST(StockCard, DaysWithoutStockCountCalendarDays) {
    struct Case { int month, first, last; } cases[] = {
        {5, 1, 10},
        {3, 26, 35},  // 26 March to 4 April 2024, the clock moves on the 31st
    };
    for (const auto& c : cases) {
        auto date = [&](int i, int h) {
            int m = c.month, d = c.first + i - 1;
            if (m == 3 && d > 31) {
                m = 4;
                d -= 31;
            }
            return Day(2024, m, d, h);
        };
        CRopUI card;
        // Four come in on day 5 and all four go out in the evening of day 8. Days 1 to 4 and 9 to
        // 10 have no stock, which makes 6; day 8 does not count, as there was stock during it.
        // Over a clock change a count by seconds alone could come out a day off.
        card.ComputeFromList({Record(2, date(5, 9), 4, 3), Record(4, date(8, 18), 4, 5)},
                             MLib::DTime::FromValue(date(1, 0)), MLib::DTime::FromValue(date(10, 23)));
        EXPECT_EQ(card.daysWithoutStock, 6) << c.month;
        EXPECT_EQ(card.periodDays, 10) << c.month;
        EXPECT_DOUBLE_EQ(card.closingQuantity, 0);
    }
}

TEST(StockCard, KindsCountByTheirClass) {
    PriceDecimals = 2;
    const int32_t d = Day(2024, 5, 6);
    const auto from = MLib::DTime::FromValue(Day(2024, 5, 1, 0));
    const auto to = MLib::DTime::FromValue(Day(2024, 5, 31, 0));
    // Kind 8 with quantity 2 lowers the stock, and the mode decides where it is shown: netted from
    // the goods in (20 - 2), as goods out, or as an adjustment of -2. The closing quantity is 18
    // in each mode.
    struct Case { int mode; double in, out, adjusted; } modes[] = {
        {1, 20 - 2, 0, 0}, {2, 20, 2, 0}, {3, 20, 0, -2},
    };
    for (const auto& m : modes) {
        CRopUI card;
        card.countingMode = m.mode;
        card.ComputeFromList({Record(2, d, 20, 1), Record(8, d, 2, 1)}, from, to);
        EXPECT_DOUBLE_EQ(card.quantityIn, m.in) << m.mode;
        EXPECT_DOUBLE_EQ(card.quantityOut, m.out) << m.mode;
        EXPECT_DOUBLE_EQ(card.quantityAdjusted, m.adjusted) << m.mode;
        EXPECT_DOUBLE_EQ(card.closingQuantity, 18) << m.mode;
    }

    ROP negative7 = Record(7, d, 1, 4);
    negative7.SetPurchasePrice64(2.5);
    ROP negative13 = Record(13, d, 1, 4);
    negative13.SetPurchasePrice68(3.5);
    CRopUI a, b;
    // Kinds 7 and 13 each count as -1 in. Each has its purchase price in its own field, and the
    // card starts from the first it meets, so kind 13's 3.5 shows in b, where it stands alone.
    // Adding b to a then gives -2 - 1 = -3.
    a.ComputeFromList({negative7, negative13}, from, to);
    EXPECT_DOUBLE_EQ(ByValue(a.purchasePrice), 2.5) << "the first negative receipt starts it";
    EXPECT_DOUBLE_EQ(ByValue(a.quantityIn), -2);
    b.ComputeFromList({negative13}, from, to);
    EXPECT_DOUBLE_EQ(b.purchasePrice, 3.5);
    a.Add(b);
    EXPECT_DOUBLE_EQ(ByValue(a.quantityIn), -3);
    EXPECT_DOUBLE_EQ(ByValue(a.totalIn), -3);

    CRopUI before;
    // The April receipt lies before the period and becomes the opening balance, 5 at 2 = 10. The
    // line inside the period takes out 1 at 3, so 10 - 3 = 7 is left, and the selling price stays
    // at the receipt's 2.
    before.ComputeFromList({Record(2, Day(2024, 4, 20), 5, 2), Record(4, d, 1, 3)}, from, to);
    EXPECT_DOUBLE_EQ(before.openingQuantity, 5);
    EXPECT_DOUBLE_EQ(before.openingValue, 10);
    EXPECT_DOUBLE_EQ(before.valueOut, 3);
    EXPECT_DOUBLE_EQ(before.closingValue, 7);
    EXPECT_DOUBLE_EQ(before.sellingPrice, 2);
    PriceDecimals = 0;
}

TEST_F(TurnoverTest, TheCardOfAnArticleReadsItsTurnover) {
    testing_support::PostTurnover(*goods, {{apple, 10, 12}}, 2, Day(2024, 5, 2), 1);
    testing_support::PostTurnover(*goods, {{box, 1, 144}}, 4, Day(2024, 5, 3), 2);
    CRopUI card;
    card.Compute(*rop, *goods, apple, 0, MLib::DTime::FromValue(Day(2024, 5, 1, 0)),
                 MLib::DTime::FromValue(Day(2024, 5, 31, 0)));
    EXPECT_EQ(card.recordCount, 2);
    EXPECT_DOUBLE_EQ(card.quantityIn, 10);
    EXPECT_DOUBLE_EQ(card.quantityOut, 12) << "the box counted in apples";
    EXPECT_DOUBLE_EQ(card.valueOut, 144);
    EXPECT_DOUBLE_EQ(card.sellingPrice, 12);
    EXPECT_EQ(card.lastSellingTurnoverNo, 1u);
    std::vector<ROP> list;
    // One box at 144 reads as 12 apples at 12: the quantity is multiplied by the 12 in the box and
    // the price divided by it, while the value stays 144.
    EXPECT_EQ(rop->LoadGoodsTurnoverConverted(list, *goods, apple), 2);
    EXPECT_DOUBLE_EQ(ByValue(list[1].quantity), 12);
    EXPECT_DOUBLE_EQ(ByValue(list[1].price), 12);
}

TEST_F(TurnoverTest, LineValues) {
    // The base line is 2 at 10 with a discount of 10 %. Kinds 3 and 9 take it off, 2 x 10 x 0.9 =
    // 18, while kinds such as 2 and 4 give 20; kinds 8 and 13 turn the sign, and kind 5 has no
    // quantity.
    struct Case { int16_t kind; double quantity; int sense; double value; int flag; bool result; } cases[] = {
        {0, 2, 0, 0, 0, false},  {2, 2, 1, 20, 1, true},  {3, 2, 0, 18, 0, true},   {4, 2, 0, 20, 0, true},
        {5, 0, 1, 0, 0, false},  {7, 2, 0, 20, 0, true},  {8, -2, 1, -20, 0, true}, {9, 2, 1, 18, 0, true},
        {10, 2, 0, 20, 0, true}, {12, 2, 1, 20, 1, true}, {13, -2, 1, -20, 0, true},
    };
    for (const auto& c : cases) {
        ROP line = Record(c.kind, 0, 2, 10);
        line.article = line.goodsKey = apple;
        line.SetDiscount64(10);
        // Starting at -1 shows a sense or flag that the call did not set, as 0 and 1 are both
        // expected results.
        int sense = -1, flag = -1;
        double quantity = 0, value = 0;
        EXPECT_EQ(TurnoverLineValue(line, *goods, sense, quantity, value, flag, true, false), c.result) << c.kind;
        if (!c.result && c.kind == 0)
            continue;
        EXPECT_EQ(sense, c.sense) << c.kind;
        EXPECT_DOUBLE_EQ(quantity, c.quantity) << c.kind;
        EXPECT_DOUBLE_EQ(value, c.value) << c.kind;
        EXPECT_EQ(flag, c.flag) << c.kind;
    }
    ROP package = Record(4, 0, 2, 120);
    package.article = box;
    package.goodsKey = apple;
    int sense, flag;
    double quantity, value;
    EXPECT_TRUE(TurnoverLineValue(package, *goods, sense, quantity, value, flag, false, false));
    EXPECT_DOUBLE_EQ(quantity, 24);
    EXPECT_DOUBLE_EQ(value, 240);
    // A price-level line's difference is per box, as its price: two boxes 12.00 up.
    ROP level = Record(5, 0, 2, 132);
    level.article = box;
    level.goodsKey = apple;
    level.SetValue72(12);
    EXPECT_TRUE(TurnoverLineValue(level, *goods, sense, quantity, value, flag, false, false));
    EXPECT_DOUBLE_EQ(value, 24);
}

TEST_F(TurnoverTest, ThePremisesSwitchesOfKindsFiveAndEight) {
    {
        // The block closes the premises file before the context is told to use record 2, so the
        // switches are stored by the time they are needed.
        CObjMnp file(MLib::MPath(year.db.YearFolder()), 1);
        file.GoTo(2);
        file.Record().kind5ValueSwitch = 1;
        file.Record().kind8SenseSwitch = 1;
        file.Save();
    }
    year.db.Context().SetCompanyAndPremises(1, 2);
    CRobaSet second(year.Premises(2));
    ASSERT_NE(second.GetLocation().GetPremisesRecord(), nullptr);
    second.GoToMaster(appleMaster);
    const int there = second.Write();
    struct Case { int16_t kind; bool result; int sense; double quantity; } cases[] = {
        {5, true, 1, 0},   // a zero value still counts
        {8, true, 0, 2},   // counted with no sense instead of negated
    };
    for (const auto& c : cases) {
        ROP line = Record(c.kind, 0, 2, 10);
        line.article = line.goodsKey = there;
        int sense, flag;
        double quantity, value;
        EXPECT_EQ(TurnoverLineValue(line, second, sense, quantity, value, flag, false, false), c.result) << c.kind;
        EXPECT_EQ(sense, c.sense) << c.kind;
        EXPECT_DOUBLE_EQ(quantity, c.quantity) << c.kind;
    }
}

TEST(TurnoverKinds, DocumentTypesAndDiscounts) {
    EXPECT_EQ(DocTypeToTurnoverKind(1), 0);
    EXPECT_EQ(DocTypeToTurnoverKind(5), 4);
    EXPECT_EQ(DocTypeToTurnoverKind(21), 5);
    EXPECT_EQ(DocTypeToTurnoverKind(58), 13);
    EXPECT_EQ(DocTypeToTurnoverKind(99), 1);
    EXPECT_EQ(TurnoverKindToDocType(4), 5);
    EXPECT_EQ(TurnoverKindToDocType(-4), 5);
    EXPECT_EQ(TurnoverKindToDocType(-1000), 1);
    EXPECT_EQ(TurnoverKindToDocType(14), 1);
    EXPECT_DOUBLE_EQ(DiscountedPrice(10, 15), 8.5);
    EXPECT_DOUBLE_EQ(DiscountedPrice(9.99, 33.3f), 6.66);
}

// ---- goods documents

#pragma pack(push, 1)
struct TESTDOC {
    // Packed, the record is 4 + 4 + 2 = 10 bytes, the size the file is opened with; padding would
    // make it 12.
    int32_t date;
    int32_t linesKey;
    int16_t deleted;
};
#pragma pack(pop)

// A document cut down to a date, a lines key and a deleted mark. The base class drives saving,
// posting and deleting and calls back here for the record's bytes, its date and its key; the
// methods for totals are empty because the record has none.
class TestGoodsDoc : public CMySetRobDocHdr {
public:
    // The base gets the address of rec_ before rec_ is initialised, so it can keep the pointer
    // during construction but must not read through it; Clear at the end sets the record.
    TestGoodsDoc(const DataLocation& location, int variant) : CMySetRobDocHdr(4, location, &rec_, true) {
        file_.Open(location.GetCompanyFolder().Text().c_str(), u"Dokument.dat", sizeof(TESTDOC),
                   MLib::MFile::kHeaderMode | MLib::MFile::kShared, 0);
        variant_ = variant;
        Clear();
    }
    void* GetRecord() override { return &rec_; }
    std::unique_ptr<unsigned char[]> NewRecord() override { return std::make_unique<unsigned char[]>(sizeof rec_); }
    std::unique_ptr<unsigned char[]> CopyRecord() override {
        auto out = std::make_unique<unsigned char[]>(sizeof rec_);
        std::memcpy(out.get(), &rec_, sizeof rec_);
        return out;
    }
    bool IsEmptyRecord(const void* r) override { return static_cast<const TESTDOC*>(r)->deleted != 0; }
    void MarkDeleted() override { rec_.deleted = 1; }
    void Clear() override {
        rec_ = TESTDOC{};
        ClearRecNo();
    }
    void* GetWorkRecord() override { return &rec_; }
    void SetLinesKey(int32_t key) override { rec_.linesKey = key; }
    int32_t GetLinesKey() override { return rec_.linesKey; }
    int32_t GetDocExtraInt() override { return 0; }
    MLib::DTime GetDocDate() override { return MLib::DTime::FromValue(rec_.date); }
    double GetDocTotal() override { return 0; }
    void ResetTotals() override {}
    void ClearWorkRecord() override {}
    void AddLineToTotals() override {}
    void SubtractLineFromTotals() override {}
    int ComputeLine(const void*, int) override { return 0; }

    TESTDOC rec_{};
};

TEST_F(TurnoverTest, AGoodsDocumentPostsOnSaveAndTakesItsTurnoverOutOnDelete) {
    struct Case { int variant; std::vector<int> events; double stockAfterSave; int16_t kind; } cases[] = {
        {0, {4, 2, 2, 8}, 103, 2},
        {1, {}, 100, -2},  // unjournaled, posted with the negated kind: no stock moves
    };
    for (const auto& c : cases) {
        TestGoodsDoc doc(year.location, c.variant);
        const int mark = year.JournalCount();
        doc.rec_.date = Day(2024, 5, 6);
        doc.GetItems()->GoToLine(0);
        doc.Turnover().Line().article = apple;
        doc.Turnover().Line().quantity = 3;
        doc.Turnover().Line().price = 10;
        doc.GetItems()->WriteLine(false);
        const int n = doc.SaveAndPost();
        // Saving again must give the same record and leave one turnover record, with the stock
        // moved once: 100 + 3 = 103, not 106.
        EXPECT_EQ(doc.SaveAndPost(), n);
        EXPECT_DOUBLE_EQ(ByValue(Stored(apple).stock), c.stockAfterSave) << c.variant;
        const uint32_t key = static_cast<uint32_t>(doc.GetLinesKey());
        EXPECT_EQ(RecordsOf(key), 1);
        std::vector<ROP> list;
        rop->LoadGoodsTurnover(list, apple, true);
        if (c.kind > 0) {
            EXPECT_EQ(list.back().kind, c.kind);
        }
        doc.Delete();
        EXPECT_EQ(RecordsOf(key), 0) << c.variant;
        EXPECT_DOUBLE_EQ(ByValue(Stored(apple).stock), 100) << c.variant;
        std::vector<int> events;
        for (const LogChange& e : year.JournalFrom(mark + 1))
            if (e.record.table == 6)
                events.push_back(int{e.record.event});
        EXPECT_EQ(events, c.events) << c.variant;
    }
}

}  // namespace
