/*
 * Wraps a SQLite connection and its statements, with Check turning error codes into exceptions.
 * Opening a connection also registers the collation and sets the cache size, so later SQL can rely
 * on both.
 */
#include "bench/support/Sqlite.h"

#include <stdexcept>
#include <string_view>

#include "foundation/mlib/Collation.h"
#include "foundation/mlib/MFile.h"

namespace bench {

std::string SameCachePragma() {
    // A negative cache_size counts KiB rather than pages, so the limit holds for any page size.
    constexpr long kKiB = long(MLib::MFile::kMaxCachedBlocks) * MLib::MFile::kBlockSize / 1024;
    return "PRAGMA cache_size=-" + std::to_string(kKiB);
}

int CollateSrb(void*, int n1, const void* a, int n2, const void* b) {
    return MLib::CollateCompareNoCase(std::string_view(static_cast<const char*>(a), static_cast<size_t>(n1)),
                                      std::string_view(static_cast<const char*>(b), static_cast<size_t>(n2)));
}

void Check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " (" + std::to_string(sqlite3_extended_errcode(db)) + ")");
}

Sqlite::Sqlite(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        // A failed open can still leave a handle to free, and the destructor does not run when the
        // constructor throws.
        sqlite3_close(db);
        throw std::runtime_error("sqlite3_open failed: " + path);
    }
    Check(sqlite3_create_collation_v2(db, "SRB", SQLITE_UTF8, nullptr, CollateSrb, nullptr), db);
    Exec(SameCachePragma());
}

Sqlite::~Sqlite() { sqlite3_close(db); }

void Sqlite::Exec(const std::string& sql) { Check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db); }

sqlite3_stmt* Sqlite::Prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    Check(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), db);
    return s;
}

void Sqlite::UseWal(int busyMs) {
    // Set first, so that the switch to WAL also waits for another's lock.
    Check(sqlite3_busy_timeout(db, busyMs), db);
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=FULL");
}

int Statement::StepOnce() {
    const int rc = sqlite3_step(s_);
    sqlite3_reset(s_);
    Check(rc, db_.db);
    return rc;
}

}  // namespace bench
