// Posting a register receipt into the goods turnover of a premises: a new
// 50-line receipt (kind 4, random articles, a tenth of them packages) moves
// the stock of each article and files one turnover record per line, all
// under the posting's lock set. The anchor, in the same run and folder, is
// the same 50 records written plainly through the record-file layer under
// one write lock: the least a posting must do. Also timed: posting an
// unchanged receipt again, which compares and writes nothing.
//
// The premises holds 100,000 articles and 200,000 turnover records, built
// once. Counters: vs_plain (ours / the plain write; goal 8 for a new
// receipt, 2 for an unchanged one), reads_per_line and writes_per_line at
// the file I/O seam, and the depths of the turnover and goods indexes.
// Files go to TMPDIR (or /tmp); run by hand:
//   build/bench/turnover_post_bench
#include <benchmark/benchmark.h>

#include <exception>
#include <memory>
#include <random>
#include <vector>

#include "accounting_db/CAcctDbContext.h"
#include "accounting_db/CRop.h"
#include "bench/support/Timing.h"
#include "platform/sys/file_io.h"
#include "tests/support/FileCallCounter.h"

namespace {

constexpr int kArticles = 100'000;
constexpr int kHistory = 200'000;
constexpr int kLines = 50;

// One premises with its goods and turnover history, shared by the runs.
struct Premises {
    bench::ScratchFolder dir;
    DataLocation location;
    std::unique_ptr<CRobaSet> goods;
    std::vector<int> articles;  // premises record numbers
    MLib::MFileRef plain;
    std::mt19937 rng{7};

    Premises() {
        QuantityDecimals = 3;
        PriceDecimals = 2;
        location = DataLocation::FromFolder(dir.folder, 1, 1);
        location.CreateFolder();
        goods = std::make_unique<CRobaSet>(location);
        {
            LockSet locks;
            goods->AddWriteLocks(locks);
            for (int i = 1; i <= kArticles; ++i) {
                goods->Clear();
                ROBAREC& r = goods->Record();
                r.m.code = std::to_string(i);
                r.m.name = "Artikal " + std::to_string(i);
                r.m.unit = "kom";
                if (i % 10 == 0) {  // a package of the article before it
                    r.m.baseArticle = goods->Main().GetRecordCount();
                    r.m.packageCount = 6;
                }
                r.o.price = 100;
                r.o.stock = 1e6;
                articles.push_back(goods->Write());
            }
            locks.UnlockAll();
        }
        CRop history(location);
        for (int done = 0; done < kHistory; done += kLines) {
            Stage(history);
            history.PostDocument(done / kLines + 1, MLib::DTime::FromValue(1714989600), 4, *goods);
            history.LoadLines(0);
        }
        plain.Open(dir.folder.c_str(), u"Plain.dat", sizeof(ROP), MLib::MFile::kHeaderMode | MLib::MFile::kShared,
                   CRop::kHeaderSize);
    }
    void Stage(CRop& receipt) {
        receipt.ClearLines();
        std::uniform_int_distribution<size_t> pick(0, articles.size() - 1);
        for (int i = 0; i < kLines; ++i) {
            receipt.GoToLine(0);
            receipt.Line().article = articles[pick(rng)];
            receipt.Line().quantity = 1;
            receipt.Line().price = 100;
            receipt.WriteLine(false);
        }
    }
    void WritePlain(const CRop& receipt) {
        LockSet locks;
        locks.AddWrite(plain);
        for (int i = 1; i <= kLines; ++i)
            plain.WriteRecord(&receipt.LineAt(i), plain.GetRecordCount() + 1);
        locks.UnlockAll();
    }
    void ReportDepths(benchmark::State& state, CRop& turnover) {
        state.counters["depth_roprb"] = turnover.GoodsIndex().Check().depth;
        state.counters["depth_ropstp"] = turnover.NumberIndex().Check().depth;
        state.counters["depth_roba_idx"] = goods->Main().CodeIndex().Check().depth;
        state.counters["depth_robaxx_idx"] = goods->Obj().MasterIndex().Check().depth;
    }
};

Premises& Shared() {
    static Premises premises;
    return premises;
}

void Run(benchmark::State& state, bool unchanged) {
    try {
        Premises& p = Shared();
        CRop receipt(p.location);
        double ours = 0, plain = 0;
        long lines = 0;
        testing_support::FileCallCounter counting(sys::currentFileIo());
        if (unchanged) {
            p.Stage(receipt);
            receipt.PostDocument(1, MLib::DTime::FromValue(1714989600), 4, *p.goods);
        }
        for (auto _ : state) {
            if (!unchanged) {
                receipt.LoadLines(0);
                p.Stage(receipt);
            }
            double mine;
            {
                sys::ScopedFileIo scope(counting);
                mine = bench::Seconds([&] { receipt.PostDocument(1, MLib::DTime::FromValue(1714989600), 4, *p.goods); });
            }
            plain += bench::Seconds([&] { p.WritePlain(receipt); });
            ours += mine;
            lines += kLines;
            state.SetIterationTime(mine);
        }
        state.counters["vs_plain"] = ours / plain;
        state.counters["plain_us"] = plain * 1e6 / double(lines / kLines);
        state.counters["reads_per_line"] = double(counting.reads()) / double(lines);
        state.counters["writes_per_line"] = double(counting.writes()) / double(lines);
        p.ReportDepths(state, receipt);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void NewReceipt(benchmark::State& state) { Run(state, false); }
void UnchangedReceipt(benchmark::State& state) { Run(state, true); }

BENCHMARK(NewReceipt)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(UnchangedReceipt)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace
