// Several registers posting into one file at once: 1, 2 and 4 processes,
// each making one-post durable updates (as durable_update_bench) into the
// same record file and index for 3 s. Ours: a lock set over both files per
// post; SQLite's twin: WAL, synchronous=FULL, a 10 s busy timeout, one
// INSERT per transaction. Both start from 20,000 posts; afterwards the posts
// are counted and our index is checked against the record file.
//
// posts_per_s: ours, all processes together; sqlite_per_s: theirs.
// scaling: ours / ours with one process (goal with 4: at least 0.8);
// sqlite_scaling likewise. vs_sqlite: our time per post / theirs (below 1
// means ours is faster). min_share: the fewest posts one of our processes
// made / the mean per process (1 = even, near 0 = one was starved);
// sqlite_min_share likewise. Time: ours per post. The one-process rates are
// measured once per run. Files go to TMPDIR (or /tmp): point it at the disk
// to measure, not at a tmpfs. Run by hand:
//   build/bench/concurrent_insert_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/Posts.h"
#include "bench/support/Timing.h"
#include "bench/support/Workers.h"

namespace {

constexpr double kWindowSeconds = 3;

// Posts random keys until the parent says stop.
template <class Post>
bench::WorkerReport PostUntilStopped(int index, const bench::StopSignal& stop, Post post) {
    std::mt19937 rng(100 + index);
    bench::WorkerReport r;
    r.start = bench::Now();
    while (!stop.Requested()) {
        post(bench::RandomKey(rng));
        ++r.done;
    }
    r.end = bench::Now();
    return r;
}

struct Run {
    double perSecond;
    long posts;
    double minShare;  // the fewest posts one process made / the mean
};

Run RunFor(bench::Workers& workers) {
    workers.Start();
    std::this_thread::sleep_for(std::chrono::duration<double>(kWindowSeconds));
    const std::vector<bench::WorkerReport> reports = workers.Stop();
    Run run{0, 0, 0};
    double first = reports.front().start, last = reports.front().end;
    long fewest = reports.front().done;
    for (const bench::WorkerReport& r : reports) {
        run.posts += r.done;
        fewest = std::min(fewest, r.done);
        first = std::min(first, r.start);
        last = std::max(last, r.end);
    }
    run.perSecond = double(run.posts) / (last - first);
    run.minShare = double(fewest) * double(reports.size()) / double(run.posts);
    return run;
}

Run Ours(int processes) {
    bench::ScratchFolder dir;
    {  // closed again before the fork
        bench::OurPosts posts(dir.folder);
        posts.Fill(bench::RandomKeys(bench::kStockPosts, 1));
    }
    bench::Workers workers(processes, [&](int i, const bench::StopSignal& stop) {
        bench::OurPosts posts(dir.folder);
        return PostUntilStopped(i, stop, [&](int key) { posts.Post(key); });
    });
    const Run run = RunFor(workers);
    bench::OurPosts posts(dir.folder);
    if (posts.Count() != long(bench::kStockPosts) + run.posts)
        throw std::runtime_error("our record count differs from the posts made");
    if (const std::string problems = posts.Problems(); !problems.empty())
        throw std::runtime_error(problems);
    return run;
}

Run Theirs(int processes) {
    bench::ScratchFolder dir;
    const std::string path = dir.path + "posts.db";
    {
        bench::SqlitePosts posts(path, true);
        posts.Fill(bench::RandomKeys(bench::kStockPosts, 1));
    }
    bench::Workers workers(processes, [&](int i, const bench::StopSignal& stop) {
        bench::SqlitePosts posts(path, true);
        return PostUntilStopped(i, stop, [&](int key) { posts.Post(key); });
    });
    // A register that stays connected, as in a shop: the log and its shared
    // index then outlive every worker's open, so no opener has to rebuild
    // them while the others wait. Opened after the fork: a connection must
    // not be carried into a child.
    bench::SqlitePosts keeper(path, true);
    const Run run = RunFor(workers);
    if (keeper.Count() != long(bench::kStockPosts) + run.posts)
        throw std::runtime_error("SQLite's row count differs from the posts made");
    return run;
}

// The one-process rate of a side, measured once per run.
template <class Side>
double OneProcessRate(Side side, double& cached) {
    if (cached == 0)
        cached = side(1).perSecond;
    return cached;
}

void ConcurrentPosts(benchmark::State& state) {
    static double oursOne = 0, theirsOne = 0;
    const int processes = static_cast<int>(state.range(0));
    try {
        for (auto _ : state) {
            const Run ours = Ours(processes);
            const Run theirs = Theirs(processes);
            if (processes == 1) {
                oursOne = ours.perSecond;
                theirsOne = theirs.perSecond;
            }
            state.SetIterationTime(1 / ours.perSecond);
            state.counters["posts_per_s"] = ours.perSecond;
            state.counters["sqlite_per_s"] = theirs.perSecond;
            state.counters["scaling"] = ours.perSecond / OneProcessRate(Ours, oursOne);
            state.counters["sqlite_scaling"] = theirs.perSecond / OneProcessRate(Theirs, theirsOne);
            state.counters["vs_sqlite"] = theirs.perSecond / ours.perSecond;
            state.counters["min_share"] = ours.minShare;
            state.counters["sqlite_min_share"] = theirs.minShare;
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

BENCHMARK(ConcurrentPosts)->Arg(1)->Arg(2)->Arg(4)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
