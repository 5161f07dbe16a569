#pragma once

#include "database/DesktopLibraryWriter.h"
#include "lib/sqlite/Connection.h"
#include "lib/sqlite/Transaction.h"

#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

namespace vorrata {

/**
 * The read-only side of the library database: the lists and details the screens show, and
 * the reads of the lyrics features and the LAN server. One object owns one read-only
 * connection (never creating a file); its mutex stands for the object's serial queue, so each
 * operation runs alone as one isolated read while its caller waits. Nothing is cached
 * between operations; a table or column the file lacks gives the documented empty answer.
 *
 * Every operation blocks and may be called from any thread, but never from a thread that must
 * stay responsive. Every operation throws SqliteError and RowDecodeError unchanged; the
 * reader stays usable afterwards.
 */
class DesktopLibraryReader {
public:
    /** Opens ~/.vorrata/vorrata.db read-only. Throws SqliteError (SQLITE_CANTOPEN if missing). */
    DesktopLibraryReader();

    /** Opens the database at `path` read-only. Throws SqliteError on error. */
    explicit DesktopLibraryReader(const std::string& path);

    DesktopLibraryReader(const DesktopLibraryReader&) = delete;
    DesktopLibraryReader& operator=(const DesktopLibraryReader&) = delete;

    /** Runs `work(ReadTransaction&)` as one isolated read and returns its result. */
    template <class Work> auto read(Work&& work) -> std::invoke_result_t<Work&, ReadTransaction&> {
        std::lock_guard lock(mMutex);
        ReadTransaction tx(mConnection);
        return work(tx);
    }

    /** The stored text of setting `key`; absent without a row or for NULL. */
    [[nodiscard]] std::optional<std::string> setting(const std::string& key);

private:
    std::mutex mMutex; // guards mConnection
    Connection mConnection;
};

} // namespace vorrata
