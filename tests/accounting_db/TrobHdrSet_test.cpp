/*
 * Checks how receipt headers in one file stay matched to their runs of lines in a second file. A
 * receipt is put together in memory from its header and stored lines, and Write gives it a run
 * that no other header claims, then keeps the start and length in the header. The counter in the
 * receipt file limits what Delete may cut. Results are read back through the set and as raw bytes,
 * so a run written over, cut or claimed twice shows. Further tests damage counts and runs, append
 * from two processes, and kill a store at one file call after another.
 */
#include "accounting_db/CTrobHdrSet.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <vector>

#include "foundation/mlib/MFileException.h"
#include "foundation/mlib/MFileRegistry.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScopedSleeper.h"
#include "platform/sys/utf.h"
#include "tests/support/TempDir.h"
#include "tests/support/ByValue.h"
#include "tests/support/DyingFileIo.h"
#include "tests/support/ReceiptBuilder.h"

namespace {

constexpr int kRegister = 3;

using testing_support::fileBytes;

// The defaults make a receipt that is present but unsigned: an issue time of 0 would mark it as
// deleted or blank, while a signing time of 0 just means not signed yet.
struct Receipt {
    int lines = 1;
    int64_t issued = 1000;
    int64_t signedAt = 0;
    int16_t kind = 0;
    double total = 0;
    std::vector<std::pair<int, double>> paid = {};  // entry, amount
    int card = 0;
};

class TrobHdrSetTest : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    // Declared after dir and so destroyed before it, which lets go of the files before their
    // folder is removed.
    std::unique_ptr<CTrobHdrSet> set = std::make_unique<CTrobHdrSet>(dir.folder(), kRegister);

    // A new receipt whose lines carry its number in their goods field.
    int Add(const Receipt& r, int tag = 0) {
        set->Clear();
        set->Header() = testing_support::ReceiptSpec{.reg = kRegister, .issued = r.issued, .signedAt = r.signedAt,
                                                     .kind = r.kind, .customer = r.card, .total = r.total,
                                                     .paid = r.paid}
                            .Header();
        AddLines(r.lines, tag);
        return set->Write();
    }
    void AddLines(int n, int tag) {
        for (int i = 1; i <= n; ++i) {
            // This empties the working line alone; the lines already held stay, so AddLines also
            // makes a loaded receipt longer. Tag 2 gives goods 201, 202 and so on, which shows
            // later whose line it is.
            set->Lines().Clear();
            set->Lines().Line().goods = tag * 100 + i;
            set->Lines().Line().quantity = i;
            set->Lines().StoreLine(false);
        }
    }
    // Receipts with the given line counts, tagged 1, 2, ...
    void AddReceipts(std::initializer_list<int> lineCounts) {
        int tag = 0;
        for (int n : lineCounts)
            Add({.lines = n}, ++tag);
    }
    void SetCounter(int n) {
        // WriteWithCounter needs a receipt to write, so a counter of 0 goes straight into the
        // file's header.
        if (n == 0) {
            const int32_t zero = 0;
            set->FileRef().WriteHeader(&zero);
            return;
        }
        set->GoTo(n);
        set->WriteWithCounter(n);
    }
    int LineCount() { return set->Lines().GetRecordCount(); }
    TROBHDR Read(int n) {
        TROBHDR h;
        set->ReadRecord(&h, n);
        return h;
    }
    std::filesystem::path Rac() const { return dir.path() / "TrRac03.dat"; }
    std::filesystem::path Rop() const { return dir.path() / "TrRop03.dat"; }
    // Damage as another program may leave it: a 32-bit value over the bytes at `at`.
    static void Poke(const std::filesystem::path& path, size_t at, int32_t value) {
        std::string bytes = fileBytes(path);
        testing_support::setValueAt(bytes, at, value);
        testing_support::writeFileBytes(path, bytes);
    }
    // Offsets in the receipt file: the count, and fields of header n.
    static constexpr size_t kCount = 0;
    // A 16-byte prefix, then headers of 304 bytes with the run at offset 296: for header 2 the
    // first line is at 16 + 304 + 296 = 616 and the line count at 620. A change of the header's
    // layout has to be followed here.
    static size_t FirstLineOf(int n) { return 16 + size_t(n - 1) * 304 + 296; }
    static size_t LineCountOf(int n) { return FirstLineOf(n) + 4; }
};

