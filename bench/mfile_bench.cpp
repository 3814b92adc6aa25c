// Record writes of a shared file: one by one written through (a flush per
// record, as outside an update) against the same writes inside an update
// (lock + block cache, one flush at the end). Run by hand:
//   build/bench/mfile_bench
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/mlib/MFile.h"
#include "platform/sys/utf.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int kRecordSize = 304;  // a receipt header

// A fresh folder with the receipt file's path in it.
struct ScratchFile {
    testing_support::TempDir dir;
    std::u16string path = dir.file("TrRac01.dat");
};

void WriteThrough(benchmark::State& state) {
    ScratchFile scratch;
    MLib::MFile f;
    f.OpenPath(scratch.path, kRecordSize, MLib::MFile::kHeaderMode | MLib::MFile::kShared, 0);
    const std::vector<char> record(kRecordSize, 'r');
    for (auto _ : state) {
        for (int n = 1; n <= state.range(0); ++n)
            f.WriteRecord(record.data(), n);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void CachedUpdate(benchmark::State& state) {
    ScratchFile scratch;
    MLib::MFile f;
    f.OpenPath(scratch.path, kRecordSize, MLib::MFile::kHeaderMode | MLib::MFile::kShared, 0);
    const std::vector<char> record(kRecordSize, 'r');
    for (auto _ : state) {
        f.Lock();
        f.BeginCache();
        for (int n = 1; n <= state.range(0); ++n)
            f.WriteRecord(record.data(), n);
        f.EndCache();
        f.Unlock();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(WriteThrough)->Arg(16)->Arg(256);
BENCHMARK(CachedUpdate)->Arg(16)->Arg(256)->Arg(4096);

}  // namespace
