// Index files against SQLite 3 on the same folder: n keys inserted in
// shuffled order inside one update (one transaction), then lookups of random
// present keys outside any update (autocommit). Keys: int, MLib::DTime and
// 15-byte codes of 6-14 digits and Serbian letters in both cases, compared by
// the project's collation on both sides. Run by hand:
//   build/bench/index_bench [--benchmark_filter=Lookup]
// Time per lookup is the time per iteration; inserts report ns_per_op.
// Lookup counters: page_reads_per_op (page-sized reads at the file I/O seam),
// reads_per_op (all reads there, header and prefix too) and the tree depth.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "accounting_db/IndexFile.h"
#include "accounting_db/MemIndex.h"
#include "accounting_db/Reindex.h"
#include "foundation/mlib/Collation.h"
#include "foundation/mlib/LockSet.h"
#include "platform/sys/file_io.h"
#include "platform/sys/utf.h"
#include "tests/support/TempDir.h"

namespace {

using Code = MLib::MString<15>;

// A fresh folder, as the index's UTF-16 folder and as a path for SQLite.
struct ScratchFolder {
    testing_support::TempDir dir;
    std::u16string folder = dir.folder();
    std::string path = dir.path().string() + "/";
};

// Counts the reads that reach the file I/O seam.
class CountingIo final : public sys::FileIo {
public:
    CountingIo(sys::FileIo& inner, size_t pageSize) : inner_(inner), pageSize_(pageSize) {}
    long reads = 0, pageReads = 0;
    int open(const std::string& p, sys::OpenMode m, int& fd) override { return inner_.open(p, m, fd); }
    int close(int fd) override { return inner_.close(fd); }
    int pread(int fd, void* b, size_t n, int64_t o, size_t& done) override {
        ++reads;
        if (n == pageSize_)
            ++pageReads;
        return inner_.pread(fd, b, n, o, done);
    }
    int pwrite(int fd, const void* b, size_t n, int64_t o, size_t& done) override { return inner_.pwrite(fd, b, n, o, done); }
    int size(int fd, int64_t& l) override { return inner_.size(fd, l); }
    int truncate(int fd, int64_t l) override { return inner_.truncate(fd, l); }
    int sync(int fd) override { return inner_.sync(fd); }
    int setLock(int fd, sys::LockType t, int64_t s, int64_t l) override { return inner_.setLock(fd, t, s, l); }
    int testLock(int fd, sys::LockType t, int64_t s, int64_t l, bool& c) override { return inner_.testLock(fd, t, s, l, c); }

private:
    sys::FileIo& inner_;
    size_t pageSize_;
};

// Keys of a kind, random and repeatable, and how SQLite stores them.
template <class K>
struct Keys;

template <>
struct Keys<int> {
    static std::vector<int> Make(size_t n, std::mt19937& rng) {
        std::vector<int> keys(n);
        for (auto& k : keys)
            k = static_cast<int>(rng() & 0x7fffffff);
        return keys;
    }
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

int CollateSrb(void*, int n1, const void* a, int n2, const void* b) {
    return MLib::CollateCompareNoCase(std::string_view(static_cast<const char*>(a), static_cast<size_t>(n1)),
                                      std::string_view(static_cast<const char*>(b), static_cast<size_t>(n2)));
}

void Check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

struct Sqlite {
    explicit Sqlite(const std::string& path) {
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
            throw std::runtime_error("sqlite3_open failed");
        Check(sqlite3_create_collation_v2(db, "SRB", SQLITE_UTF8, nullptr, CollateSrb, nullptr), db);
    }
    ~Sqlite() { sqlite3_close(db); }
    void Exec(const std::string& sql) { Check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db); }
    sqlite3_stmt* Prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        Check(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), db);
        return s;
    }
    sqlite3* db = nullptr;
};

template <class K>
void Shuffle(std::vector<K>& keys, std::mt19937& rng) {
    std::shuffle(keys.begin(), keys.end(), rng);
}

// (keys[i], i + 1) for every key, in one transaction through one statement.
template <class K>
void InsertRows(Sqlite& db, const std::vector<K>& keys) {
    sqlite3_stmt* insert = db.Prepare("INSERT INTO t (k, r) VALUES (?, ?)");
    db.Exec("BEGIN");
    for (size_t i = 0; i < keys.size(); ++i) {
        Keys<K>::Bind(insert, keys[i]);
        sqlite3_bind_int(insert, 2, static_cast<int>(i + 1));
        Check(sqlite3_step(insert), db.db);
        sqlite3_reset(insert);
    }
    db.Exec("COMMIT");
    sqlite3_finalize(insert);
}