TEST_F(TrobHdrSetTest, NewReceiptsFollowTheLastLine) {
    EXPECT_EQ(Add({.lines = 3}, 1), 1);
    EXPECT_EQ(ByValue(Read(1).firstLine), 1);
    EXPECT_EQ(Add({.lines = 2}, 2), 2);
    EXPECT_EQ(Add({.lines = 4}, 3), 3);
    EXPECT_EQ(ByValue(Read(3).firstLine), 6);
    EXPECT_EQ(ByValue(Read(3).lineCount), 4);
    EXPECT_EQ(LineCount(), 9);
    EXPECT_EQ(set->GetReceiptCounter(), 0);

    set->GoTo(2);
    ASSERT_EQ(set->Lines().Lines().size(), 2u);
    EXPECT_EQ(ByValue(set->Lines().Lines()[0].goods), 201);
    EXPECT_EQ(ByValue(set->Lines().Lines()[1].goods), 202);
}

TEST_F(TrobHdrSetTest, TheLastReceiptMayGrowInPlace) {
    AddReceipts({3, 2, 1});
    set->GoTo(3);
    AddLines(3, 9);
    EXPECT_EQ(set->Write(), 3);
    EXPECT_EQ(ByValue(Read(3).firstLine), 6);
    EXPECT_EQ(ByValue(Read(3).lineCount), 4);
    EXPECT_EQ(LineCount(), 9);
    set->GoTo(2);
    EXPECT_EQ(ByValue(set->Lines().Lines()[1].goods), 202);  // receipt 2's lines untouched
}

TEST_F(TrobHdrSetTest, AReceiptInTheMiddleCannotGrow) {
    AddReceipts({3, 2, 1});
    set->GoTo(2);
    AddLines(1, 9);
    const std::string rac = fileBytes(Rac()), rop = fileBytes(Rop());
    EXPECT_THROW(set->Write(), std::logic_error);
    EXPECT_EQ(fileBytes(Rac()), rac);
    EXPECT_EQ(fileBytes(Rop()), rop);

    // As many lines as it holds is a rewrite in place.
    set->GoTo(2);
    set->Lines().SelectLine(1);
    set->Lines().Line().quantity = 7;
    set->Lines().StoreLine(false);
    EXPECT_EQ(set->Write(), 2);
    set->GoTo(3);
    EXPECT_EQ(ByValue(set->Lines().Lines()[0].goods), 301);
}

TEST_F(TrobHdrSetTest, AReceiptAfterAHeaderWrittenAloneIsRewrittenAfterTheLinesBefore) {
    AddReceipts({3});
    set->Clear();
    set->Header().issueTime = 5;
    set->WriteHeaderOnly();  // first line 0
    EXPECT_EQ(Add({.lines = 2}, 3), 3);
    EXPECT_EQ(ByValue(Read(3).firstLine), 4);
    set->GoTo(3);
    set->Lines().SelectLine(1);
    set->Lines().Line().quantity = 7;
    set->Lines().StoreLine(false);
    EXPECT_EQ(set->Write(), 3);
    EXPECT_EQ(ByValue(Read(3).firstLine), 4);
    EXPECT_EQ(LineCount(), 5);
    set->GoTo(1);
    EXPECT_EQ(ByValue(set->Lines().Lines()[0].goods), 101);
    set->GoTo(3);
    EXPECT_EQ(ByValue(set->Lines().Lines()[0].quantity), 7.0);
}

