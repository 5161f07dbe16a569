#include "lib/sqlite/Transaction.h"

#include "lib/sqlite/Connection.h"

#include <sqlite3.h>

#include <stdexcept>

namespace vorrata {

namespace {

// For destructors: ending a transaction can fail only when the connection is gone.
void runQuietly(Connection& connection, const char* sql) noexcept {
    try {
        connection.run(sql);
    } catch (...) {
        // A destructor has nowhere to report to: the statement is tried once more without
        // the statement cache (which may be what failed), and SQLite rolls back on close.
        sqlite3_exec(connection.handle(), sql, nullptr, nullptr, nullptr);
    }
}

} // namespace

Statement Transaction::prepare(std::string_view sql) {
    return mConnection.prepare(sql);
}

Statement Transaction::cached(std::string_view sql) {
    return mConnection.cached(sql);
}

void Transaction::exec(std::string_view sql) {
    mConnection.exec(sql);
}

int64_t Transaction::changes() const noexcept {
    return mConnection.changes();
}

int64_t Transaction::totalChanges() const noexcept {
    return mConnection.totalChanges();
}

// A flag pragma acts when it is compiled, not when it runs (SQLite then has every statement of
// the connection recompiled), so query_only is never kept.
ReadTransaction::ReadTransaction(Connection& connection) : Transaction(connection) {
    if (!connection.isReadOnly()) {
        connection.exec("PRAGMA query_only = ON");
    }
    try {
        connection.run("BEGIN DEFERRED");
    } catch (...) {
        if (!connection.isReadOnly()) {
            sqlite3_exec(connection.handle(), "PRAGMA query_only = OFF", nullptr, nullptr, nullptr);
        }
        throw;
    }
}

ReadTransaction::~ReadTransaction() {
    // A read leaves nothing to keep.
    runQuietly(mConnection, "ROLLBACK");
    if (!mConnection.isReadOnly()) {
        sqlite3_exec(mConnection.handle(), "PRAGMA query_only = OFF", nullptr, nullptr, nullptr);
    }
}

StatementRead::StatementRead(Connection& connection) : Transaction(connection) {
    if (!connection.isReadOnly()) {
        throw std::logic_error("a read without a transaction needs a read-only connection");
    }
}

WriteTransaction::WriteTransaction(Connection& connection) : Transaction(connection) {
    connection.run("BEGIN IMMEDIATE");
}

WriteTransaction::~WriteTransaction() {
    if (mOpen && sqlite3_get_autocommit(mConnection.handle()) == 0) {
        runQuietly(mConnection, "ROLLBACK");
    }
}

void WriteTransaction::commit() {
    mConnection.run("COMMIT");
    mOpen = false;
}

} // namespace vorrata