template <class K>
void IndexInsert(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    std::mt19937 rng(1);
    std::vector<K> keys = Keys<K>::Make(n, rng);
    Shuffle(keys, rng);
    double seconds = 0;
    int depth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ScratchFolder scratch;
        {
            IndexFile<K> idx;
            idx.Open(scratch.folder.c_str(), u"B.idx");
            state.ResumeTiming();
            const auto start = std::chrono::steady_clock::now();
            {
                LockSet update;
                update.AddWrite(idx.Handle());
                for (size_t i = 0; i < n; ++i)
                    idx.Insert(keys[i], static_cast<int32_t>(i + 1));
            }
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            state.PauseTiming();
            depth = idx.Check().depth;
        }
        state.ResumeTiming();
    }
    state.counters["ns_per_op"] = seconds * 1e9 / double(n * state.iterations());
    state.counters["depth"] = depth;
}

template <class K>
void SqliteInsert(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    std::mt19937 rng(1);
    std::vector<K> keys = Keys<K>::Make(n, rng);
    Shuffle(keys, rng);
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ScratchFolder scratch;
        {
            Sqlite db(scratch.path + "b.db");
            db.Exec(std::string("CREATE TABLE t (k ") + Keys<K>::Column() + ", r INTEGER)");
            db.Exec("CREATE INDEX t_kr ON t (k, r)");
            state.ResumeTiming();
            const auto start = std::chrono::steady_clock::now();
            InsertRows(db, keys);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.counters["ns_per_op"] = seconds * 1e9 / double(n * state.iterations());
}

// One built index file and one database per kind and size, shared by the
// lookup benchmarks of a run.
template <class K>
struct LookupData {
    ScratchFolder scratch;
    std::vector<K> keys;
    int depth = 0;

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
        }
        depth = idx.Check().depth;

        Sqlite db(scratch.path + "l.db");
        db.Exec(std::string("CREATE TABLE t (k ") + Keys<K>::Column() + ", r INTEGER)");
        InsertRows(db, keys);
        db.Exec("CREATE INDEX t_kr ON t (k, r)");
    }

    static LookupData& For(size_t n) {
        static std::map<size_t, std::unique_ptr<LookupData>> cache;
        auto& slot = cache[n];
        if (!slot)
            slot = std::make_unique<LookupData>(n);
        return *slot;
    }
};

template <class K>
void IndexLookup(benchmark::State& state) {
    LookupData<K>& data = LookupData<K>::For(static_cast<size_t>(state.range(0)));
    IndexFile<K> idx;
    idx.Open(data.scratch.folder.c_str(), u"L.idx");
    std::mt19937 rng(2);
    CountingIo counting(sys::currentFileIo(), IndexFile<K>::kPageSize);
    sys::ScopedFileIo seam(counting);
    long found = 0;
    for (auto _ : state) {
        const K& key = data.keys[rng() % data.keys.size()];
        found += idx.Find(key) != 0;
    }
    if (found != static_cast<long>(state.iterations()))
        state.SkipWithError("a present key was not found");
    const double ops = static_cast<double>(state.iterations());
    state.counters["page_reads_per_op"] = double(counting.pageReads) / ops;
    state.counters["reads_per_op"] = double(counting.reads) / ops;
    state.counters["depth"] = data.depth;
}

template <class K>
void SqliteLookup(benchmark::State& state) {
    LookupData<K>& data = LookupData<K>::For(static_cast<size_t>(state.range(0)));
    Sqlite db(data.scratch.path + "l.db");
    sqlite3_stmt* find = db.Prepare("SELECT r FROM t WHERE k = ? ORDER BY r LIMIT 1");
    std::mt19937 rng(2);
    long found = 0;
    for (auto _ : state) {
        const K& key = data.keys[rng() % data.keys.size()];
        Keys<K>::Bind(find, key);
        found += sqlite3_step(find) == SQLITE_ROW;
        sqlite3_reset(find);
    }
    sqlite3_finalize(find);
    if (found != static_cast<long>(state.iterations()))
        state.SkipWithError("a present key was not found");
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
}
void InsertSizes(benchmark::internal::Benchmark* b) {
    Sizes(b);
    b->Iterations(1)->Unit(benchmark::kMillisecond);
}

BENCHMARK_TEMPLATE(IndexInsert, int)->Apply(InsertSizes);
BENCHMARK_TEMPLATE(SqliteInsert, int)->Apply(InsertSizes);
BENCHMARK_TEMPLATE(IndexInsert, MLib::DTime)->Apply(InsertSizes);
BENCHMARK_TEMPLATE(SqliteInsert, MLib::DTime)->Apply(InsertSizes);
BENCHMARK_TEMPLATE(IndexInsert, Code)->Apply(InsertSizes);
BENCHMARK_TEMPLATE(SqliteInsert, Code)->Apply(InsertSizes);
BENCHMARK_TEMPLATE(IndexLookup, int)->Apply(Sizes);
BENCHMARK_TEMPLATE(SqliteLookup, int)->Apply(Sizes);
BENCHMARK_TEMPLATE(IndexLookup, MLib::DTime)->Apply(Sizes);
BENCHMARK_TEMPLATE(SqliteLookup, MLib::DTime)->Apply(Sizes);
BENCHMARK_TEMPLATE(IndexLookup, Code)->Apply(Sizes);
BENCHMARK_TEMPLATE(SqliteLookup, Code)->Apply(Sizes);

}  // namespace
