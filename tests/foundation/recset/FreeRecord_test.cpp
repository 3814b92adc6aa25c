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
        std::string body;
        for (char r : c.records)
            body += rec(kSize, r);
        writeFileBytes(dir.path() / "T.dat", le32({static_cast<int32_t>(c.records.size()), kSize, 0}) + body);

        MLib::MFileRef file;
        file.Open(dir.folder().c_str(), u"T.dat", kSize, MLib::MFile::kHeaderMode | MLib::MFile::kShared, 0);
        {
            LockSet locks;
            locks.AddWrite(file);
            EXPECT_EQ(free_record::TrimBlankTail(file, c.keep, IsBlank), c.left);
            locks.UnlockAll();
        }
        EXPECT_EQ(fileBytes(dir.path() / "T.dat"), le32({c.left, kSize, 0}) + body.substr(0, size_t(c.left) * kSize));
    }
}

}  // namespace
