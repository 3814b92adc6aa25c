// CollateCompareNoCase against memcmp of the same N bytes, on key pairs as a
// B+-tree search meets them: sorted neighbours sharing long prefixes.
// Goal: no allocation, at most 3x memcmp's time per compare.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/mlib/Cp1250.h"
#include "foundation/mlib/MString.h"

namespace {

// Sorts with the same Compare that is measured, and the memcmp runs walk the keys in this order
// too, so both time the same pairs.
template <size_t N>
std::vector<MLib::MString<N>> SortedKeys(const std::vector<std::u16string>& texts) {
    std::vector<MLib::MString<N>> keys;
    for (const auto& t : texts)
        keys.emplace_back(t);
    std::sort(keys.begin(), keys.end(),
              [](const auto& a, const auto& b) { return a.Compare(b) < 0; });
    return keys;
}

// Codes have 13 digits, so they fit the 15 bytes: i = 1 gives 8600123450070, which differs from
// its neighbours only near the end.
std::vector<MLib::MString<15>> GoodsCodes() {
    std::vector<std::u16string> texts;
    for (int i = 0; i < 1000; ++i) {
        std::string code = "8600" + std::to_string(12345000 + i * 7) + "0";
        texts.emplace_back(code.begin(), code.end());
    }
    return SortedKeys<15>(texts);
}

// Six stems with 150 numbers each make 900 keys. The two chocolate stems differ in case, so a
// compare that ignores case reads on where memcmp stops at the second byte.
std::vector<MLib::MString<38>> Names() {
    const char16_t* stems[] = {u"Čokolada mlečna ", u"ČOKOLADA Crna ", u"Šećer kristal ",
                               u"Đumbir mleveni ", u"Žitarice ŠARENE ", u"Ćevapi sveži "};
    std::vector<std::u16string> texts;
    for (const char16_t* stem : stems)
        for (int i = 0; i < 150; ++i) {
            std::string n = std::to_string(100 + i) + "g";
            texts.push_back(stem + std::u16string(n.begin(), n.end()));
        }
    return SortedKeys<38>(texts);
}

template <size_t N>
void Collate(benchmark::State& state, const std::vector<MLib::MString<N>>& keys) {
    for (auto _ : state)
        for (size_t i = 1; i < keys.size(); ++i)
            benchmark::DoNotOptimize(keys[i - 1].Compare(keys[i]));
    // Counts compares, not passes: 1000 keys give 999 per iteration. The keys must not be empty,
    // or size() - 1 wraps around.
    state.SetItemsProcessed(state.iterations() * (keys.size() - 1));
}

template <size_t N>
void Memcmp(benchmark::State& state, const std::vector<MLib::MString<N>>& keys) {
    // The length is N even for shorter texts, so the bytes after a text's end can take part in the
    // compare.
    for (auto _ : state)
        for (size_t i = 1; i < keys.size(); ++i)
            benchmark::DoNotOptimize(std::memcmp(keys[i - 1].data(), keys[i].data(), N));
    state.SetItemsProcessed(state.iterations() * (keys.size() - 1));
}

// The static keys are built on the first call, before the timed loop starts, and reused when the
// library calls the function again with another iteration count.
void BM_CollateCodes15(benchmark::State& s) { static const auto k = GoodsCodes(); Collate(s, k); }
void BM_MemcmpCodes15(benchmark::State& s) { static const auto k = GoodsCodes(); Memcmp(s, k); }
void BM_CollateNames38(benchmark::State& s) { static const auto k = Names(); Collate(s, k); }
void BM_MemcmpNames38(benchmark::State& s) { static const auto k = Names(); Memcmp(s, k); }

BENCHMARK(BM_CollateCodes15);
BENCHMARK(BM_MemcmpCodes15);
BENCHMARK(BM_CollateNames38);
BENCHMARK(BM_MemcmpNames38);

}  // namespace
