/*
 * Checks the speed key file and the scale layout against files that the tests read or write
 * directly through MFile. One side closes the file before the other opens it, so the values
 * compared have gone through the file. Both classes have a fallback for missing data: a key
 * outside the file reads as "0", and a missing layout file gives a prefix length of zero, which
 * turns scale codes off.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/mlib/MFile.h"
#include "register_app/files/ScaleLayout.h"
#include "register_app/files/CSpeedKey.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::TempDir;

TEST(CSpeedKey, ANewFileHoldsAHundredKeysOfZero) {
    TempDir dir;
    {
        CSpeedKey keys(dir.folder(), 7);
        EXPECT_EQ(keys.KeyCount(), 100);
    }
    MLib::MFile file;
    file.Open(dir.folder().c_str(), u"SpKey07.dat", CSpeedKey::kRecordSize, MLib::MFile::kShared);
    ASSERT_EQ(file.GetRecordCount(), 100);
    for (int k : {1, 50, 100}) {
        char rec[15];
        file.ReadRecord(rec, k);
        EXPECT_STREQ(rec, "0") << k;
    }
    file.Close();
}

TEST(CSpeedKey, ReadsAKeyAndGivesZeroOutsideTheFile) {
    TempDir dir;
    {
        MLib::MFile file;
        file.Open(dir.folder().c_str(), u"SpKey03.dat", CSpeedKey::kRecordSize, MLib::MFile::kShared);
        char rec[15] = "8600001";
        file.WriteRecord(rec, 1);
        std::memset(rec, '9', sizeof rec);  // no terminator: read at most 14
        // Writing record 5 with only record 1 before it makes the file five records long, so key 6
        // lies past its end although a new file would have it.
        file.WriteRecord(rec, 5);
        file.Close();
    }
    CSpeedKey keys(dir.folder(), 3);
    EXPECT_EQ(keys.KeyCount(), 5);  // a file with records is left as it is
    struct Case { int k; const char* want; } cases[] = {
        {1, "8600001"},
        {5, "99999999999999"},
        {0, "0"},
        {6, "0"},
        {101, "0"},
        {-1, "0"},
    };
    for (const auto& c : cases) {
        char code[15];
        keys.ReadKey(c.k, code);
        EXPECT_STREQ(code, c.want) << c.k;
    }
}

TEST(ScaleLayout, ReadsRecordOneOrStaysZero) {
    TempDir dir;
    EXPECT_EQ(ScaleLayout::Read(dir.folder(), 1).prefixLength, 0);  // missing file

    ScaleLayout stored{};
    std::memcpy(stored.prefix, "27", 2);
    stored.prefixLength = 2;
    stored.codeLength = 5;
    stored.quantityLength = 5;
    stored.quantityDecimals = 3;
    {
        MLib::MFile file;
        file.Open(dir.folder().c_str(), u"Vaga12.dat", sizeof(ScaleLayout), MLib::MFile::kShared);
        file.WriteRecord(&stored, 1);
        file.Close();
    }
    ScaleLayout read = ScaleLayout::Read(dir.folder(), 12);
    // Compares the whole struct, so the prefix bytes after "27" must come back as the zeros they
    // were stored as.
    EXPECT_EQ(std::memcmp(&read, &stored, sizeof read), 0);
    EXPECT_TRUE(read.IsUsable());
}

// The cases mark the limits: prefix length 1 to 8, code length up to 11, no more decimals than
// quantity digits, and at most 11 digits before the decimal point. So 14 - 3 = 11 passes and 12 -
// 0 = 12 does not.
TEST(ScaleLayout, LimitsTurnScaleCodesOff) {
    struct Case { int prefix, code, qty, decimals; bool usable; } cases[] = {
        {2, 5, 5, 3, true},
        {0, 5, 5, 3, false},   // prefix length 0: off
        {8, 11, 11, 0, true},  // every limit reached
        {9, 5, 5, 3, false},   // prefix past its 8 bytes
        {2, 12, 5, 3, false},
        {2, 5, 12, 0, false},  // 12 integer digits
        {2, 5, 14, 3, true},   // 11 integer digits
        {2, 5, 2, 3, false},   // more decimals than digits
        {-1, 5, 5, 3, false},
    };
    for (const auto& c : cases) {
        ScaleLayout l{};
        l.prefixLength = c.prefix;
        l.codeLength = c.code;
        l.quantityLength = c.qty;
        l.quantityDecimals = c.decimals;
        EXPECT_EQ(l.IsUsable(), c.usable) << c.prefix << " " << c.code << " " << c.qty << " " << c.decimals;
    }
}

}  // namespace
