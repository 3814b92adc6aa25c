// Register receipts stored and posted into the accounting database, as the
// upload stores them: 1,000 receipts of 10 lines (random articles, two tax
// labels, a customer on every tenth) through CTrobRacSet::StoreReceipt, each
// one lock set ended by a synced write-back. The peer in the same run and
// folder writes the same headers and lines through CTrobHdrSet::Write into
// the accounting receipt files of another premises: one lock set and one
// synced write-back per receipt, no posting.
//
// Time: ours per receipt. peer_us: the plain write per receipt; vs_peer:
// ours / peer (goal: at most 10). rounds: calls of the file seam that make
// data durable, per receipt (a sync, or a round of syncs run at once; goal:
// one), files_synced: the files they sync; peer_rounds and
// peer_files_synced the same for the peer, whose lock set syncs each file
// alone, as its users have it. Run for 10,000 and 100,000 articles (goal:
// the larger within 1.5x of the smaller). Files go
// to TMPDIR (or /tmp): point it at the disk to measure. Run by hand:
//   build/bench/receipt_post_bench
#include <benchmark/benchmark.h>

#include <exception>
#include <random>
#include <string>
#include <vector>

#include "accounting_db/CAcctDbContext.h"
#include "accounting_db/Premises.h"
#include "accounting_db/CRop.h"
#include "accounting_db/CTrobRacSet.h"
#include "bench/support/Timing.h"
#include "foundation/mlib/LockSet.h"
#include "platform/sys/faulty_file_io.h"
#include "platform/sys/file_io.h"
#include "tests/accounting_db/AcctDbFixture.h"
#include "tests/support/FileReadCounter.h"

namespace {

constexpr int kReceipts = 1000;
constexpr int kLines = 10;

struct Receipt {
    TROBHDR header;
    std::vector<TROBROP> lines;
};

std::vector<Receipt> MakeReceipts(int articles, int customer) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> article(1, articles);
    std::vector<Receipt> out;
    for (int i = 1; i <= kReceipts; ++i) {
        Receipt r{};
        r.header.registerNo = 1;
        r.header.cashier = 1;
        r.header.issueTime = 1'767'261'600 + i;
        r.header.processorTime = r.header.issueTime + 1;
        r.header.SetInvoiceNo(u"BENCH-" + std::u16string(1, char16_t(u'A' + i % 26)) +
                              std::u16string(1, char16_t(u'0' + i / 100 % 10)) +
                              std::u16string(1, char16_t(u'0' + i / 10 % 10)) +
                              std::u16string(1, char16_t(u'0' + i % 10)));
        r.header.cardCustomer = i % 10 == 0 ? customer : 0;
        for (int l = 0; l < kLines; ++l) {
            TROBROP line{};
            line.goods = article(random);
            line.quantity = 1;
            line.price = 10.00;
            line.taxLabel = static_cast<int16_t>(1 + l % 2);
            line.taxRate = l % 2 ? 10.0f : 20.0f;
            r.lines.push_back(line);
        }
        r.header.total = kLines * 10.00;
        r.header.payments[r.header.cardCustomer ? 2 : 1] = r.header.total;
        out.push_back(r);
    }
    return out;
}

