#include "lib/sqlite/Connection.h"

#include "lib/sqlite/SqliteError.h"
#include "lib/sqlite/Statement.h"
#include "lib/sqlite/StatementCache.h"

#include <sqlite3.h>

#include <cctype>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace vorrata {
namespace {

constexpr int kBusyTimeoutMs = 5000;

// Debian's SQLite keeps no lookaside memory, so every value a step copies and every cursor it
// opens is a heap allocation, and with statistics on each one also takes a process-wide mutex.
// Nothing here reads those statistics. The setting only takes before SQLite's first use; if
// something else got there first, the statistics simply stay on.
void stopMemoryStatistics() {
    static std::once_flag once;
    std::call_once(once, [] { (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

// `path` as a URI filename with `query`: every byte but the unreserved ones and "/" escaped.
std::string fileUri(const std::string& path, std::string_view query) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 0xf];
        }
    }
    uri += '?';
    uri += query;
    return uri;
}

} // namespace

void checkSqlite(sqlite3* db, int rc) {
    if (rc != SQLITE_OK) {
        throw SqliteError(db ? sqlite3_extended_errcode(db) : rc,
                          db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    }
}

Connection::Connection(const std::string& path, OpenMode mode) : mMode(mode) {
    stopMemoryStatistics();
    // Each owner serialises its own use of the connection, so SQLite's own per-connection
    // mutex would only cost time.
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    flags |= mode == OpenMode::ReadWriteCreate ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                                               : SQLITE_OPEN_READONLY;
    std::string name = path;
    if (mode == OpenMode::ReadOnlyImmutable) {
        flags |= SQLITE_OPEN_URI;
        name = fileUri(path, "immutable=1");
    }
    int rc = sqlite3_open_v2(name.c_str(), &mDb, flags, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 hands back a handle even on failure, to carry the message.
        SqliteError error(rc, mDb ? sqlite3_errmsg(mDb) : sqlite3_errstr(rc));
        sqlite3_close_v2(mDb);
        mDb = nullptr;
        throw error;
    }
    try {
        mCache = std::make_unique<StatementCache>(mDb);
        checkSqlite(mDb, sqlite3_extended_result_codes(mDb, 1));
        checkSqlite(mDb, sqlite3_busy_timeout(mDb, kBusyTimeoutMs));
        exec("PRAGMA foreign_keys = ON");
        // Large reads (a whole library's songs, sorted and grouped) otherwise spill their
        // sorts to temporary files and pay a system call per page read; mapping the file and
        // keeping temporary results in memory roughly halves a full library reload. Only
        // readers map it: every mapped page a writer's pass over the library touches (a scan
        // reads each song row) would stay in its resident memory for as long as it is open.
        exec("PRAGMA temp_store = MEMORY");
        if (mode != OpenMode::ReadWriteCreate) {
            exec(kReaderMapping);
        }
        if (mode == OpenMode::ReadWriteCreate) {
            try {
                switchToWriteAheadLog();
                exec("PRAGMA synchronous = NORMAL");
                // The writer maps nothing, so a page its own cache lacks costs a system call;
                // at the default 2 MB, ranking a few thousand favourites after each page of
                // edits read most song pages again from the file.
                exec("PRAGMA cache_size = -16384");
            } catch (const SqliteError& error) {
                // A disk too full for the WAL index fails these first looks at the file. The
                // connection is still good (with SQLite's safe defaults): a file once in WAL
                // mode stays so, its writes report the full disk themselves, and they go
                // through once there is room again.
                if (error.primaryCode() != SQLITE_IOERR && error.primaryCode() != SQLITE_FULL) {
                    throw;
                }
            }
        }
    } catch (...) {
        close();
        throw;
    }
}

void Connection::switchToWriteAheadLog() {
    // Changing a new file's journal needs the file to itself, and SQLite may refuse that at
    // once, without its busy wait, while another connection is opening the same new file;
    // the switch is tried again for as long as any other lock would be waited for.
    const auto giveUp =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;) {
        try {
            exec("PRAGMA journal_mode = WAL");
            return;
        } catch (const SqliteError& error) {
            if (error.primaryCode() != SQLITE_BUSY || std::chrono::steady_clock::now() >= giveUp) {
                throw;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void Connection::close() noexcept {
    // Kept statements are finalized first: close_v2 would otherwise leave the handle open.
    mCache.reset();
    if (mDb) {
        sqlite3_close_v2(mDb);
    }
    mDb = nullptr;
}

Connection::~Connection() {
    close();
}

Connection::Connection(Connection&& other) noexcept
    : mDb(std::exchange(other.mDb, nullptr)), mMode(other.mMode), mCache(std::move(other.mCache)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        close();
        mDb = std::exchange(other.mDb, nullptr);
        mMode = other.mMode;
        mCache = std::move(other.mCache);
    }
    return *this;
}

void Connection::exec(std::string_view sql) {
    // sqlite3_exec needs a terminated string; prepare would compile only the first statement.
    std::string text(sql);
    char* message = nullptr;
    int rc = sqlite3_exec(mDb, text.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        std::string what = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        throw SqliteError(sqlite3_extended_errcode(mDb), what);
    }
}

Statement Connection::prepare(std::string_view sql) {
    return Statement(mDb, sql);
}

Statement Connection::cached(std::string_view sql) {
    return mCache->take(sql);
}

void Connection::run(std::string_view sql) {
    cached(sql).run();
}

int64_t Connection::changes() const noexcept {
    return sqlite3_changes64(mDb);
}

int64_t Connection::totalChanges() const noexcept {
    return sqlite3_total_changes64(mDb);
}

} // namespace vorrata
