// The cashier scans a code for every article: CTrobRb::FindByCode outside
// any update, as the entry form looks goods up, against SQLite 3 doing the
// same lookup on the same goods in the same folder.
//
// 100,000 goods (13-digit GTINs and 6-14-character codes with letters,
// Serbian names) are written through CTrobRb::Save inside one update, as the
// accounting link's full copy does, and into a SQLite table of the same
// columns with an index on the code under the project's collation
// (sqlite3_create_collation_v2), in one transaction. The lookups take random
// present codes and a share of absent ones, the same codes in the same order
// on every side. SQLite's statement, SELECT ... WHERE code = ? LIMIT 1 with
// every column read, is prepared once and runs in autocommit, in its default
// journal mode and in WAL (what processes sharing a database run); it gets a
// page cache of our update cache's size.
//
// Counters: us_per_lookup is ours; journal_us and wal_us are SQLite's;
// vs_journal and vs_wal ours / theirs (below 1: ours is faster).
// page_reads_per_op counts index-page reads at our file I/O seam,
// reads_per_op every read there, calls_per_op every call of the seam (reads,
// lock probes, sizes); sqlite_misses_per_op is SQLite's page-cache misses.
// fill_s and sqlite_fill_s time the two fills. The files go to TMPDIR (or
// /tmp): point it at the disk to measure. Run by hand:
//   build/bench/register_goods_bench
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <iterator>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/Sqlite.h"
#include "bench/support/Timing.h"
#include "foundation/mlib/LockSet.h"
#include "platform/sys/faulty_file_io.h"
#include "platform/sys/file_io.h"
#include "register_app/files/CTrobRb.h"
#include "tests/support/FileCallCounter.h"

namespace {

using Code = MLib::MString<15>;

constexpr size_t kGoods = 100'000;
constexpr int kAbsentPercent = 10;
constexpr long kLookups = 20'000;

std::string Pick(const std::string& alphabet, size_t n, std::mt19937& rng) {
    std::string out(n, ' ');
    for (char& c : out)
        c = alphabet[rng() % alphabet.size()];
    return out;
}

std::string Gtin(std::mt19937& rng) { return "860" + Pick("0123456789", 10, rng); }

std::string ShopCode(std::mt19937& rng) {
    static const std::string letters =
        "0123456789ABCDEFGHIJKLMNOPRSTUVZabcdefghijklmnoprstuvz-"
        "\xC8\xC6\xD0\x8A\x8E\xE8\xE6\xF0\x9A\x9E";  // ČĆĐŠŽ čćđšž
    return Pick(letters, 6 + rng() % 9, rng);
}

std::string Name(std::mt19937& rng) {
    static const char* const words[] = {
        "KAFA", "\xC8" "AJ", "MLEKO", "\x8A" "E\xC6" "ER", "SO", "\x8E" "VAKA", "\xD0" "UBRIVO", "HLEB",
        "Pa\x9A" "teta", "\x8A" "ljiva", "Jogurt", "Sok od jabuke", "\x8E" "ito", "ke\x9A" "", "Pe\xE6" "urke",
        "BRA\x8A" "NO", "Ulje", "Pirin\xE8" "ani", "Med", "Kakao",
    };
    std::string name = words[rng() % std::size(words)];
    name += ' ';
    name += std::to_string(rng() % 1000);
    name += rng() % 2 ? " g" : " kom";
    return name.substr(0, 30);
}

struct Article {
    Code code;
    std::string name;
    double price;
    int taxLabel;
    float taxRate;
};

// The goods, both stores and the codes to look up, made once per run.
struct GoodsData {
    bench::ScratchFolder scratch;
    std::string journalDb = scratch.path + "goods.db";
    std::string walDb = scratch.path + "goods-wal.db";
    std::vector<Article> goods;
    std::vector<Code> probes;
    long present = 0;
    double fillOurs = 0, fillTheirs = 0;

