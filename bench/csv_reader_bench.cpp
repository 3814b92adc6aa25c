// The side tables' CSV reader on damaged files: a line of fields that each
// open a quotation and never close it ("x; repeated), and one field of
// doubled quotation marks, both split directly and read from a file through
// CsvReader::Read. The time per byte stays flat as the sizes grow (the
// reader once took 17 s for 160 KB of the first shape and 43 s for 1 MB of
// the second). The files go to TMPDIR (or /tmp). Run by hand:
//   build/bench/csv_reader_bench
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "register_app/files/CsvReader.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/TempDir.h"

namespace {

std::u16string Opened(size_t bytes) {
    std::u16string line;
    while (line.size() < bytes)
        line += u"\"x;";
    return line;
}

std::u16string Doubled(size_t bytes) { return u"\"" + std::u16string(bytes, u'"') + u"\""; }

template <std::u16string (*Shape)(size_t)>
void SplitShape(benchmark::State& state) {
    const std::u16string line = Shape(static_cast<size_t>(state.range(0)));
    std::vector<std::u16string> fields;
    for (auto _ : state) {
        CsvReader::SplitLine(line, fields, u';');
        benchmark::DoNotOptimize(fields.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

template <std::u16string (*Shape)(size_t)>
void ReadShape(benchmark::State& state) {
    testing_support::TempDir dir;
    std::string bytes;
    for (char16_t c : Shape(static_cast<size_t>(state.range(0))))
        bytes += static_cast<char>(c);
    bytes += "\n";
    testing_support::writeFileBytes(dir.path() / "t.csv", bytes);
    // Each shape reads as lines; a report would time the refusal instead.
    const CsvReader::Reporter failed = [&state](std::u16string_view) { state.SkipWithError("the file was refused"); };
    for (auto _ : state) {
        CsvReader reader(failed);
        benchmark::DoNotOptimize(reader.LoadLines(dir.file("t.csv")));
        benchmark::DoNotOptimize(reader.DetectSeparator());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(SplitShape<Opened>)->RangeMultiplier(4)->Range(160 << 10, 10 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(SplitShape<Doubled>)->RangeMultiplier(4)->Range(1 << 20, 16 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadShape<Opened>)->RangeMultiplier(4)->Range(160 << 10, 10 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadShape<Doubled>)->RangeMultiplier(4)->Range(1 << 20, 4 << 20)->Unit(benchmark::kMillisecond);
