/*
 * Checks two operations on a file of fixed-size records: cutting off the blank ones at its end and
 * choosing the number a new record gets. A case spells its file as a string with one character per
 * record, which OpenRecords writes to a fresh folder and opens. The caller's predicate decides
 * what is blank, and record numbers start at 1.
 */
#include "foundation/recset/FreeRecord.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/mlib/LockSet.h"
#include "foundation/mlib/MFile.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/TempDir.h"

namespace {

using namespace testing_support;

constexpr int kSize = 4;

// A record is in use when its first byte is '1'.
bool IsBlank(const void* r) { return *static_cast<const char*>(r) != '1'; }

// "T.dat" in dir with one record per char of records, each that char
// kSize times; returns the records' bytes.
std::string OpenRecords(const TempDir& dir, const std::string& records, MLib::MFileRef& file) {
    std::string body;
    for (char r : records)
        body += rec(kSize, r);
    // The header is three 4-byte numbers, the record count, the record size and a 0, so "1010"
    // makes a file of 12 + 16 = 28 bytes. It must be complete before Open.
    writeFileBytes(dir.path() / "T.dat", le32({static_cast<int32_t>(records.size()), kSize, 0}) + body);
    file.Open(dir.folder().c_str(), u"T.dat", kSize, MLib::MFile::kHeaderMode | MLib::MFile::kShared, 0);
    return body;
}

// keep is a lower bound on what stays, blank or not: "0000" with keep 2 leaves two records. A keep
// above the count cuts nothing and adds nothing, so "100" with keep 5 stays at three.
TEST(TrimBlankTail, CutsTheBlankRecordsAtTheEndOnly) {
    // records: one char a record, repeated kSize times.
    struct Case { const char* what; std::string records; int keep; int left; } cases[] = {
        {"blanks after the last in use go", "1100", 0, 2},
        {"blanks in the middle stay",       "1010", 0, 3},
        {"all blank empties the file",      "0000", 0, 0},
        {"nothing blank at the end",        "11",   0, 2},
        {"an empty file",                   "",     0, 0},
        {"the first keep records stay",     "0000", 2, 2},
        {"keep past the count",             "100",  5, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        MLib::MFileRef file;
        const std::string body = OpenRecords(dir, c.records, file);
        {
            LockSet locks;
            // Trimming changes the file's length and its header count, so the write lock is taken
            // first.
            locks.AddWrite(file);
            EXPECT_EQ(free_record::TrimBlankTail(file, c.keep, IsBlank), c.left);
            locks.UnlockAll();
        }
        EXPECT_EQ(fileBytes(dir.path() / "T.dat"), le32({c.left, kSize, 0}) + body.substr(0, size_t(c.left) * kSize));
    }
}

// kFirstBlank reads forward from record 1, kAfterLastUsed backward from the end. For "1010" the
// latter reads 4 (blank) and 3 (in use) and returns 4, passing over the blank 2. A result of count
// + 1 means append.
TEST(FreeRecordFind, ModesAndTheRecordsTheyRead) {
    struct Case { const char* what; std::string records; int mode; int found; int read; } cases[] = {
        {"first blank",                        "1101", free_record::kFirstBlank, 3, 3},
        {"first blank, none: append",          "111",  free_record::kFirstBlank, 4, 3},
        {"after the last in use",              "1010", free_record::kAfterLastUsed, 4, 2},
        {"after the last in use, at the end",  "1011", free_record::kAfterLastUsed, 5, 1},
        {"after the last in use, all blank",   "000",  free_record::kAfterLastUsed, 1, 3},
        {"an empty file",                      "",     free_record::kAfterLastUsed, 1, 0},
        {"a long file in use reads its last",  std::string(1000, '1'), free_record::kAfterLastUsed, 1001, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        MLib::MFileRef file;
        OpenRecords(dir, c.records, file);
        int read = 0;
        char probe[kSize];
        // Each record read goes through the predicate once, so counting its calls counts the
        // reads.
        const auto counted = [&](const void* r) {
            ++read;
            return IsBlank(r);
        };
        const int count = static_cast<int>(c.records.size());
        EXPECT_EQ(free_record::Find(file, count, free_record::kSearchOn, c.mode, probe, counted), c.found);
        EXPECT_EQ(read, c.read);
        // With the search off the mode does not matter and the answer is the append position.
        EXPECT_EQ(free_record::Find(file, count, free_record::kSearchOff, c.mode, probe, counted), count + 1);
    }
}

}  // namespace
