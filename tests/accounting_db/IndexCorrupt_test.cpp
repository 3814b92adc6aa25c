// Damaged index files, made by hand from a good one: every operation that
// meets the damage raises CorruptIndexError after bounded work and writes
// nothing, and the table's reindex rebuilds the file from its records.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <memory>

#include "accounting_db/CKomKart.h"
#include "tests/accounting_db/AcctDbFixture.h"
#include "tests/accounting_db/FixtureTable.h"
#include "tests/accounting_db/IndexTestKit.h"
#include "tests/support/ScopedFileFaults.h"
#include "tests/support/ScopedSleeper.h"
#include "platform/sys/utf.h"

using namespace index_test;

namespace {

// Numbers 1..126 in records 1..126: leaves 1 (1..63) and 2 (64..126) under
// root page 3, whose separator is (64, 64).
void BuildTable(const testing_support::TempDir& dir) {
    FixtureTable table(dir.folder());
    LockSet update;
    table.AddWriteLocks(update);
    for (int i = 1; i <= 126; ++i)
        table.Add(i, "C" + std::to_string(i));
}

const size_t kP1 = PageAt(1, 1016), kP2 = PageAt(2, 1016), kP3 = PageAt(3, 1016);

// The table of BuildTable with its number index damaged; the damaged bytes.
std::string BuildDamaged(const testing_support::TempDir& dir, const std::function<void(std::string&)>& damage) {
    BuildTable(dir);
    std::string bytes = fileBytes(dir.file("FixNr.idx"));
    damage(bytes);
    writeFileBytes(dir.file("FixNr.idx"), bytes);
    return bytes;
}

struct Damage {
    const char* what;
    std::function<void(std::string&)> apply;
    int cause;
    int key;            // a key whose search meets the damage
    bool insertMeetsIt; // Insert follows no chain
};

const Damage kDamages[] = {
    {"leaf count 200", [](std::string& b) { PutI16(b, kP1 + 2, 200); }, 1, 1, true},
    {"inner count 0", [](std::string& b) { PutI16(b, kP3 + 2, 0); }, 1, 1, true},
    {"leaf flag 2", [](std::string& b) { PutI16(b, kP1, 2); }, 1, 1, true},
    {"child 0", [](std::string& b) { PutI32(b, kP3 + 676, 0); }, 1, 1, true},
    {"child above the last page", [](std::string& b) { PutI32(b, kP3 + 680, 9); }, 14, 100, true},
    {"root above the last page", [](std::string& b) { PutI32(b, 12, 9); }, 14, 100, true},
    {"next leaf is the leaf itself", [](std::string& b) { PutI32(b, kP1 + 1012, 1); }, 1, 1, true},
    {"chain back to page 1 over empty leaves",
     [](std::string& b) {
         PutI16(b, kP1 + 2, 0);
         PutI16(b, kP2 + 2, 0);
         PutI32(b, kP2 + 1012, 1);
     },
     1, 100, false},
    {"inner child is its own page", [](std::string& b) { PutI32(b, kP3 + 676, 3); }, 1, 1, true},
    {"file cut in the middle of its last page", [](std::string& b) { b.resize(kP3 + 500); }, 14, 100, true},
    {"a page count no file holds, and leaves in a circle",
     [](std::string& b) {
         PutI32(b, 0, 0x7FFFFFFF);
         PutI32(b, kP2 + 1012, 1);
     },
     14, 100, true},
    {"empty leaves in a circle under a page count past the file",
     [](std::string& b) {
         PutI32(b, 0, 1000000);
         PutI16(b, kP1 + 2, 0);
         PutI16(b, kP2 + 2, 0);
         PutI32(b, kP2 + 1012, 1);
     },
     1, 100, false},
};

using Operation = std::function<void(IndexFile<int>&, int key)>;
const std::pair<const char*, Operation> kOperations[] = {
    {"Find", [](IndexFile<int>& idx, int key) { idx.Find(key); }},
    {"walk",
     [](IndexFile<int>& idx, int key) {
         idx.BeginWalk(key);
         while (idx.NextEntry()) {
         }
     }},
    {"Insert", [](IndexFile<int>& idx, int key) { idx.Insert(key, 500); }},
    {"Remove", [](IndexFile<int>& idx, int key) { idx.Remove(key, key); }},
};

TEST(IndexCorrupt, DamageIsReportedAndNothingIsWritten) {
    testing_support::ScopedSleeper fast;  // lookups outside an update pause before each new try
    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.what);
        testing_support::TempDir dir;
        const std::string bytes = BuildDamaged(dir, d.apply);
        const std::u16string path = dir.file("FixNr.idx");

