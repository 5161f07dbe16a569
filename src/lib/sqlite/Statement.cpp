#include "lib/sqlite/Statement.h"

#include "base/Log.h"
#include "lib/sqlite/SqliteError.h"
#include "lib/sqlite/StatementCache.h"

#include <sqlite3.h>

#include <cassert>
#include <utility>

namespace vorrata {

Statement::Statement(sqlite3* db, std::string_view sql, bool kept) : mDb(db) {
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                                kept ? SQLITE_PREPARE_PERSISTENT : 0, &mStmt, &tail);
    if (rc != SQLITE_OK) {
        throw SqliteError(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
    }
    // Only the first statement compiles; more would be silently ignored, so it is a mistake
    // of the caller (multi-statement SQL goes through Connection::exec).
    assert(std::string_view(tail, sql.data() + sql.size() - tail).find_first_not_of(" \t\r\n;") ==
           std::string_view::npos);
    if (!mStmt) {
        throw SqliteError(SQLITE_MISUSE, "empty statement");
    }
    try {
        loadColumns();
    } catch (...) {
        sqlite3_finalize(mStmt);
        throw;
    }
}

void Statement::loadColumns() {
    mRecompiles = sqlite3_stmt_status(mStmt, SQLITE_STMTSTATUS_REPREPARE, 0);
    mColumnIndex.clear();
    mColumns.clear();
    mLookups.clear();
    mNextLookup = 0;
    int count = sqlite3_column_count(mStmt);
    mColumns.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const char* name = sqlite3_column_name(mStmt, i);
        mColumns.emplace_back(name ? name : "");
    }
    for (int i = 0; i < count; ++i) {
        mColumnIndex.try_emplace(mColumns[static_cast<size_t>(i)], i);
    }
}

void Statement::release() noexcept {
    if (mHome && mStmt) {
        mHome->giveBack(*this);
    }
    sqlite3_finalize(std::exchange(mStmt, nullptr));
}

Statement::~Statement() {
    release();
}

Statement::Statement(Statement&& other) noexcept
    : mStmt(std::exchange(other.mStmt, nullptr)), mDb(other.mDb),
      mHome(std::exchange(other.mHome, nullptr)), mKey(std::move(other.mKey)),
      mSlot(std::exchange(other.mSlot, nullptr)), mRecompiles(other.mRecompiles),
      mColumns(std::move(other.mColumns)), mColumnIndex(std::move(other.mColumnIndex)),
      mLookups(std::move(other.mLookups)), mNextLookup(other.mNextLookup) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        release();
        mStmt = std::exchange(other.mStmt, nullptr);
        mDb = other.mDb;
        mHome = std::exchange(other.mHome, nullptr);
        mKey = std::move(other.mKey);
        mSlot = std::exchange(other.mSlot, nullptr);
        mRecompiles = other.mRecompiles;
        mColumns = std::move(other.mColumns);
        mColumnIndex = std::move(other.mColumnIndex);
        mLookups = std::move(other.mLookups);
        mNextLookup = other.mNextLookup;
    }
    return *this;
}

void Statement::check(int rc) const {
    if (rc != SQLITE_OK) {
        throw SqliteError(sqlite3_extended_errcode(mDb), sqlite3_errmsg(mDb));
    }
}

void Statement::bindNull(int index) {
    check(sqlite3_bind_null(mStmt, index));
}

void Statement::bindInt64(int index, int64_t value) {
    check(sqlite3_bind_int64(mStmt, index, value));
}

void Statement::bindDouble(int index, double value) {
    check(sqlite3_bind_double(mStmt, index, value));
}

void Statement::bindText(int index, std::string_view value) {
    // A null pointer would bind NULL; empty text must stay text.
    const char* data = value.data() ? value.data() : "";
    check(sqlite3_bind_text64(mStmt, index, data, value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

bool Statement::step() {
    const bool starting = sqlite3_stmt_busy(mStmt) == 0;
    int rc = sqlite3_step(mStmt);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
        // A schema change since the last run makes SQLite recompile the statement as it
        // starts, which can change the columns of a "SELECT *".
        if (starting && sqlite3_stmt_status(mStmt, SQLITE_STMTSTATUS_REPREPARE, 0) != mRecompiles) {
            loadColumns();
        }
        return rc == SQLITE_ROW;
    }
    // With sqlite3_prepare_v3 the step's own code is the error; reset so the statement can
    // be run again.
    SqliteError error(sqlite3_extended_errcode(mDb), sqlite3_errmsg(mDb));
    sqlite3_reset(mStmt);
    throw error;
}

void Statement::run() {
    while (step()) {
    }
}

void Statement::reset() noexcept {
    sqlite3_reset(mStmt);
}

int Statement::columnIndex(std::string_view name) const noexcept {
    if (mNextLookup < mLookups.size() && mLookups[mNextLookup].first == name) {
        return mLookups[mNextLookup++].second;
    }
    if (!mLookups.empty() && mLookups.front().first == name) {
        mNextLookup = 1;
        return mLookups.front().second;
    }
    auto found = mColumnIndex.find(name);
    int index = found == mColumnIndex.end() ? -1 : found->second;
    // Only the sequence of a first row is recorded; a bounded one, as names may come from
    // anywhere.
    if (mNextLookup == mLookups.size() && mLookups.size() < 64) {
        try {
            mLookups.emplace_back(name, index);
            ++mNextLookup;
        } catch (...) {
            // Remembering is only a shortcut.
            logCaught("Statement", "remembering a column lookup failed");
        }
    }
    return index;
}

} // namespace vorrata
