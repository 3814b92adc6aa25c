// One post made durable, the register's commonest update: a 304-byte record
// appended to a shared record file and its int key filed in the index beside
// it, in one update that ends with the data on the disk. Ours is a lock set
// over both files, as a table's update is; SQLite's twin is one INSERT per
// transaction into a rowid table with an index on the key, in WAL with
// synchronous=FULL (the log synced at every commit) and the same 16 MB cache.
// Both files start with 20,000 posts; the two sides take turns, post by post,
// so both meet the same disk.
//
// Time: ours per update. sqlite_us: theirs; vs_sqlite: ours / theirs (at or
// below 1 means ours is at least as fast). Files go to TMPDIR (or /tmp):
// point it at the disk to measure, not at a tmpfs. Run by hand:
//   build/bench/durable_update_bench
#include <benchmark/benchmark.h>

#include <exception>
#include <string>
#include <vector>

#include "bench/support/Posts.h"
#include "bench/support/Timing.h"

namespace {

constexpr int kUpdates = 300;

void DurablePost(benchmark::State& state) {
    try {
        const std::vector<int> stock = bench::RandomKeys(bench::kStockPosts, 1);
        const std::vector<int> keys = bench::RandomKeys(kUpdates, 2);
        bench::ScratchFolder oursDir, theirsDir;
        bench::OurPosts ours(oursDir.folder);
        ours.Fill(stock);
        bench::SqlitePosts theirs(theirsDir.path + "posts.db", true);
        theirs.Fill(stock);

        double oursSeconds = 0, theirsSeconds = 0;
        long n = 0;
        for (auto _ : state) {
            const int key = keys[n++ % keys.size()];
            const double mine = bench::Seconds([&] { ours.Post(key); });
            theirsSeconds += bench::Seconds([&] { theirs.Post(key); });
            oursSeconds += mine;
            state.SetIterationTime(mine);
        }
        if (ours.Count() != long(stock.size()) + n || theirs.Count() != long(stock.size()) + n) {
            state.SkipWithError("a post is missing");
            return;
        }
        if (const std::string problems = ours.Problems(); !problems.empty()) {
            state.SkipWithError(problems.c_str());
            return;
        }
        state.counters["sqlite_us"] = theirsSeconds * 1e6 / double(n);
        state.counters["vs_sqlite"] = oursSeconds / theirsSeconds;
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

BENCHMARK(DurablePost)->Iterations(kUpdates)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
