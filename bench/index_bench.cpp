// Index files against SQLite 3 doing the same work on the same disk:
//
// Insert<kind>/n: n keys in shuffled order into an empty index in one update,
//   against one transaction of INSERTs into a table that is one tree as ours
//   is, CREATE TABLE t (k, r, PRIMARY KEY (k, r)) WITHOUT ROWID, in SQLite's
//   default journal mode. Time: ours for all n keys. ns_per_key is ours,
//   sqlite_ns_per_key theirs, vs_sqlite ours / theirs.
// Lookup<kind>/n: lookups of random present keys outside any update
//   (autocommit), the same keys in the same order on three sides. Time: ours
//   per lookup; journal_us and wal_us are SQLite's in its default journal
//   mode and in WAL (what processes sharing a database run); vs_journal and
//   vs_wal ours / theirs. page_reads_per_op counts page-sized reads at our
//   file I/O seam, reads_per_op every read there (header and prefix too).
// A vs_ ratio below 1 means ours is faster. SQLite gets a page cache of our
// update cache's size (16 MB). Keys: int, MLib::DTime and 15-byte codes of
// 6-14 digits and Serbian letters in both cases, compared by the project's
// collation on both sides. The files go to TMPDIR (or /tmp): point it at the
// disk to measure, not at a tmpfs. Run by hand:
//   build/bench/index_bench [--benchmark_filter=Lookup]
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "accounting_db/IndexFile.h"
#include "accounting_db/MemIndex.h"
#include "accounting_db/Reindex.h"
#include "bench/support/Posts.h"
#include "bench/support/Sqlite.h"
#include "bench/support/Timing.h"
#include "foundation/mlib/LockSet.h"
#include "platform/sys/file_io.h"
#include "platform/sys/utf.h"
#include "tests/support/FileCallCounter.h"

namespace {

using Code = MLib::MString<15>;

// Keys of a kind, random and repeatable, and how SQLite stores them.
template <class K>
struct Keys;

template <>
struct Keys<int> {
    static std::vector<int> Make(size_t n, std::mt19937& rng) { return bench::RandomKeys(n, rng); }
    static const char* Column() { return "INTEGER"; }
    static void Bind(sqlite3_stmt* s, int k) { sqlite3_bind_int(s, 1, k); }
};

template <>
struct Keys<MLib::DTime> {
    static std::vector<MLib::DTime> Make(size_t n, std::mt19937& rng) {
        std::vector<MLib::DTime> keys(n);
        for (auto& k : keys)
            k = MLib::DTime::FromValue(1'500'000'000 + static_cast<int>(rng() % 400'000'000));
        return keys;
    }
    static const char* Column() { return "INTEGER"; }
    static void Bind(sqlite3_stmt* s, MLib::DTime k) { sqlite3_bind_int(s, 1, k.GetValue()); }
};

template <>
struct Keys<Code> {
    static std::vector<Code> Make(size_t n, std::mt19937& rng) {
        static const std::string letters =
            "0123456789ABCDEFGHIJKLMNOPRSTUVZabcdefghijklmnoprstuvz"
            "\xC8\xC6\xD0\x8A\x8E\xE8\xE6\xF0\x9A\x9E";  // ČĆĐŠŽ čćđšž
        std::vector<Code> keys(n);
        for (auto& k : keys) {
            std::string text(6 + rng() % 9, ' ');
            for (char& c : text)
                c = letters[rng() % letters.size()];
            k = Code(std::string_view(text));
        }
        return keys;
    }
    static const char* Column() { return "TEXT COLLATE SRB"; }
    static void Bind(sqlite3_stmt* s, const Code& k) {
        sqlite3_bind_text(s, 1, k.data(), static_cast<int>(k.GetLength()), SQLITE_STATIC);
    }
};

using bench::ScratchFolder;
using bench::Seconds;
using bench::Sqlite;

template <class K>
void Shuffle(std::vector<K>& keys, std::mt19937& rng) {
    std::shuffle(keys.begin(), keys.end(), rng);
}

// The table that holds the same entries as our index: one tree of (k, r).
template <class K>
void CreateTable(Sqlite& db) {
    db.Exec(std::string("CREATE TABLE t (k ") + Keys<K>::Column() + ", r INTEGER, PRIMARY KEY (k, r)) WITHOUT ROWID");
}

// (keys[i], i + 1) for every key, in one transaction through one statement.
template <class K>
void InsertRows(Sqlite& db, const std::vector<K>& keys) {
    bench::Statement insert(db, "INSERT INTO t (k, r) VALUES (?, ?)");
    db.Exec("BEGIN");
    for (size_t i = 0; i < keys.size(); ++i) {
        Keys<K>::Bind(insert.get(), keys[i]);
        sqlite3_bind_int(insert.get(), 2, static_cast<int>(i + 1));
        insert.StepOnce();
    }
    db.Exec("COMMIT");
}

template <class K>
void Insert(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    std::mt19937 rng(1);
    std::vector<K> keys = Keys<K>::Make(n, rng);
    Shuffle(keys, rng);
    for (auto _ : state) {
        double ours, theirs;
        int depth;
        {
            ScratchFolder scratch;
            IndexFile<K> idx;
            idx.Open(scratch.folder.c_str(), u"B.idx");
            ours = Seconds([&] {
                LockSet update;
                update.AddWrite(idx.Handle());
                for (size_t i = 0; i < n; ++i)
                    idx.Insert(keys[i], static_cast<int32_t>(i + 1));
                update.UnlockAll();
            });
            depth = idx.Check().depth;
        }
        {
            ScratchFolder scratch;
            Sqlite db(scratch.path + "b.db");
            CreateTable<K>(db);
            theirs = Seconds([&] { InsertRows(db, keys); });
        }
        state.SetIterationTime(ours);
        state.counters["ns_per_key"] = ours * 1e9 / double(n);
        state.counters["sqlite_ns_per_key"] = theirs * 1e9 / double(n);
        state.counters["vs_sqlite"] = ours / theirs;
        state.counters["depth"] = depth;
    }
}

// One built index file and two databases (default journal, WAL) per kind and
// size, shared by the lookups of a run.
template <class K>
struct LookupData {
    ScratchFolder scratch;
    std::vector<K> keys;
    int depth = 0;
    std::string journalDb = scratch.path + "l.db";
    std::string walDb = scratch.path + "lw.db";

