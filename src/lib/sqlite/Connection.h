#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;

namespace vorrata {

class Statement;
class StatementCache;

/** How a connection opens its file. */
enum class OpenMode {
    /** Read-only; a missing file is an error and no file is ever created. */
    ReadOnly,
    /** Read-write; a missing file is created (its folder must exist). */
    ReadWriteCreate,
    /**
     * Read-only, taking the file for one that nothing changes while it is open: no locks and
     * no WAL index, so it opens where SQLite cannot make its shared-memory file (a full disk).
     * Sees only what the main file holds, so only for a file whose WAL is empty.
     */
    ReadOnlyImmutable,
};

/**
 * One SQLite connection. Every connection waits up to 5 s for a lock before it fails with
 * SQLITE_BUSY, enforces foreign keys, maps the file into memory (up to 256 MiB) and keeps
 * temporary tables and sorts in memory; a read-write connection also puts the file into WAL
 * mode with synchronous=NORMAL, so long reads and writes on other connections don't block
 * each other.
 *
 * Not thread-safe: the owner serialises every use (one mutex per owning object). Statements
 * and transactions must not outlive their connection. Transactions begin and end through kept
 * statements, so they compile nothing after the first.
 */
class Connection {
public:
    /** What a read-only connection maps of its file: "PRAGMA mmap_size = <this>". */
    static constexpr const char* kReaderMapping = "PRAGMA mmap_size = 268435456";

    /** Opens `path`. Throws SqliteError on error (SQLITE_CANTOPEN for a missing file). */
    Connection(const std::string& path, OpenMode mode);
    ~Connection();
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /**
     * Runs one or more statements separated by semicolons, discarding any rows.
     * Throws SqliteError on error; statements before the failing one keep their effect.
     */
    void exec(std::string_view sql);

    /** Compiles exactly one statement. Throws SqliteError on error. */
    [[nodiscard]] Statement prepare(std::string_view sql);

    /**
     * Exactly one statement, compiled once and kept by the connection for the next call with
     * the same text (see StatementCache). For SQL that runs often; text that varies with the
     * data (a list of values spliced in) belongs in prepare(). Throws SqliteError on error.
     */
    [[nodiscard]] Statement cached(std::string_view sql);

    /** Runs one kept statement to its end, discarding rows. Throws SqliteError on error. */
    void run(std::string_view sql);

    /** Rows changed by the most recent INSERT, UPDATE or DELETE. Never throws. */
    [[nodiscard]] int64_t changes() const noexcept;

    /** Rows changed by every INSERT, UPDATE or DELETE since the connection opened. */
    [[nodiscard]] int64_t totalChanges() const noexcept;

    /** True for a read-only connection. Never throws. */
    [[nodiscard]] bool isReadOnly() const noexcept { return mMode != OpenMode::ReadWriteCreate; }

    /** The raw handle, for the other types of this wrapper. */
    [[nodiscard]] sqlite3* handle() const noexcept { return mDb; }

private:
    void close() noexcept;
    void switchToWriteAheadLog();

    sqlite3* mDb = nullptr;
    OpenMode mMode;
    // Its own allocation, so that statements taken from it survive a move of the connection.
    std::unique_ptr<StatementCache> mCache;
};

/** Throws SqliteError carrying `db`'s current message when `rc` is not SQLITE_OK. */
void checkSqlite(sqlite3* db, int rc);

} // namespace vorrata
