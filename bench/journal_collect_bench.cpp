// The register's download scans a year's journal from its last record with
// the unique flag. Goal: CollectChanges within 2x of a plain sequential read
// of the same file through the record file layer. Run by hand:
//   build/bench/journal_collect_bench
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "foundation/mlib/LockSet.h"
#include "foundation/mlib/MFile.h"
#include "foundation/recset/CLog.h"
#include "platform/sys/utf.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int kEntries = 1000000;
constexpr int kDistinct = 400;

// One journal of a million entries: a few hundred changes, repeated.
struct Journal {
    Journal() {
        std::filesystem::create_directories(root.path() / "2024");
        yearFolder = sys::fromUtf8((root.path() / "2024").string());
        MLib::MFile f;
        f.OpenPath(yearFolder + u"/Log.dat", 20, MLib::MFile::kHeaderMode | MLib::MFile::kShared, 0);
        f.Lock();
        f.BeginCache();
        for (int n = 1; n <= kEntries; ++n) {
            const int c = n % kDistinct;
            const LOG e{int16_t(1 + n % 2), int16_t(c % 3), int16_t(1 + c % 5), c, int16_t(c % 2 ? 2 : 4), 1, n};
            f.WriteRecord(&e, n);
        }
        f.EndCache();
        f.Unlock();
        f.Close();
    }
    testing_support::TempDir root;
    std::u16string yearFolder;
};

Journal& TheJournal() {
    static Journal journal;
    return journal;
}

void CollectChangesUnique(benchmark::State& state) {
    CLog log(DataLocation::FromFolder(TheJournal().yearFolder, 1, 0));
    for (auto _ : state)
        benchmark::DoNotOptimize(log.CollectChanges(1, 1, true).size());
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(CollectChangesUnique)->Unit(benchmark::kMillisecond);

void SequentialRead(benchmark::State& state) {
    MLib::MFileRef file;
    file.Open(TheJournal().yearFolder.c_str(), u"Log.dat", 20, MLib::MFile::kHeaderMode | MLib::MFile::kShared, 0);
    LOG e;
    for (auto _ : state) {
        LockSet locks;
        locks.AddRead(file);
        const int count = file.GetRecordCount();
        int64_t sum = 0;
        for (int n = 1; n <= count; ++n) {
            file.ReadRecord(&e, n);
            sum += e.record;
        }
        locks.UnlockAll();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(SequentialRead)->Unit(benchmark::kMillisecond);

}  // namespace