        for (const auto& [name, op] : kOperations) {
            if (std::string(name) == "Insert" && !d.insertMeetsIt)
                continue;
            for (bool inUpdate : {false, true}) {
                SCOPED_TRACE(std::string(name) + (inUpdate ? " in an update" : ""));
                IndexFile<int> idx;
                idx.Open(dir.folder().c_str(), u"FixNr.idx");
                try {
                    LockSet update;
                    if (inUpdate)
                        update.AddWrite(idx.Handle());
                    op(idx, d.key);
                    ADD_FAILURE() << "no error";
                } catch (const CorruptIndexError& e) {
                    EXPECT_EQ(e.Cause(), d.cause) << e.Detail();
                    EXPECT_EQ(e.Path(), path);
                }
                EXPECT_EQ(fileBytes(path), bytes) << "the damaged file is left as it was";
            }
        }
        FixtureTable table(dir.folder());
        EXPECT_TRUE(table.CheckNumbers().HasErrors()) << "the check finds it too";
        EXPECT_EQ(table.Reindex(), 1);
        EXPECT_TRUE(table.CheckNumbers().Clean()) << table.CheckNumbers().Text();
        EXPECT_TRUE(table.CheckCodes().Clean()) << table.CheckCodes().Text();
        EXPECT_EQ(table.numbers.Find(100), 100);
    }
}

// However many pages the prefix claims, a chain that comes back to a page it
// passed ends in the damage error after a few page reads. Reads fail from the
// 2000th on: an operation that trusted the count would end in that error.
TEST(IndexCorrupt, LeavesInACircleEndAfterAFewReadsWhateverTheCount) {
    testing_support::ScopedSleeper fast;
    const std::pair<const char*, std::function<void(IndexFile<int>&)>> operations[] = {
        {"walk", [](IndexFile<int>& idx) { WalkFrom(idx, 1); }},
        {"Find moving right", [](IndexFile<int>& idx) { idx.Find(200); }},
    };
    for (const int32_t count : {3, 1000000, kMostPages<Int32Format>}) {
        testing_support::TempDir dir;
        BuildDamaged(dir, [count](std::string& b) {
            PutI32(b, 0, count);
            PutI32(b, kP2 + 1012, 1);
        });
        for (const auto& [name, op] : operations) {
            for (bool inUpdate : {false, true}) {
                if (inUpdate && std::string(name) != "walk")
                    continue;  // a locked lookup never moves right
                SCOPED_TRACE(std::to_string(count) + " pages, " + name + (inUpdate ? " in an update" : ""));
                IndexFile<int> idx;
                idx.Open(dir.folder().c_str(), u"FixNr.idx");
                testing_support::ScopedFileFaults tripwire(sys::FileCall::Read, 2000, EIO,
                                                           sys::FaultRepeat::FromThenOn);
                LockSet update;
                if (inUpdate)
                    update.AddWrite(idx.Handle());
                try {
                    op(idx);
                    ADD_FAILURE() << "no error";
                } catch (const CorruptIndexError& e) {
                    EXPECT_EQ(e.Cause(), MLib::kGeneric) << e.Detail();
                }
            }
        }
    }
}