// A header counted while its lines are not, as a crash between the two
// files leaves it: the lines it claims are nobody else's, and its retry
// finds them there to write.
TEST_F(TrobHdrSetTest, LinesAHeaderClaimsPastTheCountAreNeverTakenByAnother) {
    AddReceipts({2, 2});
    // The cut leaves 2 lines while receipt 2 still claims 3 and 4. An append right after the count
    // would start at 3; it has to start at 5 and take 5 to 7. The retry then fills 3 and 4, and
    // the next receipt starts at 8.
    set->Lines().Truncate(2);  // receipt 2 claims lines 3-4
    EXPECT_EQ(Add({.lines = 3}, 3), 3);
    EXPECT_EQ(ByValue(Read(3).firstLine), 5);

    set->GoTo(2);  // its retry: the lines it should have
    set->Lines().ClearLines();
    AddLines(2, 2);
    EXPECT_EQ(set->Write(), 2);
    EXPECT_EQ(ByValue(Read(2).firstLine), 3);
    EXPECT_EQ(Add({.lines = 1}, 4), 4);
    EXPECT_EQ(ByValue(Read(4).firstLine), 8);
    for (int n = 1; n <= 4; ++n) {
        set->GoTo(n);
        for (const TROBROP& line : set->Lines().Lines())
            EXPECT_EQ(ByValue(line.goods) / 100, n) << "receipt " << n;
    }
}

// An append remembers what it read of the file; a file put back with fewer
// headers, one naming lines past the count, is read again.
TEST_F(TrobHdrSetTest, AnAppendToAFilePutBackReadsItsHeadersAgain) {
    AddReceipts({2, 2, 2});
    Poke(Rac(), kCount, 1);
    Poke(Rac(), FirstLineOf(1), 1);
    Poke(Rac(), LineCountOf(1), 8);
    set->Lines().Truncate(2);
    EXPECT_EQ(Add({.lines = 1}, 4), 2);
    EXPECT_EQ(ByValue(Read(2).firstLine), 9);
    EXPECT_EQ(testing_support::valueAt<int32_t>(fileBytes(Rop()), 0), 9) << "the line file's count";
}

// Receipt 2's run moved past receipt 3's, as a retry of a receipt whose
// lines were not whole leaves it. The place after receipt 3's lines is
// receipt 2's: a rewrite of the last receipt keeps its own whole run, and
// delete cuts no line a receipt left still names.
TEST_F(TrobHdrSetTest, AWholeRunStaysAndAMovedRunIsNeverWrittenOverOrCut) {
    AddReceipts({2, 3, 2, 2});  // 1-2, 3-5, 6-7, 8-9
    Poke(Rac(), FirstLineOf(2), 6);
    Poke(Rac(), LineCountOf(2), 2);
    Poke(Rac(), FirstLineOf(3), 3);
    Poke(Rac(), LineCountOf(3), 3);
    const auto movedRunIntact = [this] {
        set->GoTo(2);
        ASSERT_EQ(set->Lines().Lines().size(), 2u);
        EXPECT_EQ(ByValue(set->Lines().Lines()[0].goods), 301);
        EXPECT_EQ(ByValue(set->Lines().Lines()[1].goods), 302);
    };
    set->GoTo(4);
    set->Lines().SelectLine(1);
    set->Lines().Line().quantity = 7;
    set->Lines().StoreLine(false);
    // Placing receipt 4 right after the run of receipt 3 would start it at 6, on receipt 2's
    // lines; it keeps 8.
    EXPECT_EQ(set->Write(), 4);
    EXPECT_EQ(ByValue(Read(4).firstLine), 8);
    movedRunIntact();

    set->GoTo(4);
    // The cut is at 7, the highest line that a receipt left still names, and not at 5, where the
    // run of receipt 3 ends.
    set->Delete();
    EXPECT_EQ(LineCount(), 7);
    movedRunIntact();
}

