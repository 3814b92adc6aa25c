// Registers sharing one index: two processes insert, one update per key,
// while a third looks up keys that were there before they started.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "foundation/mlib/LockSet.h"
#include "platform/sys/utf.h"
#include "tests/accounting_db/IndexPeer.h"
#include "tests/accounting_db/IndexTestKit.h"

using namespace index_test;

namespace {

TEST(IndexCrossProcess, ConcurrentInsertsLoseNothing) {
    testing_support::TempDir dir;
    const std::string folder = dir.path().string() + "/";
    {
        IndexFile<int> idx;
        idx.Open(dir.folder().c_str(), u"X.idx");
        LockSet update;
        update.AddWrite(idx.Handle());
        for (int k = 3; k < 3000; k += 3)
            idx.Insert(k, k);
    }
    // Keys 1, 4, 7, ... and 2, 5, 8, ...: disjoint, interleaved in the same leaves.
    const pid_t a = SpawnIndexPeer({"insert", folder, "X.idx", "1", "300", "3"});
    const pid_t b = SpawnIndexPeer({"insert", folder, "X.idx", "2", "300", "3"});
    const pid_t reader = SpawnIndexPeer({"lookup", folder, "X.idx", "3", "999", "3", "40"});
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    ASSERT_GT(reader, 0);
    EXPECT_EQ(WaitExit(a), 0);
    EXPECT_EQ(WaitExit(b), 0);
    EXPECT_EQ(WaitExit(reader), 0) << "a key present from the start went missing";

    IndexFile<int> idx;
    idx.Open(dir.folder().c_str(), u"X.idx");
    EXPECT_TRUE(idx.Check().Clean()) << idx.Check().Text();
    std::vector<int> want;
    for (int k = 1; k < 900; ++k)
        want.push_back(k);
    for (int k = 900; k < 3000; k += 3)
        want.push_back(k);
    std::vector<int> got;
    for (const auto& e : WalkFrom(idx, 1)) {
        EXPECT_EQ(e.key, e.record);
        got.push_back(e.key);
    }
    EXPECT_EQ(got, want);
}

}  // namespace
