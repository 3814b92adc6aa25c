/*
 * Runs the record set classes on real files: a journaled table, a set of lines, and a document
 * that combines a header with lines and keeps a running total. The three classes defined first
 * supply the buffers, the blank test and the arithmetic, and the base classes do the numbering,
 * locking and journaling. Tests write through a set and then check the record numbers, the totals,
 * and the journal read through a separate CLog. The last tests make writes fail and let two
 * processes write at once, to check that locks are released and that table and journal stay in
 * step.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>


#include "foundation/recset/CMySetHdr.h"
#include "tests/foundation/recset/JournalFixture.h"
#include "tests/support/ScopedFileFaults.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScopedSleeper.h"
#include "platform/sys/prompts.h"
#include "tests/support/ByValue.h"
#include "tests/support/RacingChildren.h"

using testing_support::JournalFixture;

namespace {

// A small document: a header with a lines key and a total, lines of
// quantity x price.
#pragma pack(push, 1)
struct HDR {
    // Nonzero makes the header blank for IsEmptyRecord, so its place can be used again.
    int32_t deleted;
    // Equals docKey in the lines that belong to this header.
    int32_t linesKey;
    // Kept up to date line by line; RecomputeTotals must arrive at the same number.
    double total;
};
// Packed to 4 + 8 + 8 = 20 bytes. The size is passed to Open as the record size, and the absence
// of padding lets IsLineUnchanged compare bytes.
struct LINE {
    int32_t docKey;
    double quantity;
    double price;
};
#pragma pack(pop)

constexpr int16_t kTable = 7;

// A journaled table with one record buffer. Instances made for the same location open the same
// file, which lets a test or another process see what this one wrote.
class HeaderSet : public CMySetLOG {
public:
    explicit HeaderSet(const DataLocation& l) : CMySetLOG(kTable, l, &rec) {
        file_.Open(l.GetYearFolder().Text().c_str(), u"Hdr.dat", sizeof(HDR), 3, 0);
    }
    void* GetRecord() override { return &rec; }
    std::unique_ptr<unsigned char[]> NewRecord() override { return std::make_unique<unsigned char[]>(sizeof(HDR)); }
    std::unique_ptr<unsigned char[]> CopyRecord() override {
        auto p = NewRecord();
        std::memcpy(p.get(), &rec, sizeof rec);
        return p;
    }
    bool IsEmptyRecord(const void* r) override { return static_cast<const HDR*>(r)->deleted != 0; }
    // Marks the buffer only; the mark reaches the file when the record is written.
    void MarkDeleted() override { rec.deleted = 1; }
    // Dropping the record number along with the contents makes the next Write a new record instead
    // of an overwrite.
    void Clear() override { rec = {}; ClearRecNo(); }
    HDR rec{};
};

// Keeps the lines of one document as a list of record numbers: line n is stored in record
// records[n - 1]. Line positions start at 1, and position 0 stands for a new line that is not
// stored yet.
class LineSet : public CMySetLot {
public:
    explicit LineSet(const DataLocation& l) : CMySetLot(l, &cur) {
        file_.Open(l.GetYearFolder().Text().c_str(), u"Lines.dat", sizeof(LINE), 3, 0);
    }
    void* GetRecord() override { return &cur; }
    std::unique_ptr<unsigned char[]> NewRecord() override { return std::make_unique<unsigned char[]>(sizeof(LINE)); }
    std::unique_ptr<unsigned char[]> CopyRecord() override { return NewRecord(); }
    void Clear() override { cur = {}; ClearRecNo(); }

    // Scans the whole file and keeps the matching record numbers in file order. It also remembers
    // the key, which WriteLine puts into each line, so it has to run before lines are added.
    void LoadLines(int32_t key) override {
        records.clear();
        LINE l;
        for (int n = 1; n <= GetRecordCount(); ++n)
            if (ReadRecord(&l, n) && l.docKey == key) records.push_back(n);
        lineCount_ = static_cast<int>(records.size());
        key_ = key;
    }
    int WriteLine(bool newNumber) override {
        cur.docKey = key_;
        // A new line is appended by setting the record number to 0 before Write, and its position
        // is the new length of the list. A stored line is written back to its own record and keeps
        // its position.
        if (index == 0 || newNumber) {
            recNo_ = 0;
            records.push_back(Write());
            lineCount_ = index = static_cast<int>(records.size());
        } else {
            recNo_ = records[index - 1];
            Write();
        }
        // From here on the stored state is the one that IsLineUnchanged and the next correction of
        // the total compare with.
        saved = cur;
        return index;
    }
    void GoToLine(int n) override {
        // A position outside 1 to lineCount_ is no error: it clears both buffers and makes a new
        // line current.
        if (n < 1 || n > lineCount_) {
            cur = saved = {};
            index = 0;
            return;
        }
        GoTo(records[n - 1]);
        saved = cur;
        index = n;
    }
    void ClearLines() override { records.clear(); lineCount_ = 0; GoToLine(0); }
    // Takes positions, not record numbers, in any order. Only the list in memory shrinks; the
    // records stay in the file, and a later LoadLines finds them again.
    void DeleteLines(std::span<const int32_t> lines) override {
        std::vector<int> keep;
        for (int i = 1; i <= lineCount_; ++i)
            if (std::find(lines.begin(), lines.end(), i) == lines.end()) keep.push_back(records[i - 1]);
        records = keep;
        lineCount_ = static_cast<int>(records.size());
    }
    void MoveLines(std::span<const int32_t>, bool) override {}
    bool HasLineNo() override { return index > 0; }
    // Compares bytes, so 0.0 and -0.0 count as a change although they are equal as numbers.
    bool IsLineUnchanged() override { return std::memcmp(&cur, &saved, sizeof cur) == 0; }
    void* GetSavedLine() override { return &saved; }

    LINE cur{}, saved{};
    // Position of the current line from 1, or 0 for a new line.
    int index = 0;
    std::vector<int> records;
    int32_t key_ = 0;
};

// The header side of a document. The base class drives the totals through the small hooks here:
// ComputeLine puts the amount of one line into work, and the add and subtract hooks apply work to
// the total. The hooks therefore depend on ComputeLine having run for the right line.
class Document : public CMySetHdr {
public:
    Document(const DataLocation& l, int variant = -1) : CMySetHdr(5, l, &rec, true) {
        file_.Open(l.GetYearFolder().Text().c_str(), u"Doc.dat", sizeof(HDR), 3, 0);
        SetItems(std::make_unique<LineSet>(l));
        variant_ = variant;
    }
    // The cast holds because the constructor installs a LineSet.
    LineSet& Lines() { return static_cast<LineSet&>(*GetItems()); }
    void* GetRecord() override { return &rec; }
    std::unique_ptr<unsigned char[]> NewRecord() override { return std::make_unique<unsigned char[]>(sizeof(HDR)); }
    std::unique_ptr<unsigned char[]> CopyRecord() override { return NewRecord(); }
    bool IsEmptyRecord(const void* r) override { return static_cast<const HDR*>(r)->deleted != 0; }
    void MarkDeleted() override { rec.deleted = 1; }
    void Clear() override { rec = {}; ClearRecNo(); }

    void* GetWorkRecord() override { return &work; }
    void SetLinesKey(int32_t k) override { rec.linesKey = k; }
    int32_t GetLinesKey() override { return rec.linesKey; }
    int32_t GetDocExtraInt() override { return 0; }
    MLib::DTime GetDocDate() override { return {}; }
    double GetDocTotal() override { return rec.total; }
    void ResetTotals() override { rec.total = 0; }
    void ClearWorkRecord() override { work = 0; }
    void AddLineToTotals() override { rec.total += work; }
    void SubtractLineFromTotals() override { rec.total -= work; }
    int ComputeLine(const void* line, int) override {
        // The amount comes from the line passed in, not from the current one, so the saved state
        // of a line can be computed as well.
        const LINE* l = static_cast<const LINE*>(line);
        work = l->quantity * l->price;
        return 1;
    }
    int SaveAndPost() override { return Write(); }

    HDR rec{};
    double work = 0;
};

class DocumentSets : public JournalFixture {
protected:
    // Opens its own log and copies the records out, since the log is gone when the function
    // returns. Only entries of company 1 are included.
    std::vector<LOG> JournalEntries() {
        CLog log(Location());
        std::vector<LOG> out;
        for (const LogChange& c : log.CollectChanges(1, 1, false)) out.push_back(c.record);
        return out;
    }
    // A document of key 1 with lines 2x3, 1x10, 4x0.5.
    void AddDocument(Document& doc) {
        // The key is set before the header is written, so that the stored header already carries
        // it.
        doc.SetLinesKey(1);
        doc.Write();
        doc.Lines().LoadLines(1);
        doc.NewLine();
        // The amounts are 6, 10 and 2, which makes a total of 18.
        const double lines[][2] = {{2, 3}, {1, 10}, {4, 0.5}};
        for (const auto& l : lines) {
            doc.NewLine();
            // The key given here does not matter: WriteLine replaces the 0 with the key that
            // LoadLines remembered.
            doc.Lines().cur = {0, l[0], l[1]};
            doc.SaveLine();
        }
    }
    double Recomputed(Document& doc) {
        // Recomputing overwrites the running total, so the old one is put back afterwards.
        // Otherwise the check would repair a wrong total and hide it from later steps.
        const double kept = doc.GetDocTotal();
        doc.RecomputeTotals();
        const double total = doc.GetDocTotal();
        doc.rec.total = kept;
        return total;
    }
};

TEST_F(DocumentSets, SavingAndDeletingLinesKeepTheTotals) {
    Document doc(Location());
    AddDocument(doc);
    EXPECT_DOUBLE_EQ(doc.GetDocTotal(), 18);

    doc.GoToLine(2);  // edit a stored line: 1x10 becomes 3x10
    doc.Lines().cur.quantity = 3;
    // The line keeps its position 2. Its old amount 10 leaves the total and 30 comes in: 18 - 10 +
    // 30 = 38.
    EXPECT_EQ(doc.SaveLine(), 2);
    EXPECT_DOUBLE_EQ(doc.GetDocTotal(), 38);
    EXPECT_DOUBLE_EQ(Recomputed(doc), 38);

    const int32_t bad[] = {1, 4};
    EXPECT_THROW(doc.DeleteLines(bad), std::invalid_argument);
    EXPECT_DOUBLE_EQ(doc.GetDocTotal(), 38) << "nothing changed by a refused list";
    EXPECT_EQ(doc.Lines().GetLineCount(), 3);

    const int32_t two[] = {3, 1};
    doc.DeleteLines(two);
    EXPECT_DOUBLE_EQ(doc.GetDocTotal(), 30);
    EXPECT_EQ(doc.Lines().GetLineCount(), 1);
    EXPECT_DOUBLE_EQ(Recomputed(doc), 30);

    Document again(Location());
    again.LoadDocument(1);
    EXPECT_DOUBLE_EQ(again.GetDocTotal(), 38) << "the lines file still holds all three for key 1";
    EXPECT_FALSE(again.Lines().HasLineNo()) << "a new line is current";
    again.ClearLines();
    EXPECT_DOUBLE_EQ(again.GetDocTotal(), 0);
}

TEST_F(DocumentSets, HeaderPlacementAndJournalByVariant) {
    {
        Document doc(Location());  // three headers, the last two blank
        for (int i = 0; i < 3; ++i) { doc.Clear(); doc.Write(); }
        // The qualified call goes straight to CMySet::WriteRecord, whatever a derived class
        // overrides, and writes the blank mark into the given record.
        doc.GoTo(2); doc.MarkDeleted(); doc.CMySet::WriteRecord(&doc.rec, 2);
        doc.GoTo(3); doc.MarkDeleted(); doc.CMySet::WriteRecord(&doc.rec, 3);
    }
    // The second case runs on the file left by the first. Variant 1 takes record 2, the place
    // after header 1, and deletes it again; the file still holds three records, so appending gives
    // 4.
    struct Case { int variant; int wantNew; size_t wantJournal; const char* why; } cases[] = {
        {1, 2, 0, "variant 1: after the last non-blank header, deleted without journal"},
        {-1, 4, 1, "other variants append, deletion journals 8"},
    };
    for (const auto& c : cases) {
        Document doc(Location(), c.variant);
        doc.Clear();
        const size_t before = JournalEntries().size();
        EXPECT_EQ(doc.Write(), c.wantNew) << c.why;
        EXPECT_EQ(JournalEntries().size(), before) << c.why << ": the header write itself is not journaled";
        {
            // The caller of a document's Delete holds the write locks. The block ends before the
            // journal is read again.
            LockSet locks;
            doc.AddWriteLocks(locks);
            doc.Delete();
        }
        const auto entries = JournalEntries();
        ASSERT_EQ(entries.size(), before + c.wantJournal) << c.why;
        if (c.wantJournal) {
            EXPECT_EQ(ByValue(entries.back().event), 8);
            EXPECT_EQ(ByValue(entries.back().record), c.wantNew);
            EXPECT_EQ(ByValue(entries.back().table), 7) << "document type 5 journals as table 7";
        }
    }
}

TEST_F(DocumentSets, ReadRecordZeroAndGoToZero) {
    HeaderSet set(Location());
    set.rec = {0, 5, 1.5};
    set.Write();
    // The nines show whether a read touched the buffer: number 0 returns 0 and must leave them
    // alone.
    HDR buffer{9, 9, 9};
    EXPECT_EQ(set.ReadRecord(&buffer, 0), 0);
    EXPECT_EQ(ByValue(buffer.linesKey), 9) << "the buffer is left as it was";
    EXPECT_EQ(set.ReadRecord(&buffer, 1), 1);
    EXPECT_EQ(ByValue(buffer.linesKey), 5);
    set.rec.linesKey = 77;
    set.ReadRecord(&buffer, 1);
    EXPECT_EQ(ByValue(set.rec.linesKey), 77) << "the current record is not touched";
    set.GoTo(0);
    EXPECT_EQ(ByValue(set.rec.linesKey), 0);
    EXPECT_EQ(set.GetRecNo(), 0);
}

// A file cut inside its last record (a crash mid-append on the share) keeps
// its stored count; the part past the cut reads as zeros.
TEST_F(DocumentSets, ARecordCutShortReadsAsZerosPastTheCut) {
    HeaderSet set(Location());
    set.rec = {0, 5, 1.5};
    set.Write();
    set.Clear();
    set.rec = {0, 6, 2.5};
    set.Write();
    const std::filesystem::path file =
        std::filesystem::path(sys::toUtf8(Location().GetYearFolder().Text())) / "Hdr.dat";
    // Leaves 12 + 16 + 8 = 36 of 44 bytes: the file header, record 1, and the first half of record
    // 2.
    std::filesystem::resize_file(file, 12 + sizeof(HDR) + 8);  // record 2 keeps deleted and linesKey
    // Loads record 1 first, so the buffer holds a total of 1.5 that a short read of record 2 would
    // leave standing.
    set.GoTo(1);
    set.GoTo(2);
    EXPECT_EQ(ByValue(set.rec.linesKey), 6);
    EXPECT_EQ(ByValue(set.rec.total), 0.0) << "not record 1's total";
}

TEST_F(DocumentSets, BothMapSlotsGiveTheOneMap) {
    HeaderSet set(Location());
    EXPECT_EQ(set.GetVariantMap().Size(), 0u);
    // Indexing with a new name adds it through one slot; the other slot must find it at position
    // 1.
    set.GetVariantMap()[u"Naziv"] = MLib::MVariant::I4(5);
    EXPECT_EQ(&set.GetVariantMap2(), &set.GetVariantMap());
    EXPECT_EQ(set.GetVariantMap2().Find(u"Naziv"), 1);
}

TEST_F(DocumentSets, PricesIncludeTaxFromThePremises) {
    // The answer is 1 only when the location has a premises number, the record exists and bit
    // 0x0002 is clear.
    struct Case { bool premises; int bits; int premisesNo; int want; const char* why; } cases[] = {
        {true, 0, 1, 1, "bit clear: prices include tax"},
        {true, 0x0002, 1, 0, "bit set: they do not"},
        {true, 0x0800, 1, 1, "other bits do not count"},
        {false, 0, 1, 0, "no premises record"},
        {true, 0, 0, 0, "no premises number"},
    };
    for (const auto& c : cases) {
        // Emptied for each case, or the record of an earlier case would still be found when none
        // is wanted.
        context.premises.clear();
        if (c.premises)
            context.AddPremises(1)->Record().optionBits = static_cast<int16_t>(c.bits);
        Document doc(Location(1, c.premisesNo));
        EXPECT_EQ(doc.PricesIncludeTax(), c.want) << c.why;
    }
}

TEST_F(DocumentSets, LotPriceChangesAndLineAppends) {
    CLotPriceCng list;
    list.Reset(2);
    list.Add(11);
    list.Add(22);
    // Positions start at 1; 0 and anything past the end give 0 instead of failing.
    EXPECT_EQ(list.GetAt(0), 0);
    EXPECT_EQ(list.GetAt(1), 11);
    EXPECT_EQ(list.GetAt(2), 22);
    EXPECT_EQ(list.GetAt(3), 0);
    EXPECT_THROW(list.Reset(size_t(1073741824)), std::length_error);
    EXPECT_EQ(list.Size(), 2u) << "a refused reset keeps the list";

    LineSet lines(Location());
    // Asks for the first blank record to be reused. The three cleared lines are all zeros but do
    // not count as blank, so the next free number is still 4.
    lines.SetSearch(CMySet::kSearchOn, CMySet::kFirstBlank);
    for (int i = 0; i < 3; ++i) { lines.Clear(); lines.Write(); }
    EXPECT_EQ(lines.FindFreeRecNo(), 4) << "lines are never blank";
}

TEST_F(DocumentSets, JournaledWrites) {
    // Event 4 is a new record, 2 a change to an existing one and 8 a deletion. The list follows
    // the order of the calls below.
    struct Case { const char* step; int16_t event; int32_t record; } want[] = {
        {"new", 4, 1}, {"new", 4, 2}, {"existing", 2, 1}, {"delete last", 8, 2}, {"delete other", 8, 1},
    };
    HeaderSet set(Location());
    set.Clear(); set.Write();
    set.Clear(); set.Write();
    set.GoTo(1); set.rec.linesKey = 3; set.Write();
    // Record 2 is the last one, so the deletion shortens the file, yet it is journaled under its
    // old number.
    set.GoTo(2); set.Delete();
    EXPECT_EQ(set.GetRecordCount(), 1) << "the last record is cut";
    set.GoTo(1); set.Delete();
    const auto entries = JournalEntries();
    ASSERT_EQ(entries.size(), std::size(want));
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(ByValue(entries[i].event), want[i].event) << want[i].step;
        EXPECT_EQ(ByValue(entries[i].record), want[i].record) << want[i].step;
        EXPECT_EQ(ByValue(entries[i].table), kTable) << want[i].step;
        EXPECT_EQ(ByValue(entries[i].company), 1);
        EXPECT_EQ(ByValue(entries[i].premises), 1);
        EXPECT_EQ(ByValue(entries[i].user), 7);
    }
}

TEST_F(DocumentSets, DeletingWithoutACurrentRecordJournalsNothing) {
    HeaderSet set(Location());
    set.Clear();
    set.Write();
    // Clearing drops the record number, so Delete has nothing to act on although the file holds a
    // record.
    set.Clear();
    set.Delete();
    Document doc(Location());
    doc.Clear();
    {
        LockSet locks;
        doc.AddWriteLocks(locks);
        doc.Delete();
    }
    EXPECT_EQ(set.GetRecordCount(), 1) << "nothing was deleted";
    EXPECT_EQ(JournalEntries().size(), 1u) << "only the write";
}

TEST_F(DocumentSets, LocksAreReleasedWhenAWriteFails) {
    HeaderSet set(Location());
    set.Clear();
    set.Write();
    int failed = 0;
    // Fails the first, second and third write in turn, so that the update breaks off at different
    // stages.
    for (int nth = 1; nth <= 3; ++nth) {
        // Answers no to the retry question and makes waiting take no time, so a failed write ends
        // the update at once instead of being tried again.
        testing_support::ScopedRetryAnswer no(testing_support::RetryAnswer::No);
        testing_support::ScopedSleeper fast([](int) {});
        {
            // The faults end with the inner block, before the lock levels are checked.
            testing_support::ScopedFileFaults full(sys::FileCall::Write, nth, ENOSPC);
            set.GoTo(1);
            try {
                set.Write();
            } catch (const std::exception&) {
                ++failed;
            }
        }
        // Data file, journal and cache must all be back at level 0; a lock left behind by the
        // exception would keep other processes out.
        EXPECT_EQ(set.FileRef().File()->GetLockLevel(), 0) << nth;
        EXPECT_EQ(set.Journal().FileRef().File()->GetLockLevel(), 0) << nth;
        EXPECT_EQ(set.FileRef().File()->GetCacheLevel(), 0) << nth;
    }
    // Not every failed write has to end in an exception, so the test only requires that at least
    // one did; without it the checks above would prove little.
    EXPECT_GT(failed, 0) << "some injected write failed the update";
}

// Two processes append to one journaled table at once. Each child opens its
// own files after the fork, so the locks are theirs.
TEST_F(DocumentSets, TwoProcessesJournalTogether) {
    constexpr int kWrites = 60;
    ASSERT_TRUE(testing_support::RunRacingChildren(2, [&](int child) {
        HeaderSet set(Location());
        for (int i = 0; i < kWrites; ++i) {
            set.Clear();
            // The key tells who wrote the record and when: the fourth write of child 1 gets 2003.
            // With 60 writes each, the two ranges cannot meet.
            set.rec.linesKey = (child + 1) * 1000 + i;
            set.Write();
        }
    }));
    HeaderSet set(Location());
    CLog log(Location());
    ASSERT_EQ(set.GetRecordCount(), 2 * kWrites);
    const auto& entries = log.CollectChanges(1, 1, false);
    ASSERT_EQ(entries.size(), size_t(2 * kWrites));
    std::vector<int> seen(2 * kWrites + 1, 0);
    // Indexed by the leading digit of the key, 1 or 2, so slot 0 stays unused.
    std::vector<int> nextOf(3, 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].recNo, int32_t(i + 1)) << "journal numbers rise without gaps";
        EXPECT_EQ(ByValue(entries[i].record.event), 4);
        const int32_t r = entries[i].record.record;
        // An ASSERT, since the number is used as an index into seen just below.
        ASSERT_TRUE(r >= 1 && r <= 2 * kWrites);
        ++seen[r];
        HDR h;
        // Follows the journal entry to the record it names, which links the order of the journal
        // to the writer's own order.
        set.ReadRecord(&h, r);
        const int child = h.linesKey / 1000;
        ASSERT_TRUE(child == 1 || child == 2) << r;
        EXPECT_EQ(h.linesKey % 1000, nextOf[child]++) << "each child's writes journaled in its order";
    }
    // Together with the equal counts this proves a one to one match: no record is missing from the
    // journal and none is entered twice.
    for (int r = 1; r <= 2 * kWrites; ++r)
        EXPECT_EQ(seen[r], 1) << "record " << r << " journaled once";
}

}  // namespace
