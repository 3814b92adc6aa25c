// A till looking goods up while another register posts: this process looks
// up random present keys outside any update, one after another, while a
// second process makes one durable post (as durable_update_bench) every
// 20 ms into the same record file and index, for 4 s. Ours first, then
// SQLite in WAL (synchronous=FULL, a 10 s busy timeout, the same 16 MB
// cache). Both files start with 20,000 posts.
//
// Counters in milliseconds: worst_ms and p99_ms are ours, sqlite_worst_ms
// and sqlite_p99_ms theirs; over_50ms counts our lookups that took longer
// than 50 ms (goal: none); vs_sqlite_worst and vs_sqlite_p99 are ours /
// theirs. lookups and posts: what our side did. Time: our mean lookup.
// Files go to TMPDIR (or /tmp): point it at the disk to measure, not at a
// tmpfs. Run by hand:
//   build/bench/reader_latency_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/Posts.h"
#include "bench/support/Timing.h"
#include "bench/support/Workers.h"

namespace {

constexpr double kWindowSeconds = 4;
constexpr double kBeatSeconds = 0.020;

// One post per beat until the parent says stop; a late post is followed at once.
template <class Post>
bench::WorkerReport PostOnBeat(const bench::StopSignal& stop, Post post) {
    std::mt19937 rng(100);
    bench::WorkerReport r;
    r.start = bench::Now();
    double next = r.start;
    for (;;) {
        post(bench::RandomKey(rng));
        ++r.done;
        next += kBeatSeconds;
        const int waitMs = static_cast<int>(std::max(0.0, (next - bench::Now()) * 1000));
        if (stop.Requested(waitMs))
            break;
    }
    r.end = bench::Now();
    return r;
}

struct Sample {
    std::vector<double> ms;  // every lookup, sorted
    long posts = 0;
    double worst() const { return ms.back(); }
    double p99() const { return ms[static_cast<size_t>(std::ceil(0.99 * double(ms.size()))) - 1]; }
};

// Looks up stock keys for the window while the writer posts.
template <class Find>
Sample ReadWhilePosting(bench::Workers& writer, const std::vector<int>& stock, Find find) {
    Sample s;
    std::mt19937 rng(2);
    writer.Start();
    long misses = 0;
    for (const double end = bench::Now() + kWindowSeconds; bench::Now() < end;) {
        const int key = stock[rng() % stock.size()];
        bool found = false;
        s.ms.push_back(bench::Seconds([&] { found = find(key); }) * 1000);
        misses += !found;
    }
    s.posts = writer.Stop().front().done;
    if (misses > 0)
        throw std::runtime_error(std::to_string(misses) + " present keys were not found");
    std::sort(s.ms.begin(), s.ms.end());
    return s;
}

Sample Ours(const std::vector<int>& stock) {
    bench::ScratchFolder dir;
    {  // closed again before the fork
        bench::OurPosts posts(dir.folder);
        posts.Fill(stock);
    }
    bench::Workers writer(1, [&](int, const bench::StopSignal& stop) {
        bench::OurPosts posts(dir.folder);
        return PostOnBeat(stop, [&](int key) { posts.Post(key); });
    });
    bench::OurPosts reader(dir.folder);
    return ReadWhilePosting(writer, stock, [&](int key) { return reader.Find(key) != 0; });
}

Sample Theirs(const std::vector<int>& stock) {
    bench::ScratchFolder dir;
    const std::string path = dir.path + "posts.db";
    bench::SqlitePosts(path, true).Fill(stock);
    bench::Workers writer(1, [&](int, const bench::StopSignal& stop) {
        bench::SqlitePosts posts(path, true);
        return PostOnBeat(stop, [&](int key) { posts.Post(key); });
    });
    bench::SqlitePosts reader(path, true);
    return ReadWhilePosting(writer, stock, [&](int key) { return reader.Find(key) != 0; });
}

void ReaderMeetsWriter(benchmark::State& state) {
    try {
        const std::vector<int> stock = bench::RandomKeys(bench::kStockPosts, 1);
        for (auto _ : state) {
            const Sample ours = Ours(stock);
            const Sample theirs = Theirs(stock);
            const double total = std::accumulate(ours.ms.begin(), ours.ms.end(), 0.0);
            state.SetIterationTime(total / 1000 / double(ours.ms.size()));
            state.counters["worst_ms"] = ours.worst();
            state.counters["p99_ms"] = ours.p99();
            state.counters["sqlite_worst_ms"] = theirs.worst();
            state.counters["sqlite_p99_ms"] = theirs.p99();
            state.counters["over_50ms"] = double(ours.ms.end() - std::upper_bound(ours.ms.begin(), ours.ms.end(), 50.0));
            state.counters["vs_sqlite_worst"] = ours.worst() / theirs.worst();
            state.counters["vs_sqlite_p99"] = ours.p99() / theirs.p99();
            state.counters["lookups"] = double(ours.ms.size());
            state.counters["posts"] = double(ours.posts);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

BENCHMARK(ReaderMeetsWriter)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