    GoodsData() {
        std::mt19937 rng(7);
        std::set<std::string> seen;  // codes compare case-folded: keep them unique as folded
        while (goods.size() < kGoods) {
            const std::string code = goods.size() % 5 < 3 ? Gtin(rng) : ShopCode(rng);
            const Code key{std::string_view(code)};
            std::string folded(key.view());
            for (char& c : folded)
                c = static_cast<char>(MLib::CollationTableNoCase[static_cast<unsigned char>(c)]);
            if (!seen.insert(folded).second)
                continue;
            goods.push_back({key, Name(rng), static_cast<double>(rng() % 100'000) / 100, int(rng() % 4),
                             rng() % 2 ? 20.0f : 10.0f});
        }
        for (long i = 0; i < kLookups; ++i) {
            if (static_cast<int>(rng() % 100) < kAbsentPercent) {
                probes.push_back(Code(std::string_view("999" + Pick("0123456789", 10, rng))));
            } else {
                probes.push_back(goods[rng() % goods.size()].code);
                ++present;
            }
        }
        FillOurs();
        FillSqlite();
    }

    void FillOurs() {
        CTrobRb rb(scratch.folder);
        fillOurs = bench::Seconds([&] {
            LockSet copy;
            rb.AddWriteLocks(copy);
            for (size_t i = 0; i < goods.size(); ++i) {
                const Article& a = goods[i];
                rb.Clear();
                RbRecord& r = rb.Rec();
                r.code = a.code;
                r.name = std::string_view(a.name);
                r.unit = "kom";
                r.price = a.price;
                r.taxLabel = static_cast<int16_t>(a.taxLabel);
                r.taxRate = a.taxRate;
                r.accountingNo = static_cast<int32_t>(i + 1);
                rb.Save();
            }
            copy.UnlockAll();
        });
        if (!rb.CheckIndexes().empty())
            throw std::runtime_error("the goods indexes do not match the goods file");
    }

    void FillSqlite() {
        {
            bench::Sqlite db(journalDb);
            db.Exec("CREATE TABLE goods (id INTEGER PRIMARY KEY, deleted INTEGER, code TEXT COLLATE SRB, "
                    "name TEXT, reserved TEXT, unit TEXT, price REAL, tax_label INTEGER, tax_rate REAL, "
                    "accounting_no INTEGER)");
            db.Exec("CREATE INDEX goods_code ON goods (code)");
            bench::Statement insert(db, "INSERT INTO goods VALUES (?, 0, ?, ?, '', 'kom', ?, ?, ?, ?)");
            fillTheirs = bench::Seconds([&] {
                db.Exec("BEGIN");
                for (size_t i = 0; i < goods.size(); ++i) {
                    const Article& a = goods[i];
                    sqlite3_stmt* s = insert.get();
                    sqlite3_bind_int(s, 1, static_cast<int>(i + 1));
                    sqlite3_bind_text(s, 2, a.code.data(), static_cast<int>(a.code.GetLength()), SQLITE_STATIC);
                    sqlite3_bind_text(s, 3, a.name.data(), static_cast<int>(a.name.size()), SQLITE_STATIC);
                    sqlite3_bind_double(s, 4, a.price);
                    sqlite3_bind_int(s, 5, a.taxLabel);
                    sqlite3_bind_double(s, 6, a.taxRate);
                    sqlite3_bind_int(s, 7, static_cast<int>(i + 1));
                    insert.StepOnce();
                }
                db.Exec("COMMIT");
            });
        }
        std::filesystem::copy_file(journalDb, walDb);
        bench::Sqlite(walDb).UseWal();  // the mode stays with the file
    }

    static GoodsData& Get() {
        static GoodsData data;
        return data;
    }
};

struct SqliteRun {
    double seconds = -1;  // -1: another number of rows found than ours
    double misses = 0;
};

SqliteRun SqliteLookups(const std::string& path, bool wal, const GoodsData& data, long found) {
    bench::Sqlite db(path);
    if (wal)
        db.UseWal();
    bench::Statement find(db, "SELECT id, deleted, code, name, reserved, unit, price, tax_label, tax_rate, "
                              "accounting_no FROM goods WHERE code = ? LIMIT 1");
    long rows = 0;
    double sum = 0;
    int cur = 0, high = 0;
    sqlite3_db_status(db.db, SQLITE_DBSTATUS_CACHE_MISS, &cur, &high, 1);
    SqliteRun run;
    run.seconds = bench::Seconds([&] {
        for (const Code& code : data.probes) {
            sqlite3_stmt* s = find.get();
            sqlite3_bind_text(s, 1, code.data(), static_cast<int>(code.GetLength()), SQLITE_STATIC);
            const int rc = sqlite3_step(s);
            if (rc == SQLITE_ROW) {
                ++rows;
                // Every column, as our lookup copies the whole record.
                for (int c = 0; c < 10; ++c)
                    sum += sqlite3_column_type(s, c) == SQLITE_TEXT ? sqlite3_column_bytes(s, c)
                                                                    : sqlite3_column_double(s, c);
            }
            sqlite3_reset(s);
            bench::Check(rc, db.db);
        }
    });
    benchmark::DoNotOptimize(sum);
    sqlite3_db_status(db.db, SQLITE_DBSTATUS_CACHE_MISS, &cur, &high, 0);
    run.misses = cur;
    if (rows != found)
        run.seconds = -1;
    return run;
}

void FindByCode(benchmark::State& state) {
    GoodsData& data = GoodsData::Get();
    CTrobRb rb(data.scratch.folder);  // the document's object
    sys::FaultyFileIo calls(sys::currentFileIo());
    testing_support::FileCallCounter counting(calls, {}, IndexFile<Code>::kPageSize);
    long found = 0;
    double ours = 0;
    for (auto _ : state) {
        found = 0;
        sys::ScopedFileIo seam(counting);
        ours = bench::Seconds([&] {
            for (const Code& code : data.probes)
                found += rb.FindByCode(code);
        });
    }
    if (found != data.present) {
        state.SkipWithError("a present code was not found, or an absent one was");
        return;
    }
    const SqliteRun journal = SqliteLookups(data.journalDb, false, data, found);
    const SqliteRun wal = SqliteLookups(data.walDb, true, data, found);
    if (journal.seconds < 0 || wal.seconds < 0) {
        state.SkipWithError("SQLite found other rows");
        return;
    }
    const double ops = static_cast<double>(data.probes.size());
    state.SetIterationTime(ours);
    state.counters["us_per_lookup"] = ours * 1e6 / ops;
    state.counters["journal_us"] = journal.seconds * 1e6 / ops;
    state.counters["wal_us"] = wal.seconds * 1e6 / ops;
    state.counters["vs_journal"] = ours / journal.seconds;
    state.counters["vs_wal"] = ours / wal.seconds;
    state.counters["page_reads_per_op"] = double(counting.pageReads()) / ops;
    state.counters["reads_per_op"] = double(counting.reads()) / ops;
    state.counters["calls_per_op"] = double(calls.calls(sys::FileCall::Any)) / ops;
    state.counters["sqlite_misses_per_op"] = journal.misses / ops;
    state.counters["fill_s"] = data.fillOurs;
    state.counters["sqlite_fill_s"] = data.fillTheirs;
}

BENCHMARK(FindByCode)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// What every link start adds before its copy of new goods: the index check
// of the whole goods file, read under read locks (CTrobRb::NeedsFullCopy).
// ms_per_start is the check once.
void StartCheck(benchmark::State& state) {
    GoodsData& data = GoodsData::Get();
    CTrobRb rb(data.scratch.folder, CTrobRb::Open::ForCopy);
    bool full = true;
    double seconds = 0;
    for (auto _ : state)
        seconds = bench::Seconds([&] { full = rb.NeedsFullCopy(); });
    if (full) {
        state.SkipWithError("a sound goods file asked for a full copy");
        return;
    }
    state.SetIterationTime(seconds);
    state.counters["ms_per_start"] = seconds * 1e3;
    state.counters["goods"] = static_cast<double>(data.goods.size());
}

BENCHMARK(StartCheck)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