TEST_F(TrobHdrSetTest, DeleteCutsOnlyAboveTheCounter) {
    // The last receipt, if above the counter, is cut off together with blank ones before it that
    // are also above the counter. At the counter, or with a receipt in use after it, it is blanked
    // in place and its lines stay, which keeps the numbers of later records.
    struct Case {
        const char* what;
        std::function<void()> build;
        int remove;
        int receipts;  // receipt-file records afterwards
        int lines;     // line-file records afterwards
    } cases[] = {
        {"the last of two, counter 1", [&] { AddReceipts({3, 2}); SetCounter(1); }, 2, 1, 3},
        {"the only unsigned receipt", [&] { AddReceipts({2}); }, 1, 0, 0},
        {"one in the middle is blanked", [&] { AddReceipts({3, 2, 1}); }, 2, 3, 6},
        {"an old deposit at the counter stays",
         [&] {
             AddReceipts({3});
             Add({.lines = 0, .issued = 0});  // written with issue time 0
             SetCounter(2);
             Add({.lines = 2}, 3);
         },
         3, 2, 3},
        {"blank records above the counter go",
         [&] {
             // Receipts 3 and 4 are blanked by hand, so deleting 5 leaves just blanks above the
             // counter and the file is cut back to 2 receipts and their 2 lines.
             AddReceipts({1, 1, 1, 1, 1});
             SetCounter(2);
             for (int n : {3, 4}) {
                 set->GoTo(n);
                 set->Header().issueTime = 0;
                 set->WriteHeaderOnly();
             }
         },
         5, 2, 2},
        {"the last receipt at the counter is blanked", [&] { AddReceipts({1, 2}); SetCounter(2); }, 2, 2, 3},
        {"a header written alone names no lines",
         [&] {
             AddReceipts({3});
             set->Clear();
             set->Header().issueTime = 5;
             set->WriteHeaderOnly();  // first line 0
             Add({.lines = 2}, 3);
         },
         3, 2, 3},
        {"a damaged header naming lines past the file does not grow it",
         [&] {
             AddReceipts({1, 1});
             Poke(Rac(), LineCountOf(1), 50);
         },
         2, 1, 2},
    };
    for (const auto& c : cases) {
        // ClearAll keeps the counter, so it is set back to 0 by itself; a counter left from the
        // case before would stop the next delete from cutting.
        set->ClearAll();
        set->GoTo(0);
        SetCounter(0);
        c.build();
        set->GoTo(c.remove);
        set->Delete();
        EXPECT_EQ(set->GetRecordCount(), c.receipts) << c.what;
        EXPECT_EQ(LineCount(), c.lines) << c.what;
        EXPECT_EQ(set->GetRecNo(), 0) << c.what;
        if (c.remove <= c.receipts) {
            EXPECT_EQ(ByValue(Read(c.remove).issueTime), 0) << c.what;
        }
    }
}