void StoreReceipts(benchmark::State& state) {
    try {
        const int articles = static_cast<int>(state.range(0));
        PriceDecimals = 2;
        QuantityDecimals = 3;
        testing_support::GoodsYear year;
        {
            CRobaSet goods(year.location);
            LockSet locks;  // one write-back for the whole catalogue
            goods.AddWriteLocks(locks);
            for (int i = 1; i <= articles; ++i) {
                const std::string code = std::to_string(i);
                testing_support::AddArticle(goods, {.code = code.c_str(), .name = "Artikal", .tax = 1 + i % 2,
                                                    .price = 10.00, .stock = 1'000'000});
            }
            locks.UnlockAll();
        }
        const int customer = testing_support::AddPartner(testing_support::PartnerLocation(year.db, 1),
                                                         {.name = "Kupac", .code = "K1", .flags = 0x08});
        const std::vector<Receipt> receipts = MakeReceipts(articles, customer);
        const DataLocation peerLocation = year.Premises(2);

        double oursSeconds = 0, peerSeconds = 0;
        long oursRounds = 0, peerRounds = 0, oursFiles = 0, peerFiles = 0;
        const auto files = [](const sys::FaultyFileIo& io) {
            long n = 0;
            for (int f : io.rounds())
                n += f;
            return n;
        };
        long n = 0;
        for (auto _ : state) {
            const Receipt& r = receipts[static_cast<size_t>(n % kReceipts)];
            Receipt mine = r;
            mine.header.issueTime += n / kReceipts * kReceipts;  // a new receipt on every lap
            sys::FaultyFileIo counting(sys::currentFileIo());
            double seconds = 0;
            {
                sys::ScopedFileIo scope(counting);
                seconds = bench::Seconds([&] {
                    CTrobRacSet set(year.location, true);
                    set.StoreReceipt(mine.header, mine.lines);
                });
            }
            oursRounds += counting.calls(sys::FileCall::Sync);
            oursFiles += files(counting);
            sys::FaultyFileIo peerCounting(sys::currentFileIo());
            {
                sys::ScopedFileIo scope(peerCounting);
                peerSeconds += bench::Seconds([&] {
                    CTrobHdrSet peer(peerLocation);
                    peer.Clear();
                    peer.Header() = mine.header;
                    peer.Lines().Lines() = mine.lines;
                    peer.Write();
                });
            }
            peerRounds += peerCounting.calls(sys::FileCall::Sync);
            peerFiles += files(peerCounting);
            oursSeconds += seconds;
            state.SetIterationTime(seconds);
            ++n;
        }
        state.counters["peer_us"] = peerSeconds * 1e6 / double(n);
        state.counters["vs_peer"] = oursSeconds / peerSeconds;
        state.counters["rounds"] = double(oursRounds) / double(n);
        state.counters["files_synced"] = double(oursFiles) / double(n);
        state.counters["peer_rounds"] = double(peerRounds) / double(n);
        state.counters["peer_files_synced"] = double(peerFiles) / double(n);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

BENCHMARK(StoreReceipts)->Arg(10'000)->Arg(100'000)->Iterations(kReceipts)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The peer: the receipt's header and lines written plainly into the
// accounting receipt files, one lock set and one synced write-back.
double PlainWriteSeconds(const DataLocation& location, const Receipt& r) {
    return bench::Seconds([&] {
        CTrobHdrSet peer(location);
        peer.Clear();
        peer.Header() = r.header;
        peer.Lines().Lines() = r.lines;
        peer.Write();
    });
}

// The automatic price level on: each sale's check reads the whole stock card
// of every article it sells. A popular article (one line of every receipt)
// has a record in every tenth place of the turnover file, behind a history
// of range(0) receipts of 10 lines. Timed as above, 200 receipts sold at
// the price level (no price-level document) against the same plain write.
// turnover_reads: reads of "Rop01.dat" at the file seam per receipt; they
// grow by one per 32 KB block of the popular article's history.
void StoreReceiptsWithPriceLevelCheck(benchmark::State& state) {
    constexpr int kArticles = 1000;
    constexpr int kPopular = 1;
    try {
        const int history = static_cast<int>(state.range(0));
        PriceDecimals = 2;
        QuantityDecimals = 3;
        testing_support::GoodsYear year;
        {
            CObjMnp premises(MLib::MPath(year.db.YearFolder()), 1);
            premises.GoTo(1);
            premises.Record().autoPriceLevelChange = 1;
            premises.Save();
            year.db.Context().SetCompanyAndPremises(1, 1);
            year.location = year.Premises(1);
        }
        std::vector<Receipt> receipts = MakeReceipts(kArticles, 0);
        for (Receipt& r : receipts)
            r.lines[0].goods = kPopular;
        {
            CRobaSet goods(year.location);
            CRop turnover(year.location);
            LockSet locks;  // one write-back for the catalogue and the history
            goods.AddWriteLocks(locks);
            turnover.AddWriteLocks(locks);
            for (int i = 1; i <= kArticles; ++i)
                testing_support::AddArticle(goods, {.code = std::to_string(i).c_str(), .name = "Artikal",
                                                    .tax = 1 + i % 2, .price = 10.00, .stock = 1'000'000});
            for (int h = 0; h < history; ++h) {
                std::vector<testing_support::TurnoverLine> lines;
                for (const TROBROP& line : receipts[static_cast<size_t>(h % kReceipts)].lines)
                    lines.push_back({line.goods, line.quantity, line.price});
                testing_support::PostTurnover(goods, lines, 4, 1'767'225'600, h + 1);
            }
            locks.UnlockAll();
        }
        const DataLocation peerLocation = year.Premises(2);
        double oursSeconds = 0, peerSeconds = 0;
        long reads = 0, n = 0;
        for (auto _ : state) {
            Receipt mine = receipts[static_cast<size_t>(n % kReceipts)];
            mine.header.issueTime += n / kReceipts * kReceipts;
            double seconds = 0;
            {
                testing_support::FileReadCounter counting("Rop01.dat");
                seconds = bench::Seconds([&] {
                    CTrobRacSet set(year.location, true);
                    set.StoreReceipt(mine.header, mine.lines);
                });
                reads += counting.reads();
            }
            peerSeconds += PlainWriteSeconds(peerLocation, mine);
            oursSeconds += seconds;
            state.SetIterationTime(seconds);
            ++n;
        }
        state.counters["peer_us"] = peerSeconds * 1e6 / double(n);
        state.counters["vs_peer"] = oursSeconds / peerSeconds;
        state.counters["turnover_reads"] = double(reads) / double(n);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

BENCHMARK(StoreReceiptsWithPriceLevelCheck)->Arg(1'000)->Arg(10'000)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