    explicit LookupData(size_t n) {
        std::mt19937 rng(1);
        keys = Keys<K>::Make(n, rng);
        MLib::MemIndex<typename IndexBuilderKey<K>::type> tree;
        for (size_t i = 0; i < n; ++i)
            tree.Insert(keys[i], static_cast<int32_t>(i + 1));
        IndexFile<K> idx;
        idx.Open(scratch.folder.c_str(), u"L.idx");
        {
            LockSet update;
            update.AddWrite(idx.Handle());
            idx.ReplaceWith(tree);
            update.UnlockAll();
        }
        depth = idx.Check().depth;

        {
            Sqlite db(journalDb);
            CreateTable<K>(db);
            InsertRows(db, keys);
        }
        std::filesystem::copy_file(journalDb, walDb);
        Sqlite(walDb).UseWal();  // the mode stays with the file
    }

    static LookupData& For(size_t n) {
        static std::map<size_t, std::unique_ptr<LookupData>> cache;
        auto& slot = cache[n];
        if (!slot)
            slot = std::make_unique<LookupData>(n);
        return *slot;
    }
};

// Seconds for count lookups in the order rng(2) gives, or -1 when a present
// key was not found.
template <class K>
double SqliteLookups(const std::string& path, bool wal, const std::vector<K>& keys, long count) {
    Sqlite db(path);
    if (wal)
        db.UseWal();
    bench::Statement find(db, "SELECT r FROM t WHERE k = ? ORDER BY r LIMIT 1");
    std::mt19937 rng(2);
    long found = 0;
    const double seconds = Seconds([&] {
        for (long i = 0; i < count; ++i) {
            Keys<K>::Bind(find.get(), keys[rng() % keys.size()]);
            found += find.StepOnce() == SQLITE_ROW;
        }
    });
    return found == count ? seconds : -1;
}

template <class K>
void Lookup(benchmark::State& state) {
    LookupData<K>& data = LookupData<K>::For(static_cast<size_t>(state.range(0)));
    IndexFile<K> idx;
    idx.Open(data.scratch.folder.c_str(), u"L.idx");
    std::mt19937 rng(2);
    testing_support::FileCallCounter counting(sys::currentFileIo(), {}, IndexFile<K>::kPageSize);
    long found = 0;
    double ours;
    {
        sys::ScopedFileIo seam(counting);
        ours = Seconds([&] {
            for (auto _ : state) {
                const K& key = data.keys[rng() % data.keys.size()];
                found += idx.Find(key) != 0;
            }
        });
    }
    const long count = static_cast<long>(state.iterations());
    const double ops = static_cast<double>(count);
    const double journal = SqliteLookups(data.journalDb, false, data.keys, count);
    const double wal = SqliteLookups(data.walDb, true, data.keys, count);
    if (found != count || journal < 0 || wal < 0) {
        state.SkipWithError("a present key was not found");
        return;
    }
    state.counters["page_reads_per_op"] = double(counting.pageReads()) / ops;
    state.counters["reads_per_op"] = double(counting.reads()) / ops;
    state.counters["depth"] = data.depth;
    state.counters["journal_us"] = journal * 1e6 / ops;
    state.counters["wal_us"] = wal * 1e6 / ops;
    state.counters["vs_journal"] = ours / journal;
    state.counters["vs_wal"] = ours / wal;
}

void InsertSizes(benchmark::internal::Benchmark* b) {
    b->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}
// A fixed count, so SQLite's sides do exactly as many lookups as ours.
void LookupSizes(benchmark::internal::Benchmark* b) {
    b->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Iterations(20'000)->Unit(benchmark::kMicrosecond);
}

BENCHMARK_TEMPLATE(Insert, int)->Apply(InsertSizes);
BENCHMARK_TEMPLATE(Insert, MLib::DTime)->Apply(InsertSizes);
BENCHMARK_TEMPLATE(Insert, Code)->Apply(InsertSizes);
BENCHMARK_TEMPLATE(Lookup, int)->Apply(LookupSizes);
BENCHMARK_TEMPLATE(Lookup, MLib::DTime)->Apply(LookupSizes);
BENCHMARK_TEMPLATE(Lookup, Code)->Apply(LookupSizes);

}  // namespace