TEST_F(TrobHdrSetTest, SumPaymentsSinceCountsSignedSalesAndDepositsByIssueTime) {
    // A sale counts when it has a signing time of at least since, and 0 means unsigned, so even
    // since -1 does not let it in. A deposit here has no lines, a customer and no signing time,
    // and goes by its issue time: 70 counts from 70 but not from 71. Cash of 100 on a total of 80
    // counts as 80, as the change goes back out.
    struct Case {
        const char* what;
        std::vector<Receipt> receipts;
        int64_t since;
        std::map<int, double> want;
    } cases[] = {
        {"change comes out of cash", {{.signedAt = 50, .total = 80, .paid = {{1, 100}}}}, 0, {{1, 80}}},
        {"a refund is taken off the sales",
         {{.signedAt = 50, .total = 1000, .paid = {{1, 1000}}}, {.signedAt = 60, .total = -200, .paid = {{1, -200}}}},
         0,
         {{1, 800}}},
        {"proforma, copy and training are skipped",
         {{.signedAt = 50, .kind = 1, .total = 5, .paid = {{1, 5}}},
          {.signedAt = 50, .kind = 2, .total = 5, .paid = {{1, 5}}},
          {.signedAt = 50, .kind = 3, .total = 5, .paid = {{1, 5}}},
          {.signedAt = 50, .kind = 4, .total = 7, .paid = {{2, 7}}}},
         0,
         {{2, 7}}},
        {"unsigned is skipped at since 0", {{.signedAt = 0, .total = 5, .paid = {{1, 5}}}}, 0, {}},
        {"unsigned is skipped at since -1", {{.signedAt = 0, .total = 5, .paid = {{1, 5}}}}, -1, {}},
        {"a deleted receipt is skipped", {{.issued = 0, .signedAt = 50, .total = 5, .paid = {{1, 5}}}}, 0, {}},
        {"signed exactly at since counts", {{.signedAt = 50, .total = 5, .paid = {{3, 5}}}}, 50, {{3, 5}}},
        {"signed before since does not", {{.signedAt = 49, .total = 5, .paid = {{3, 5}}}}, 50, {}},
        {"a deposit counts from its issue time", {{.lines = 0, .issued = 70, .paid = {{1, 20}}, .card = 9}}, 70, {{1, 20}}},
        {"a deposit before since does not", {{.lines = 0, .issued = 70, .paid = {{1, 20}}, .card = 9}}, 71, {}},
        {"entry 7 is summed too", {{.signedAt = 50, .total = 5, .paid = {{7, 5}}}}, 0, {{7, 5}}},
    };
    for (const auto& c : cases) {
        set->ClearAll();
        for (const Receipt& r : c.receipts)
            Add(r);
        double out[8];
        // Filled with 99 so that an entry the call leaves alone shows; entries not wanted must
        // come back as 0.
        std::fill(std::begin(out), std::end(out), 99.0);
        set->SumPaymentsSince(out, c.since);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(out[i], c.want.count(i) ? c.want.at(i) : 0.0) << c.what << " entry " << i;
    }
}

TEST_F(TrobHdrSetTest, HoldAndRestoreRoundTripHeaderAndLines) {
    set->Header().issueTime = 5;
    set->Header().SetBuyerId(u"10:123");
    AddLines(2, 1);
    const TROBHDR header = set->Header();
    const std::vector<TROBROP> lines = set->Lines().Lines();

    set->Hold();
    EXPECT_TRUE(set->IsHolding());
    set->Clear();
    set->Header().issueTime = 6;
    set->RestoreHeld();
    EXPECT_FALSE(set->IsHolding());
    EXPECT_EQ(std::memcmp(&set->Header(), &header, sizeof header), 0);
    ASSERT_EQ(set->Lines().Lines().size(), lines.size());
    EXPECT_EQ(std::memcmp(set->Lines().Lines().data(), lines.data(), lines.size() * sizeof(TROBROP)), 0);

    set->RestoreHeld();  // nothing held: nothing changes
    EXPECT_EQ(std::memcmp(&set->Header(), &header, sizeof header), 0);
    EXPECT_EQ(set->Lines().Lines().size(), 2u);
}

TEST_F(TrobHdrSetTest, NegateAmountsTurnsEverySignAndZeroToNegativeZero) {
    set->Header().total = 12.5;
    set->Header().payments[1] = 10;
    AddLines(2, 1);
    set->NegateAmounts();
    EXPECT_EQ(ByValue(set->Header().total), -12.5);
    EXPECT_EQ(ByValue(set->Header().payments[1]), -10);
    // -0.0 equals 0.0 in a comparison, so the sign bit is what tells them apart.
    EXPECT_TRUE(std::signbit(+set->Header().payments[0]));
    EXPECT_EQ(ByValue(set->Lines().Lines()[0].quantity), -1);
    EXPECT_EQ(ByValue(set->Lines().Lines()[1].quantity), -2);
}

