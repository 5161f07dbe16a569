#pragma once

#include "lib/sqlite/Statement.h"

#include <cstdint>
#include <string_view>

namespace vorrata {

class Connection;

/**
 * An open transaction on a connection. Work inside a transaction reaches the database only
 * through it, so a step that is handed a transaction cannot open one of its own.
 * Same thread rules as the connection.
 */
class Transaction {
public:
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    /** Compiles one statement. Throws SqliteError on error. */
    [[nodiscard]] Statement prepare(std::string_view sql);

    /** One statement kept by the connection (Connection::cached). Throws SqliteError. */
    [[nodiscard]] Statement cached(std::string_view sql);

    /** Runs one or more statements, discarding rows. Throws SqliteError on error. */
    void exec(std::string_view sql);

    /** Rows changed by the most recent INSERT, UPDATE or DELETE. Never throws. */
    [[nodiscard]] int64_t changes() const noexcept;

    /**
     * Rows changed by every INSERT, UPDATE or DELETE on this connection since it opened; two
     * readings tell whether the work between them changed anything. Never throws.
     */
    [[nodiscard]] int64_t totalChanges() const noexcept;

protected:
    explicit Transaction(Connection& connection) noexcept : mConnection(connection) {}
    ~Transaction() = default;

    Connection& mConnection;
};

/**
 * A deferred read transaction: every statement in it sees one snapshot of the database.
 * On a read-write connection it also refuses writes for its lifetime. Ends when destroyed.
 */
class ReadTransaction : public Transaction {
public:
    /** Begins the transaction. Throws SqliteError on error. */
    explicit ReadTransaction(Connection& connection);
    ~ReadTransaction();
};

/**
 * A read without BEGIN, on a read-only connection: SQLite gives each statement a snapshot of
 * its own, taken at its first step and let go when it is reset, so a read of one statement
 * sees what a ReadTransaction would show it, for one lock round-trip and no BEGIN or ROLLBACK
 * to run. Several statements in it each see their own snapshot; work that needs them to agree
 * takes a ReadTransaction.
 */
class StatementRead : public Transaction {
public:
    /** Throws std::logic_error on a read-write connection, where nothing would stop a write. */
    explicit StatementRead(Connection& connection);
    ~StatementRead() = default;
};

/**
 * A write transaction, always "BEGIN IMMEDIATE": the write lock is taken at the start, so a
 * second writer waits for it (up to the busy timeout) instead of failing later on a lock
 * upgrade. Rolled back when destroyed without commit().
 */
class WriteTransaction : public Transaction {
public:
    /** Begins the transaction. Throws SqliteError on error (SQLITE_BUSY after the timeout). */
    explicit WriteTransaction(Connection& connection);
    ~WriteTransaction();

    /** Commits. Throws SqliteError on error; the destructor then rolls back. */
    void commit();

private:
    bool mOpen = true;
};

} // namespace vorrata
