#include "lib/sqlite/Transaction.h"

#include "lib/sqlite/Connection.h"

#include <sqlite3.h>

namespace vorrata {

Statement Transaction::prepare(std::string_view sql) {
    return mConnection.prepare(sql);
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

ReadTransaction::ReadTransaction(Connection& connection) : Transaction(connection) {
    if (!connection.isReadOnly()) {
        connection.exec("PRAGMA query_only = ON");
    }
    try {
        connection.exec("BEGIN DEFERRED");
    } catch (...) {
        if (!connection.isReadOnly()) {
            sqlite3_exec(connection.handle(), "PRAGMA query_only = OFF", nullptr, nullptr, nullptr);
        }
        throw;
    }
}

ReadTransaction::~ReadTransaction() {
    // A read leaves nothing to keep; ending it can only fail when the connection is gone.
    sqlite3_exec(mConnection.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    if (!mConnection.isReadOnly()) {
        sqlite3_exec(mConnection.handle(), "PRAGMA query_only = OFF", nullptr, nullptr, nullptr);
    }
}

WriteTransaction::WriteTransaction(Connection& connection) : Transaction(connection) {
    connection.exec("BEGIN IMMEDIATE");
}

WriteTransaction::~WriteTransaction() {
    if (mOpen && sqlite3_get_autocommit(mConnection.handle()) == 0) {
        sqlite3_exec(mConnection.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void WriteTransaction::commit() {
    mConnection.exec("COMMIT");
    mOpen = false;
}

} // namespace vorrata