TEST_F(TrobHdrSetTest, WriteWithCounterNeedsAWrittenReceipt) {
    AddReceipts({1});
    // After Clear the set stands at record 0, so there is no stored receipt to write the counter
    // with; the call throws and the file keeps its bytes.
    set->Clear();
    set->Header().issueTime = 9;
    const std::string rac = fileBytes(Rac());
    try {
        set->WriteWithCounter(1);
        FAIL() << "written at record 0";
    } catch (const MLib::MFileException& e) {
        EXPECT_EQ(e.Cause(), 17);
    }
    EXPECT_EQ(fileBytes(Rac()), rac);

    set->GoTo(1);
    set->WriteWithCounter(1);
    EXPECT_EQ(set->GetReceiptCounter(), 1);
    set->ClearAll();  // keeps the counter
    EXPECT_EQ(set->GetRecordCount(), 0);
    EXPECT_EQ(LineCount(), 0);
    EXPECT_EQ(set->GetReceiptCounter(), 1);
}

// Counts and line runs another program left at the last record number have
// no record after them: the write is refused as a damaged file (cause 14)
// before anything is added to them or written.
TEST_F(TrobHdrSetTest, CountsAndRunsAtTheLastRecordNumberAreRefused) {
    constexpr int32_t kLast = 0x7FFFFFFF;
    struct Case {
        const char* what;
        std::function<void()> damage;
        int rewrite;    // 0: a new receipt
        int addLines;   // to the receipt written
        bool lineFile;  // the error names the line file, else the receipt file
    } cases[] = {
        {"receipt count", [&] { Poke(Rac(), kCount, kLast); }, 0, 1, false},
        {"line count", [&] { Poke(Rop(), kCount, kLast); }, 0, 1, true},
        {"run of the receipt before ends past the last number",
         [&] {
             // Two lines from 2147483647 would end one past the largest number, so the header
             // itself is wrong and the error names the receipt file. With one line the run is
             // possible, but no line can follow it, and the error names the line file. A run at
             // 2147483645 leaves two numbers for receipt 2, which then needs three.
             Poke(Rac(), FirstLineOf(1), kLast);
             Poke(Rac(), LineCountOf(1), 2);
         },
         2, 0, false},
        {"run of the receipt before ends at the last number",
         [&] { Poke(Rac(), FirstLineOf(1), kLast); }, 2, 0, true},
        {"the receipt's own run would end past it",
         [&] { Poke(Rac(), FirstLineOf(1), kLast - 2); }, 2, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The set is dropped before its files are removed, so that the next one starts on new
        // files and not on the damage of the case before.
        set.reset();
        std::filesystem::remove(Rac());
        std::filesystem::remove(Rop());
        set = std::make_unique<CTrobHdrSet>(dir.folder(), kRegister);
        AddReceipts({1, 1});
        c.damage();
        const std::string rac = fileBytes(Rac()), rop = fileBytes(Rop());
        set->GoTo(c.rewrite);
        if (c.rewrite == 0)
            set->Header().issueTime = 7;
        AddLines(c.addLines, 9);
        try {
            set->Write();
            ADD_FAILURE() << "written";
        } catch (const MLib::MFileException& e) {
            EXPECT_EQ(e.Cause(), MLib::kEndOfFile);
            EXPECT_EQ(e.Path(), dir.file(c.lineFile ? "TrRop03.dat" : "TrRac03.dat"));
        }
        EXPECT_EQ(fileBytes(Rac()), rac);
        EXPECT_EQ(fileBytes(Rop()), rop);
    }
}

TEST_F(TrobHdrSetTest, FullWidthInvoiceNumberReadsBackAsThirtyCharacters) {
    set->Clear();
    set->Header().issueTime = 1;
    for (int i = 0; i < 30; ++i)
        set->Header().invoiceNo[i] = u'0' + i % 10;
    // Thirty characters leave no room for a terminator, so GetInvoiceNo has to stop by the width
    // of the field; a non-zero takenFrom would show in the text if the reading ran on into it.
    set->Header().takenFrom = 0x31;
    set->Write();
    set->GoTo(1);
    EXPECT_EQ(set->Header().GetInvoiceNo(), u"012345678901234567890123456789");
}

TEST_F(TrobHdrSetTest, WriteHeaderOnlyLeavesTheLineFile) {
    AddReceipts({2});
    set->Clear();
    set->Header().issueTime = 3;
    AddLines(4, 2);
    EXPECT_EQ(set->WriteHeaderOnly(), 2);
    EXPECT_EQ(LineCount(), 2);
}

// Two processes append receipts with lines to one accounting copy.
TEST(TrobHdrSetProcesses, ConcurrentAppendsKeepEachReceiptsLines) {
    testing_support::TempDir dir;
    constexpr int kReceipts = 40;
    std::vector<pid_t> children;
    for (int child = 1; child <= 2; ++child) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int status = 1;
            try {
                // Each wait becomes a yield to the other process, and Yes has a refused call tried
                // again, so the two interleave instead of one giving up.
                testing_support::ScopedSleeper yield([](int) { sched_yield(); });
                testing_support::ScopedRetryAnswer yes(testing_support::RetryAnswer::Yes);
                CTrobHdrSet set(dir.folder(), kRegister);
                for (int r = 1; r <= kReceipts; ++r) {
                    set.Clear();
                    set.Header().issueTime = r;
                    set.Header().cashier = child;
                    for (int i = 1; i <= r % 3 + 1; ++i) {
                        set.Lines().Clear();
                        set.Lines().Line().goods = child * 1000 + r;
                        set.Lines().StoreLine(false);
                    }
                    set.Write();
                }
                status = 0;
            } catch (...) {
            }
            // _exit leaves without running destructors, so the child does not remove the temporary
            // folder that the parent still uses.
            _exit(status);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    CTrobHdrSet set(dir.folder(), kRegister);
    ASSERT_EQ(set.GetRecordCount(), 2 * kReceipts);
    int lines = 0;
    for (int n = 1; n <= set.GetRecordCount(); ++n) {
        set.GoTo(n);
        const TROBHDR& h = set.Header();
        // The order in which the processes get in is open, but the runs must follow each other
        // without gap or overlap, so each starts one past the sum of the lines before it.
        EXPECT_EQ(ByValue(h.firstLine), lines + 1) << n;
        ASSERT_EQ(ByValue(h.lineCount), +h.issueTime % 3 + 1) << n;
        for (const TROBROP& l : set.Lines().Lines())
            EXPECT_EQ(ByValue(l.goods), +h.cashier * 1000 + +h.issueTime) << n;
        lines += h.lineCount;
    }
    EXPECT_EQ(set.Lines().GetRecordCount(), lines);
}

// A receipt store (the receipt, then the counter) killed at each call of the
// file seam in turn; after it the next receipt is stored. On disk no counted
// header names a line past the line file's count, and through the readers
// every receipt holds its own lines only.
TEST(TrobHdrSetKills, AStoreKilledAnywhereLeavesEveryCountedHeaderWithItsOwnLines) {
    testing_support::TempDir dir;
    const auto rac = dir.path() / "TrRac03.dat", rop = dir.path() / "TrRop03.dat";
    // Receipt k has k + 1 lines whose goods are 100 k + 1, 100 k + 2, ...
    const auto store = [&](CTrobHdrSet& set, int k) {
        set.Clear();
        set.Header().issueTime = k;
        set.Header().processorTime = 1000 + k;
        for (int i = 1; i <= k + 1; ++i) {
            set.Lines().Clear();
            set.Lines().Line().goods = k * 100 + i;
            set.Lines().StoreLine(false);
        }
        set.WriteWithCounter(set.Write());
    };
    {
        CTrobHdrSet set(dir.folder(), kRegister);
        store(set, 1);
    }
    const std::string racBefore = fileBytes(rac), ropBefore = fileBytes(rop);
    int killed = 0;
    for (int dieAt = 1;; ++dieAt) {
        // Each round starts from the same two files with receipt 1 in them; the registry must be
        // empty so that the child does not inherit an open file.
        testing_support::writeFileBytes(rac, racBefore);
        testing_support::writeFileBytes(rop, ropBefore);
        ASSERT_TRUE(MLib::MFileRegistry::Instance().Empty());
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Opened before the dying seam is in place, so dieAt counts the calls of the store and
            // not those of opening.
            CTrobHdrSet set(dir.folder(), kRegister);
            testing_support::DyingFileIo dying(sys::currentFileIo(), dieAt);
            sys::ScopedFileIo scope(dying);
            try {
                store(set, 2);
            } catch (...) {
                _exit(1);
            }
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        const int code = WEXITSTATUS(status);
        // 0 means the store finished before call dieAt, kExitCode that it was killed; an exception
        // gives 1 and fails here.
        ASSERT_TRUE(code == 0 || code == testing_support::DyingFileIo::kExitCode) << "call " << dieAt;
        const std::string at = "killed at call " + std::to_string(dieAt);

        // The bytes: counts in the prefixes, runs in the headers.
        const std::string hdr = fileBytes(rac), lines = fileBytes(rop);
        const int32_t headers = testing_support::valueAt<int32_t>(hdr, 0);
        const int32_t counted = testing_support::valueAt<int32_t>(lines, 0);
        const int32_t counter = testing_support::valueAt<int32_t>(hdr, 12);
        EXPECT_LE(counter, headers) << at;
        for (int k = 1; k <= headers; ++k) {
            const size_t base = 16 + size_t(k - 1) * sizeof(TROBHDR);
            const auto first = testing_support::valueAt<int32_t>(hdr, base + offsetof(TROBHDR, firstLine));
            const auto count = testing_support::valueAt<int32_t>(hdr, base + offsetof(TROBHDR, lineCount));
            EXPECT_LE(first + count - 1, counted) << at << ": header " << k << " names lines past the count";
        }

        // The readers: the next receipt goes after every counted one.
        CTrobHdrSet set(dir.folder(), kRegister);
        store(set, 3);
        for (int n = 1; n <= set.GetRecordCount(); ++n) {
            set.GoTo(n);
            // Receipt 2 may or may not have been counted before the kill, so record 2 can be
            // receipt 2 or 3; the issue time tells which lines to expect.
            const int k = static_cast<int>(set.Header().issueTime);
            ASSERT_EQ(set.Lines().Lines().size(), size_t(k + 1)) << at << ": receipt " << k;
            for (int i = 1; i <= k + 1; ++i)
                EXPECT_EQ(ByValue(set.Lines().Lines()[i - 1].goods), k * 100 + i) << at << ": receipt " << k;
        }
        // A store that ran to its end made fewer calls than dieAt, so there is none left to try. A
        // failure ends the loop as well, rather than being repeated at later calls.
        if (code == 0 || ::testing::Test::HasFailure())
            break;
        ++killed;
    }
    // If the seam killed nothing, the loop would end at once with its checks passed; this asks for
    // at least 7 kills.
    EXPECT_GT(killed, 6);
}

}  // namespace

namespace {

TEST(TrobHdrSetLocation, OpensThePremisesFilesInTheCompanyFolder) {
    testing_support::TempDir dir;
    const auto year = dir.path() / "2026";
    std::filesystem::create_directories(year / "001");
    const DataLocation location = DataLocation::FromFolder(sys::fromUtf8(year.string()), 1, 5);
    CTrobHdrSet set(location);
    set.Header().issueTime = 1;
    set.Write();
    EXPECT_TRUE(std::filesystem::exists(year / "001" / "TrRac05.dat"));
    EXPECT_TRUE(std::filesystem::exists(year / "001" / "TrRop05.dat"));
    EXPECT_EQ(set.GetLocation().GetPremises(), 5);

    // A write there reads back through a set on the folder and number.
    CTrobHdrSet same(sys::fromUtf8((year / "001").string()), 5);
    EXPECT_EQ(same.GetRecordCount(), 1);
}

}  // namespace
