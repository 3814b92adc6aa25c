// A customer waits while the cashier opens the posted-receipt list (key D):
// doc::ReceiptSearch over the premises' stored receipts, against a plain
// sequential read of the same headers through the record-file layer, which
// is the least any search of them must do.
//
// Four registers of one premises, two business years of about 200,000
// receipts each, signed evenly over the year; built once in TMPDIR (or
// /tmp) through the receipt set's own writes and a reindexing. Two searches:
// the default one (the last 15 days up to a day ahead) and a text search
// with the default date, which goes through both years from the previous
// 1 January. The peer reads the headers each search lists, record by
// record, in file order.
//
// Counters: rows (receipts listed), ours_ms (the last search) and peer_ms,
// ratio = ours / peer (the goal is at most 2), and first_ms: the first
// search of a fresh doc::ReceiptSearch, as a newly opened list runs it,
// which also touches its entries' memory for the first time. Run by hand:
//   build/bench/receipt_search_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "accounting_db/CTrobRacFiles.h"
#include "bench/support/Timing.h"
#include "foundation/mlib/LockSet.h"
#include "platform/sys/clock.h"
#include "platform/sys/utf.h"
#include "register_app/document/ReceiptSearch.h"

namespace {

constexpr int kPremises = 3;
constexpr int kRegisters = 4;
constexpr int kYear = 2026;

int ReceiptsPerYear() {
    const char* n = std::getenv("RECEIPTS_PER_YEAR");
    return n ? std::atoi(n) : 200'000;
}

struct Receipts {
    bench::ScratchFolder scratch;
    DataLocation thisYear = Location(kYear);
    DataLocation lastYear = Location(kYear - 1);
    int perYear = ReceiptsPerYear();
    int64_t now = 0;
    double fillSeconds = 0;

    DataLocation Location(int year) {
        DataLocation l = DataLocation::FromFolder(scratch.folder + sys::fromUtf8("/" + std::to_string(year)), 1,
                                                  kPremises);
        l.CreateFolder();
        return l;
    }

    Receipts() {
        fillSeconds = bench::Seconds([&] {
            Fill(lastYear, kYear - 1);
            Fill(thisYear, kYear);
        });
    }

    void Fill(const DataLocation& where, int year) {
        CTrobRacFiles files(where);
        CTrobHdrSet& set = files.Headers();
        const int64_t start = doc::YearStart(year);
        const int64_t step = (doc::YearStart(year + 1) - start) / perYear;
        // One update for the whole fill, as a full copy writes.
        LockSet locks;
        files.AddWriteLocks(locks);
        TROBHDR h;
        for (int i = 0; i < perYear; ++i) {
            h = TROBHDR{};
            h.registerNo = static_cast<int16_t>(1 + i % kRegisters);
            h.processorTime = start + i * step;
            h.issueTime = h.processorTime - 20;
            h.kind = static_cast<int16_t>(i % 50 == 0 ? 1 : 0);
            h.transaction = static_cast<int16_t>(i % 97 == 0 ? 1 : 0);
            h.total = 100 + i % 900;
            h.payments[1] = h.total;
            h.lineCount = 1 + i % 7;
            h.SetInvoiceNo(sys::fromUtf8("ABCD1234-ABCD1234-" + std::to_string(year * 1'000'000 + i)));
            set.FileRef().WriteRecord(&h, i + 1);
            now = h.processorTime;
        }
        locks.UnlockAll();
        files.Reindex();
    }

    static Receipts& Get() {
        static Receipts r;
        return r;
    }
};

// The peer: the records from the first to the last one a search listed in
// that set, read one by one in file order.
long SequentialRead(const DataLocation& where, int first, int last) {
    CTrobRacFiles files(where);
    MLib::MFileRef& file = files.Headers().FileRef();
    // Under a read lock, as the search reads.
    LockSet locks;
    locks.AddRead(file);
    long rows = 0;
    TROBHDR h;
    for (int n = first; n <= last; ++n) {
        file.ReadRecord(&h, n);
        rows += h.processorTime != 0;
    }
    locks.UnlockAll();
    return rows;
}

void Run(benchmark::State& state, bool text) {
    Receipts& r = Receipts::Get();
    sys::ScopedClock clock([&] { return r.now; });
    const int64_t defaultDate = r.now - doc::kSearchDays;
    doc::ReceiptSearch search(r.thisYear, kYear, CRacFilter(true));
    double ours = 0, firstSearch = -1;
    for (auto _ : state) {
        ours = bench::Seconds([&] { search.Search(r.now, defaultDate, defaultDate, text ? u"ABCD" : u""); });
        if (firstSearch < 0)
            firstSearch = ours;
    }
    int first[2] = {1 << 30, 1 << 30}, last[2] = {0, 0};
    for (const doc::FoundReceipt& f : search.Entries()) {
        first[f.set] = std::min(first[f.set], f.record);
        last[f.set] = std::max(last[f.set], f.record);
    }
    long peerRows = 0;
    const double peer = bench::Seconds([&] {
        peerRows += SequentialRead(r.lastYear, first[1], last[1]);
        peerRows += SequentialRead(r.thisYear, first[0], last[0]);
    });
    if (peerRows != static_cast<long>(search.Rows().size())) {
        state.SkipWithError("the search listed other receipts than the peer read");
        return;
    }
    state.counters["rows"] = static_cast<double>(peerRows);
    state.counters["ours_ms"] = ours * 1000;
    state.counters["peer_ms"] = peer * 1000;
    state.counters["ratio"] = ours / peer;
    state.counters["first_ms"] = firstSearch * 1000;
    state.counters["fill_s"] = r.fillSeconds;
}

void DefaultSearch(benchmark::State& state) { Run(state, false); }
void TextSearchFromThePreviousYear(benchmark::State& state) { Run(state, true); }

BENCHMARK(DefaultSearch)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(TextSearchFromThePreviousYear)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
