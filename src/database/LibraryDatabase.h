#pragma once

#include "lib/sqlite/Connection.h"
#include "lib/sqlite/SqliteError.h"
#include "lib/sqlite/Transaction.h"

#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

namespace vorrata {

/**
 * The read-write connection to the library database. Its mutex stands for the object's serial
 * queue, so each operation runs alone as one write transaction (or one isolated read) while its
 * caller waits. Objects are cheap to make; several may be open on one file, and SQLite's locks
 * with the 5 s busy timeout order their work.
 *
 * Opening creates the data folder (mode 0700) and, for a file that holds nothing yet, the base
 * tables, and refuses a file of a newer layout than the program's. The program's own opening
 * at start (Application) then migrates the file to its layout (migrate), so every table and
 * column is there; a connection opened on a file nothing migrated meets the tables and
 * columns that came later (LibrarySchema's additions) as the writes that need them add them,
 * after a probe.
 *
 * The operations live in small stores by area (PlaylistStore, DeviceStore, SettingsStore, …),
 * each made on a LibraryDatabase and running the area's *Steps inside its transactions; a user
 * is handed only the store it needs. Every operation blocks and may be called from any thread,
 * but never from a thread that must stay responsive.
 */
class LibraryDatabase {
public:
    /** Opens ~/.vorrata/vorrata.db. Throws SqliteError (or std::runtime_error without a home). */
    LibraryDatabase();

    /**
     * Opens the database at `path`, creating its folder (mode 0700, one level) and the file
     * when missing. Throws LibrarySchema::NewerLayoutError for a file a newer program wrote,
     * SqliteError on error.
     */
    explicit LibraryDatabase(const std::string& path);

    /**
     * Brings the file to the program's layout (LibrarySchema::migrate) in one write
     * transaction, once per file: a file already at it is only read. Returns the layout the
     * file had. An older file that cannot be written for now (a full disk) is used as it
     * stands, logged. Throws LibrarySchema::NewerLayoutError; SqliteError when the file
     * cannot be read.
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
        if constexpr (std::is_void_v<Result>) {
            work(tx);
            tx.commit();
        } else {
            Result result = work(tx);
            tx.commit();
            return result;
        }
    }

    /**
     * Runs `work(ReadTransaction&)` as one isolated read that refuses writes, and returns its
     * result. Throws what the work or SQLite throws. On a disk too full for SQLite's WAL index
     * the work runs again on the file as it stands, when its WAL holds nothing (see
     * readsAsItStands); writes wait for room meanwhile.
     */
    template <class Work> auto read(Work&& work) -> std::invoke_result_t<Work&, ReadTransaction&> {
        std::lock_guard lock(mMutex);
        try {
            ReadTransaction tx(mConnection);
            return work(tx);
        } catch (const SqliteError& error) {
            Connection* standing = standingFile(error);
            if (!standing) {
                throw;
            }
            ReadTransaction tx(*standing);
            return work(tx);
        }
    }

    /**
     * Runs `work(Connection&)` alone on the connection, outside any transaction: attaching or
     * detaching another file, which SQLite refuses inside one. Returns what the work returns.
     */
    template <class Work> auto withConnection(Work&& work) -> std::invoke_result_t<Work&, Connection&> {
        std::lock_guard lock(mMutex);
        return work(mConnection);
    }

private:
    // The connection that reads the file as it stands after `error` failed a read of it, or
    // null when the error is not of a full disk. Called with mMutex held.
    Connection* standingFile(const SqliteError& error);

    std::string mPath;
    std::mutex mMutex; // guards mConnection and mStanding
    Connection mConnection;
    // Opened for the first read a full disk fails.
    std::unique_ptr<Connection> mStanding;
};

} // namespace vorrata
