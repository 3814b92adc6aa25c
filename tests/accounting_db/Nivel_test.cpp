/*
 * Checks how a price change is valued, how its source is worded, what a cleared record holds and
 * how documents are listed by date. The first two run tables of cases. The listing test writes
 * records into a temporary folder and reads them back through the same file reference, so the
 * expected numbers are the positions written.
 */
#include "accounting_db/Nivel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/mlib/DTime.h"
#include "platform/sys/clock.h"
#include "tests/support/ByValue.h"
#include "tests/support/TempDir.h"

namespace {

TEST(NivelValues, ByPricesAndTaxMode) {
    // Tax is taken from the difference, not from the two values: at 20 % a difference of 30.00
    // contains 30 * 20 / 120 = 5.00, or carries 30 * 20 / 100 = 6.00 on top. The tax field of the
    // other mode stays 0.
    struct Case {
        double p0, p1, q, rate;
        bool includesTax;
        NivelValues want;
    } cases[] = {
        {100.00, 110.00, 3, 20, true, {300.00, 330.00, 30.00, 5.00, 0}},   // tax contained in the difference
        {100.00, 110.00, 3, 20, false, {300.00, 330.00, 30.00, 0, 6.00}},  // tax on top
        {110.00, 100.00, 3, 20, true, {330.00, 300.00, -30.00, -5.00, 0}},  // a fall
        {0.125, 0.25, 1, 0, false, {0.13, 0.25, 0.12, 0, 0}},  // each value rounded before the difference
        {50.00, 50.00, 7, 20, true, {350.00, 350.00, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const NivelValues v = ComputeNivelValues(c.p0, c.p1, c.q, c.rate, c.includesTax, 2);
        EXPECT_DOUBLE_EQ(v.oldValue, c.want.oldValue) << c.p0 << " -> " << c.p1;
        EXPECT_DOUBLE_EQ(v.newValue, c.want.newValue) << c.p0 << " -> " << c.p1;
        EXPECT_NEAR(v.difference, c.want.difference, 1e-9) << c.p0 << " -> " << c.p1;
        EXPECT_DOUBLE_EQ(v.taxContained, c.want.taxContained) << c.p0 << " -> " << c.p1;
        EXPECT_DOUBLE_EQ(v.taxOnTop, c.want.taxOnTop) << c.p0 << " -> " << c.p1;
    }
}

TEST(NivelSource, Texts) {
    // The number fills six places after the colon and one space; a longer one such as 1234567
    // widens the text instead of being cut.
    struct Case { int16_t kind; int32_t n; const char16_t* want; } cases[] = {
        {1, 5, u""},
        {2, 5, u"Kalkulacija:      5"},
        {3, 12, u"Račun:     12"},
        {4, 1234567, u"Povratnica: 1234567"},
        {5, 77, u"Trob račun:     77"},
        {6, 5, u""},
        {0, 5, u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatNivelSource(c.kind, c.n), c.want) << c.kind;
}

TEST(NivelRecord, ClearTakesTheDefaultDateAndNoSource) {
    const int64_t noon = MLib::CTime(2026, 3, 4, 12, 30, 0).GetTime();
    // The clock is held at 12:30, so a date equal to midnight shows that the time of day is
    // dropped.
    sys::ScopedClock clock([noon] { return noon; });
    NIVEL n;
    // The 0x7F fill makes any checked field that Clear leaves alone fail below.
    std::memset(&n, 0x7F, sizeof n);
    n.Clear();
    EXPECT_EQ(ByValue(n.date), MLib::DTime(MLib::CTime(2026, 3, 4, 0, 0, 0)).GetValue());
    EXPECT_EQ(ByValue(n.sourceKind), NIVEL::kNone);
    EXPECT_EQ(ByValue(n.posting), 0);
    EXPECT_EQ(ByValue(n.difference), 0.0);
    for (unsigned char b : n.carried)
        EXPECT_EQ(b, 0);
}

TEST(NivelLists, RecordOrderAndDateOrder) {
    testing_support::TempDir dir;
    MLib::MFileRef file;
    file.Open(dir.folder().c_str(), u"Niv05.dat", sizeof(NIVEL), MLib::MFile::kHeaderMode | MLib::MFile::kShared, 0);
    const int32_t dates[] = {300, 100, 0, 200, 100, 500};  // record 3 is empty
    for (int i = 0; i < 6; ++i) {
        NIVEL h{};
        h.date = dates[i];
        h.sourceNo = i + 1;
        file.WriteRecord(&h, i + 1);
    }
    std::vector<int> got;
    for (const NivelListEntry& e : ListNivelByDate(file, 100, 300))
        got.push_back(e.record);
    EXPECT_EQ(got, (std::vector<int>{1, 2, 4, 5}));

    NIVEL earlier{};
    earlier.date = 100;
    std::vector<NivelCollectEntry> list = {{9, 1, earlier}};  // another premises' document of day 100
    // Record 3 has date 0, inside 0 to 400, and is still left out as empty. Record 5 goes in
    // behind record 2, its equal in date, and ahead of 200 and 300.
    CollectNivelByDate(file, 5, list, 0, 400);
    std::vector<std::pair<int, int>> order;
    for (const NivelCollectEntry& e : list)
        order.emplace_back(e.premises, e.record);
    EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{9, 1}, {5, 2}, {5, 5}, {5, 4}, {5, 1}}));
}

}  // namespace
