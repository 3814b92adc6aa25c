#pragma once
// SQLite 3 as the benchmarks' anchor, set up as a user of it would: the page
// cache as large as our update cache, and the project's collation for text.
#include <sqlite3.h>

#include <string>

namespace bench {

// "PRAGMA cache_size=-<KiB>" giving SQLite the memory our update cache may hold.
std::string SameCachePragma();

// The project's case-insensitive collation, registered on every connection as "SRB".
int CollateSrb(void*, int n1, const void* a, int n2, const void* b);

// Throws std::runtime_error with SQLite's message unless rc is OK, DONE or ROW.
void Check(int rc, sqlite3* db);

// One connection, opened (created when missing) with the same cache as ours.
class Sqlite {
public:
    explicit Sqlite(const std::string& path);
    ~Sqlite();
    Sqlite(const Sqlite&) = delete;
    Sqlite& operator=(const Sqlite&) = delete;

    void Exec(const std::string& sql);
    sqlite3_stmt* Prepare(const char* sql);
    // WAL with a sync of the log at every commit, as several processes
    // sharing one database run it; waits up to busyMs for another's lock.
    void UseWal(int busyMs = 10'000);

    sqlite3* db = nullptr;
};

// A prepared statement, finalized with its scope.
class Statement {
public:
    Statement(Sqlite& db, const char* sql) : db_(db), s_(db.Prepare(sql)) {}
    ~Statement() { sqlite3_finalize(s_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return s_; }
    // Steps once and resets; SQLITE_ROW or SQLITE_DONE, anything else throws.
    int StepOnce();

private:
    Sqlite& db_;
    sqlite3_stmt* s_;
};

}  // namespace bench
