#pragma once

#include "lib/sqlite/Connection.h"
#include "lib/sqlite/SqliteError.h"
#include "lib/sqlite/Transaction.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace vorrata {

/**
 * The read-write connection to the library database. Its mutex stands for the object's serial
 * queue, so each operation runs alone as one write transaction (or one isolated read) while its
 * caller waits; reads go to reader connections of their own where it has them. Only an owner
 * (DatabaseOwner) opens one: the program opens its library once, through the owner Application
 * makes; tools and tests make owners of their own on a file, and SQLite's locks with the 5 s
 * busy timeout order the work of all of them.
 *
 * Opening creates the data folder (mode 0700), refuses a file of a newer layout than the
 * program's, and brings an older or new file to the program's layout (LibrarySchema::migrate)
 * in one write transaction, so the stores rely on every table and column being there. A file
 * at the layout is only read: opening a database on a current library never waits for the
 * write lock. An older file that cannot be written for now (a full disk) is read as it stands;
 * the connection's first write then migrates it in the write's own transaction, so no write
 * ever runs on an older layout, and fails as the migration fails while it cannot.
 *
 * The operations live in small stores by area (PlaylistStore, DeviceStore, SettingsStore, …),
 * each made on a LibraryDatabase and running the area's *Steps inside its transactions; a user
 * is handed only the store it needs. Every operation blocks and may be called from any thread,
 * but never from a thread that must stay responsive.
 */
class LibraryDatabase {
public:
    /**
     * The layout of the library file at `path` as a read-only connection finds it, which
     * changes nothing in the file and makes nothing beside it (a log that holds commits is
     * read, as it is there already): nothing when there is no such file or it cannot be read
     * as a database. Never throws but bad_alloc. Any thread.
     */
    [[nodiscard]] static std::optional<int> layoutOnDisk(const std::string& path);

    /**
     * The layout the file had when this connection opened it (0 for a new file, or one from
     * before layouts were numbered); the opening brought it to the program's. When that could
     * not be written, tries once more (logged when it still cannot). Throws
     * LibrarySchema::NewerLayoutError when a newer program rewrote the file meanwhile.
     */
    int migrate();

    LibraryDatabase(const LibraryDatabase&) = delete;
    LibraryDatabase& operator=(const LibraryDatabase&) = delete;

    /**
     * Runs `work(WriteTransaction&)` as one write transaction, committed when it returns and
     * rolled back when it throws, and returns its result. Throws what the work or SQLite
     * throws (SqliteError with SQLITE_BUSY after 5 s of waiting for another writer).
     */
    template <class Work>
    auto write(Work&& work) -> std::invoke_result_t<Work&, WriteTransaction&> {
        using Result = std::invoke_result_t<Work&, WriteTransaction&>;
        std::lock_guard lock(mMutex);
        WriteTransaction tx(mConnection);
        if (!mCurrent) {
            catchUp(tx);
        }
        if constexpr (std::is_void_v<Result>) {
            work(tx);
            tx.commit();
            mCurrent = true;
        } else {
            Result result = work(tx);
            tx.commit();
            mCurrent = true;
            return result;
        }
    }

    /**
     * Runs `work(ReadTransaction&)` as one isolated read that refuses writes, and returns its
     * result, on a free reader connection where there are readers (waiting for one when all are
     * busy). Throws what the work or SQLite throws. On a disk too full for SQLite's WAL index
     * the work runs again on the file as it stands, when its WAL holds nothing (see
     * readsAsItStands); writes wait for room meanwhile.
     */
    template <class Work> auto read(Work&& work) -> std::invoke_result_t<Work&, ReadTransaction&> {
        if (!mReaders.empty()) {
            if (auto lease = leaseReader(); lease.reader) {
                return readOn(*lease.reader->connection, lease.reader->standing, work);
            }
        }
        std::lock_guard lock(mMutex);
        return readOn(mConnection, mStanding, work);
    }

    /**
     * Runs `work(Connection&)` alone on the connection, outside any transaction: attaching or
     * detaching another file, which SQLite refuses inside one. Returns what the work returns.
     */
    template <class Work> auto withConnection(Work&& work) -> std::invoke_result_t<Work&, Connection&> {
        std::lock_guard lock(mMutex);
        return work(mConnection);
    }

    /**
     * Lets SQLite hand back the page caches of every connection not in use: after a read that
     * went through a whole large library, whose pages are not the ones the next work needs.
     */
    void releaseMemory();

private:
    // Its owner is the one place a library is opened, so no part opens one per operation.
    friend class DatabaseOwner;

    /**
     * Opens the database at `path`, creating its folder (mode 0700, one level) and the file
     * when missing, and migrates it (see the class), with `readers` connections of its own for
     * the reads (each opened at its first read), so reads run beside a write and beside each
     * other: WAL shows each one the last commit. Throws LibrarySchema::NewerLayoutError for a
     * file a newer program wrote; SqliteError when the file cannot be read, or a new file
     * cannot be given its tables. An older file it cannot migrate for now is logged.
     */
    LibraryDatabase(const std::string& path, int readers);

    // Migrates the file inside `tx`, for a connection that opened an older file it could not
    // write then. Called with mMutex held.
    static void catchUp(WriteTransaction& tx);

    // One reader connection and its own look at the file as it stands.
    struct Reader {
        std::mutex mutex; // guards the two connections
        std::unique_ptr<Connection> connection;
        std::unique_ptr<Connection> standing;
    };

    // A reader, its lock held, with its connection open; none when it cannot be opened.
    struct Lease {
        std::unique_lock<std::mutex> lock;
        Reader* reader = nullptr;
    };

    // A free reader when there is one, else waits for one; the writer's connection serves the
    // read when a reader cannot be opened (so reads fail only where the writer's would).
    Lease leaseReader();

    template <class Work>
    auto readOn(Connection& connection, std::unique_ptr<Connection>& standing, Work& work)
        -> std::invoke_result_t<Work&, ReadTransaction&> {
        try {
            ReadTransaction tx(connection);
            return work(tx);
        } catch (const SqliteError& error) {
            Connection* asItStands = standingFile(error, standing);
            if (!asItStands) {
                throw;
            }
            ReadTransaction tx(*asItStands);
            return work(tx);
        }
    }

    // The connection that reads the file as it stands after `error` failed a read of it, kept
    // in `standing`, or null when the error is not of a full disk. Called with the lock of the
    // connection that failed held.
    Connection* standingFile(const SqliteError& error, std::unique_ptr<Connection>& standing);

    std::string mPath;
    std::mutex mMutex; // guards mConnection, mCurrent and mStanding
    Connection mConnection;
    // The layout the file had at the opening.
    int mOpenedAt = 0;
    // False while the file is of an older layout this connection could not migrate yet.
    bool mCurrent = true;
    // Opened for the first read a full disk fails.
    std::unique_ptr<Connection> mStanding;
    std::vector<std::unique_ptr<Reader>> mReaders;
    // Where the next look for a free reader starts, so reads spread over the readers.
    std::atomic<size_t> mNextReader = 0;
};

} // namespace vorrata
