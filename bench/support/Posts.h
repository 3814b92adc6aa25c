#pragma once
// The register's commonest update, one post: a record appended to a shared
// record file and its key filed in the index beside it, durable when the
// update ends. Ours goes through a lock set over both files; SQLite's twin
// is a rowid table (the record file) with an index on the key (the index
// file), one INSERT per transaction.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "accounting_db/IndexFile.h"
#include "bench/support/Sqlite.h"
#include "foundation/mlib/MFileRegistry.h"

namespace bench {

// A receipt header's size; the key is its first 4 bytes.
constexpr int kPostSize = 304;
// The posts a file holds when a benchmark starts: an index three levels deep.
constexpr size_t kStockPosts = 20'000;

class OurPosts {
public:
    // Opens (creates) Posts.dat and Posts.idx in the folder, shared.
    explicit OurPosts(const std::u16string& folder);

    // One post per key, all in one update: a starting stock of records.
    void Fill(const std::vector<int>& keys);
    // One update; the new record's number.
    int Post(int key);
    // Outside any update, as a lookup at the till.
    int32_t Find(int key) { return index_.Find(key); }
    int Count() { return data_.GetRecordCount(); }
    // Empty when the index files exactly the records' keys.
    std::string Problems();

private:
    void Append(int key);

    MLib::MFileRef data_;
    IndexFile<int> index_;
    std::vector<char> record_;
};

class SqlitePosts {
public:
    // Opens (creates) the database; wal: the journal mode of sharing processes.
    SqlitePosts(const std::string& path, bool wal);

    void Fill(const std::vector<int>& keys);
    int64_t Post(int key);
    int64_t Find(int key);
    long Count();

private:
    Sqlite db_;
    Statement insert_;
    Statement find_;
    std::vector<char> body_;
};

// Random non-negative keys, repeatable for a seed.
int RandomKey(std::mt19937& rng);
std::vector<int> RandomKeys(size_t n, std::mt19937& rng);
std::vector<int> RandomKeys(size_t n, unsigned seed);

}  // namespace bench