// A file cut within its header, whether before it was opened or after, is a
// damaged index: the operations say so (cause 14) and the reindex writes an
// index over it in place.
TEST(IndexCorrupt, AFileTooShortForItsHeaderIsRebuiltInPlace) {
    testing_support::ScopedSleeper fast;
    for (const size_t length : {size_t{12}, size_t{14}}) {
        for (const bool openedBefore : {false, true}) {
            SCOPED_TRACE(std::to_string(length) + (openedBefore ? " bytes, opened before" : " bytes"));
            testing_support::TempDir dir;
            BuildTable(dir);
            const std::u16string path = dir.file("FixNr.idx");
            std::unique_ptr<FixtureTable> table;
            if (openedBefore)
                table = std::make_unique<FixtureTable>(dir.folder());
            std::string bytes = fileBytes(path);
            bytes.resize(length);
            writeFileBytes(path, bytes);
            struct stat before{};
            ASSERT_EQ(::stat(sys::toUtf8(path).c_str(), &before), 0);

            if (openedBefore) {
                try {
                    table->numbers.Find(5);
                    ADD_FAILURE() << "found";
                } catch (const CorruptIndexError& e) {
                    EXPECT_EQ(e.Cause(), MLib::kEndOfFile) << e.Detail();
                }
                const IndexCheckReport report = table->numbers.Check();
                EXPECT_NE(report.Text().find("too short for its header"), std::string::npos) << report.Text();
            } else {
                IndexFile<int> idx;
                try {
                    idx.Open(dir.folder().c_str(), u"FixNr.idx");
                    ADD_FAILURE() << "opened";
                } catch (const CorruptIndexError& e) {
                    EXPECT_EQ(e.Cause(), MLib::kEndOfFile) << e.Detail();
                    EXPECT_EQ(e.Path(), path);
                }
                EXPECT_FALSE(idx.IsOpen());
                table = std::make_unique<FixtureTable>(dir.folder());
                EXPECT_FALSE(table->numbers.IsOpen());
            }
            EXPECT_EQ(fileBytes(path), bytes) << "the damaged file is left as it was";

            EXPECT_EQ(table->Reindex(), 1);
            struct stat after{};
            ASSERT_EQ(::stat(sys::toUtf8(path).c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_TRUE(table->CheckNumbers().Clean()) << table->CheckNumbers().Text();
            EXPECT_EQ(table->numbers.Find(77), 77);
        }
    }
}

TEST(IndexCorrupt, PrefixOfAnotherPageSizeIsRewrittenInPlace) {
    testing_support::TempDir dir;
    const std::string bytes = BuildDamaged(dir, [](std::string& b) { PutI32(b, 4, 1020); });
    const std::u16string path = dir.file("FixNr.idx");

    IndexFile<int> idx;
    try {
        idx.Open(dir.folder().c_str(), u"FixNr.idx");
        ADD_FAILURE() << "opened";
    } catch (const MLib::MFileException& e) {
        EXPECT_EQ(e.Cause(), MLib::kRecordSizeMismatch);
    }
    EXPECT_FALSE(idx.IsOpen());
    EXPECT_EQ(fileBytes(path), bytes);

    // Another process keeps the file open: it is rewritten, never replaced.
    struct stat before{};
    ASSERT_EQ(::stat(sys::toUtf8(path).c_str(), &before), 0);
    FixtureTable table(dir.folder());
    EXPECT_FALSE(table.numbers.IsOpen());
    EXPECT_EQ(table.Reindex(), 1);
    struct stat after{};
    ASSERT_EQ(::stat(sys::toUtf8(path).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(table.numbers.IsOpen());
    EXPECT_TRUE(table.CheckNumbers().Clean()) << table.CheckNumbers().Text();
    EXPECT_EQ(table.numbers.Find(77), 77);
}

TEST(IndexCorrupt, PageCountTheFileCannotHoldIsRebuilt) {
    testing_support::TempDir dir;
    BuildDamaged(dir, [](std::string& b) { PutI32(b, 0, 40); });
    FixtureTable table(dir.folder());
    EXPECT_TRUE(table.CheckNumbers().HasErrors());
    EXPECT_EQ(table.Reindex(), 1);
    EXPECT_TRUE(table.CheckNumbers().Clean()) << table.CheckNumbers().Text();
}

// A page count read from a damaged prefix does not size the check's work:
// the pages the file's length holds do.
TEST(IndexCheck, APageCountFarBeyondTheFileIsReportedWithoutActingOnIt) {
    testing_support::TempDir dir;
    BuildDamaged(dir, [](std::string& b) { PutI32(b, 0, 0x10000000); });
    FixtureTable table(dir.folder());
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    const IndexCheckReport report = table.CheckNumbers();
    ::getrusage(RUSAGE_SELF, &after);
    EXPECT_NE(report.Text().find("cannot hold its 268435456 pages"), std::string::npos) << report.Text();
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "kB more at the peak";
    EXPECT_EQ(report.leaves, 2);
}

// The check reports what the operations would trip over, and more.
TEST(IndexCheck, ReportsDamageOfTheTreeAndDisagreementWithTheRecords) {
    struct Case {
        const char* what;
        std::function<void(std::string&)> apply;
        const char* expected;  // part of a finding's text
        bool error;
    } cases[] = {
        {"entries out of order", [](std::string& b) { PutI32(b, kP1 + 4 + 4 * 10, 500); }, "out of order", true},
        {"separator above a leaf's entries", [](std::string& b) { PutI32(b, kP2 + 4, 60); }, "below its parent", true},
        {"record number 0", [](std::string& b) { PutI32(b, kP1 + 508, 0); }, "record number 0", true},
        {"separator record number 0", [](std::string& b) { PutI32(b, kP3 + 340, 0); }, "separator record number 0", true},
        {"root 0 over pages", [](std::string& b) { PutI32(b, 12, 0); }, "root 0 in a file of 3 pages", true},
        {"record beyond the record file", [](std::string& b) { PutI32(b, kP1 + 508, 900); }, "beyond the 126 records", true},
        {"chain skips a leaf", [](std::string& b) { PutI32(b, kP1 + 1012, 0); }, "chain ends before leaf 2", true},
        {"longer file", [](std::string& b) { b += "xyz"; }, "longer than its 3 pages", false},
        {"unreachable page",
         [](std::string& b) {
             b += b.substr(kP1, 1016);
             PutI32(b, 0, 4);
         },
         "1 unreachable pages", false},
        {"key not of its record", [](std::string& b) { PutI32(b, kP1 + 4, 0); }, "(0, 1) is not a key of its record", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TempDir dir;
        BuildDamaged(dir, c.apply);
        FixtureTable table(dir.folder());
        const IndexCheckReport report = table.CheckNumbers();
        EXPECT_NE(report.Text().find(c.expected), std::string::npos) << report.Text();
        EXPECT_EQ(report.HasErrors(), c.error) << report.Text();
    }
}

// Partner cards 1..126, one per partner 1..126: card 126 is the last card's
// partner, the others take the rest in order. Their 126 keys split the first
// leaf: leaf 1 (the 63 smallest), leaf 2, root 3.
void AddCards(const DataLocation& loc, int lastPartner) {
    CKomKart cards(loc);
    LockSet update;
    cards.AddWriteLocks(update);
    for (int r = 1, partner = 1; r <= 126; ++r, ++partner) {
        if (partner == lastPartner)
            ++partner;
        cards.Clear();
        cards.Entry() = KOMKART{r == 126 ? lastPartner : partner, -998, 0, 1, 0, r};
        ASSERT_EQ(cards.Write(), r);
    }
    update.UnlockAll();
}

void SwapLeafEntries(std::string& b, size_t page, int i, int j) {
    for (size_t field : {page + 4, page + 508}) {
        const int32_t a = I32(b, field + 4 * i);
        PutI32(b, field + 4 * i, I32(b, field + 4 * j));
        PutI32(b, field + 4 * j, a);
    }
}

// A shop's next update of the partner cards over an index damaged so that a
// lookup can miss a live card's key, or over a free-record list that names a
// live card (a killed writer left the marker beside it) or a record the file
// does not hold. The settle of keyless records before it takes back only
// what a sound index judged, and the update reuses only a free card so
// judged, else appends: every live card stays as it was, on disk and through
// the readers once the index is rebuilt, and the file holds only the cards
// it counts.
TEST(IndexCorrupt, AnUpdateOverADamagedIndexOrFreeListKeepsEveryLiveRecord) {
    testing_support::ScopedSleeper fast;
    constexpr size_t kCards = 16;  // prefix and id counter
    constexpr int kNew = 127;      // the card the update appends
    struct Damage {
        const char* what;
        int lastPartner;  // card 126's key, where the damage hides it
        std::function<void(std::string&)> apply;  // none: the index is sound
        const char* reported;  // part of what the index check finds
        bool lookupSees;       // the lookup of card 126's key meets the damage
    } damages[] = {
        {"a sound index", 126, nullptr, "", false},
        {"entries out of order in a leaf", 126, [](std::string& b) { SwapLeafEntries(b, kP2, 0, 62); },
         "out of order", true},
        {"a leaf link back to lower keys", 126, [](std::string& b) { PutI32(b, kP2 + 1012, 1); },
         "goes on past the last leaf", true},
        {"a root with its children swapped", 1,
         [](std::string& b) {
             PutI32(b, kP3 + 676, 2);
             PutI32(b, kP3 + 680, 1);
         },
         "separator", true},
        // Only the whole check sees this one: the leaf reached is in order.
        {"a root separator below the keys of its left leaf", 1, [](std::string& b) { PutI32(b, kP3 + 4, 0); },
         "above its parent's separator", false},
        // One flipped bit makes the first leaf the root; with its link cut,
        // nothing leads to the second leaf. The check warns of it only.
        {"a root that names the first leaf, whose link is cut", 126,
         [](std::string& b) {
             PutI32(b, 12, 1);
             PutI32(b, kP1 + 1012, 0);
         },
         "unreachable pages", false},
    };
    const struct Marker {
        const char* what;
        int32_t record;  // filed under the free-record key 0; 0: none
        bool deleted;    // a card deleted as a shop deletes one
    } markers[] = {
        {"no free card", 0, false},
        {"a free marker beside live card 1", 1, false},
        {"card 5 deleted", 5, true},
        {"a free marker past the count", 100000, false},
    };
    for (const Damage& d : damages) {
        for (const Marker& m : markers) {
            SCOPED_TRACE(std::string(d.what) + ", " + m.what);
            testing_support::TwoCompanies year;
            AddCards(year.loc, d.lastPartner);
            const std::filesystem::path folder = sys::toUtf8(year.loc.GetCompanyFolder().Text());
            if (m.deleted) {
                CKomKart cards(year.loc);
                cards.GoTo(m.record);
                cards.Entry().partner = 0;
                cards.Write();
            } else if (m.record != 0) {
                CKomKart cards(year.loc);
                LockSet update;
                cards.AddWriteLocks(update);
                cards.ByPartner().Insert(0, m.record);
                update.UnlockAll();
            }
            const std::string stored = fileBytes(folder / "KomKart.dat");
            ASSERT_EQ(stored.size(), kCards + 126 * sizeof(KOMKART));
            std::string index = fileBytes(folder / "KomKart.idx");
            ASSERT_EQ(I32(index, 0), 3) << "two leaves under a root";
            if (d.apply) {
                d.apply(index);
                writeFileBytes(folder / "KomKart.idx", index);
                EXPECT_NE(CKomKart(year.loc).CheckIndexes().find(d.reported), std::string::npos)
                    << CKomKart(year.loc).CheckIndexes();
            }
            if (d.lookupSees) {
                EXPECT_THROW(CKomKart(year.loc).ByPartner().Holds(d.lastPartner, 126), CorruptIndexError);
            }

            int written = 0;  // 0: the update met the damage and failed
            {
                CKomKart cards(year.loc);
                cards.Clear();
                cards.Entry() = KOMKART{500, -998, 0, 1, 0, kNew};
                try {
                    written = cards.Write();
                } catch (const CorruptIndexError& e) {
                    // The update met the damage itself: the shop is told which file, and reindexes.
                    EXPECT_EQ(std::filesystem::path(sys::toUtf8(e.Path())), folder / "KomKart.idx") << e.Detail();
                }
            }
            // Only a free card a sound index filed is taken; else the card is appended.
            const int expected = !d.apply && m.deleted ? m.record : kNew;
            if (d.apply)
                EXPECT_TRUE(written == 0 || written == expected) << "written as card " << written;
            else
                EXPECT_EQ(written, expected);

            const std::string after = fileBytes(folder / "KomKart.dat");
            const int count = I32(after, 0);
            EXPECT_EQ(after.size(), kCards + size_t(count) * sizeof(KOMKART)) << "the file holds what it counts";
            EXPECT_LE(count, kNew);
            std::string changed;  // live cards whose stored bytes are not what they were
            for (int r = 1; r <= 126; ++r) {
                const size_t at = kCards + (r - 1) * sizeof(KOMKART);
                if (I32(stored, at) == 0)
                    continue;
                if (r > count || after.compare(at, sizeof(KOMKART), stored, at, sizeof(KOMKART)) != 0)
                    changed += " " + std::to_string(r);
            }
            EXPECT_EQ(changed, "") << "cards in the file: " << count;

            testing_support::ReindexCards(year.loc);
            CKomKart cards(year.loc);
            EXPECT_EQ(cards.CheckIndexes(), "");
            std::string misListed;  // partners not listed with exactly their own live card
            for (int partner = 1; partner <= 126; ++partner) {
                std::vector<KOMKART> listed;
                const int r = partner == d.lastPartner ? 126 : partner < d.lastPartner ? partner : partner - 1;
                const int want = m.deleted && r == m.record ? 0 : 1;
                if (cards.ListCards(listed, partner) != want || (want == 1 && listed[1].debtRecord != r))
                    misListed += " " + std::to_string(partner);
            }
            EXPECT_EQ(misListed, "");
            std::vector<KOMKART> listed;
            EXPECT_EQ(cards.ListCards(listed, 500), written != 0 ? 1 : 0);
        }
    }
}

}  // namespace
