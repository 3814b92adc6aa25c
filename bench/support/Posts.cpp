/*
 * Does the same job twice for comparison: storing a fixed-size record and making it findable by an
 * integer key. One side writes Posts.dat and Posts.idx under a lock set that spans both, the other
 * inserts into an indexed SQLite table. Fill puts a whole batch into one update or transaction,
 * while Post pays the full cost of an update for a single record.
 */
#include "bench/support/Posts.h"

#include <cstring>

#include "foundation/mlib/LockSet.h"

namespace bench {
namespace {

constexpr int kDataFlags = MLib::MFile::kHeaderMode | MLib::MFile::kShared;
constexpr int kDataHeaderSize = 4;

// The journal mode first: it cannot change while other processes use the
// file, and by then the first opener has set it.
Sqlite& Prepared(Sqlite& db, bool wal) {
    if (wal)
        db.UseWal();
    db.Exec("CREATE TABLE IF NOT EXISTS posts (k INTEGER, body BLOB)");
    db.Exec("CREATE INDEX IF NOT EXISTS posts_k ON posts (k)");
    return db;
}

}  // namespace

OurPosts::OurPosts(const std::u16string& folder) : record_(kPostSize, 'p') {
    data_.Open(folder.c_str(), u"Posts.dat", kPostSize, kDataFlags, kDataHeaderSize);
    index_.Open(folder.c_str(), u"Posts.idx");
}

void OurPosts::Append(int key) {
    // The number is one past the count: 1 in an empty file, 20,001 after 20,000 records. Callers
    // hold both write locks, or two writers could pick the same number.
    const int n = data_.GetRecordCount() + 1;
    std::memcpy(record_.data(), &key, sizeof key);
    data_.WriteRecord(record_.data(), n);
    index_.Insert(key, n);
}

void OurPosts::Fill(const std::vector<int>& keys) {
    LockSet update;
    update.AddWrite(data_);
    update.AddWrite(index_.Handle());
    for (int key : keys)
        Append(key);
    update.UnlockAll();
}

int OurPosts::Post(int key) {
    LockSet update;
    update.AddWrite(data_);
    update.AddWrite(index_.Handle());
    Append(key);
    // Read before unlocking, since another process may append right after.
    const int n = data_.GetRecordCount();
    update.UnlockAll();
    return n;
}

std::string OurPosts::Problems() {
    std::vector<char> record(kPostSize);
    const IndexCheckReport report = index_.Check(Count(), [&](int r, std::vector<int>& keys) {
        data_.ReadRecord(record.data(), r);
        int key;
        std::memcpy(&key, record.data(), sizeof key);
        keys.push_back(key);
    });
    return report.Text();
}

// Prepared runs while insert_ is initialised because neither statement compiles until the table
// exists.
SqlitePosts::SqlitePosts(const std::string& path, bool wal)
    : db_(path),
      insert_(Prepared(db_, wal), "INSERT INTO posts (k, body) VALUES (?, ?)"),
      find_(db_, "SELECT rowid FROM posts WHERE k = ? ORDER BY rowid LIMIT 1"),
      body_(kPostSize - sizeof(int), 'p') {
    // SQLite keeps this pointer, so body_ must not be resized. The binding survives a reset, which
    // lets Fill and Post bind only the key.
    sqlite3_bind_blob(insert_.get(), 2, body_.data(), static_cast<int>(body_.size()), SQLITE_STATIC);
}

void SqlitePosts::Fill(const std::vector<int>& keys) {
    db_.Exec("BEGIN");
    for (int key : keys) {
        sqlite3_bind_int(insert_.get(), 1, key);
        insert_.StepOnce();
    }
    db_.Exec("COMMIT");
}

int64_t SqlitePosts::Post(int key) {
    sqlite3_bind_int(insert_.get(), 1, key);
    insert_.StepOnce();
    return sqlite3_last_insert_rowid(db_.db);
}

int64_t SqlitePosts::Find(int key) {
    sqlite3_bind_int(find_.get(), 1, key);
    const int rc = sqlite3_step(find_.get());
    const int64_t r = rc == SQLITE_ROW ? sqlite3_column_int64(find_.get(), 0) : 0;
    // The rowid is read before this reset ends the row, and the reset precedes Check so that a
    // throw leaves the statement reusable.
    sqlite3_reset(find_.get());
    Check(rc, db_.db);
    return r;
}

long SqlitePosts::Count() {
    Statement count(db_, "SELECT count(*) FROM posts");
    sqlite3_step(count.get());
    return static_cast<long>(sqlite3_column_int64(count.get(), 0));
}

int RandomKey(std::mt19937& rng) { return static_cast<int>(rng() & 0x7fffffff); }

std::vector<int> RandomKeys(size_t n, std::mt19937& rng) {
    std::vector<int> keys(n);
    for (int& k : keys)
        k = RandomKey(rng);
    return keys;
}

std::vector<int> RandomKeys(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    return RandomKeys(n, rng);
}

}  // namespace bench
