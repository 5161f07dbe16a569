#pragma once

#include "database/LibraryDatabase.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>

namespace vorrata {

class DesktopLibraryReader;

/**
 * The one owner of a library file in the program: one writer connection and a small pool of
 * readers beside it (LibraryDatabase with readers), opened at the first use, and the stores by
 * area over them. Application makes the program's owner and hands it to the parts that write;
 * each part takes the store it needs (store<PlaylistStore>()), and the parts that read the
 * library whole take readers from it (reader()). Parts whose work runs on threads of their own
 * hold it by shared_ptr, so it goes with the last of them. Tools and tests make an owner of
 * their own on a file.
 *
 * A file that cannot be opened now is tried again at the next use, as opening it per operation
 * would. Thread-safe: the database and its stores may be used from any thread.
 */
class DatabaseOwner {
public:
    /** The readers of an owner: the program's reads beside a long write (a scan, an edit). */
    static constexpr int kReaders = 2;

    /** An owner of the library at `file` with `readers` reader connections; opens nothing. */
    explicit DatabaseOwner(std::filesystem::path file, int readers = kReaders);
    ~DatabaseOwner();

    DatabaseOwner(const DatabaseOwner&) = delete;
    DatabaseOwner& operator=(const DatabaseOwner&) = delete;

    [[nodiscard]] const std::filesystem::path& file() const noexcept { return mFile; }

    /**
     * The open library, opened at the first call. Throws what opening throws
     * (LibrarySchema::NewerLayoutError, SqliteError); a later call tries again.
     */
    [[nodiscard]] LibraryDatabase& database();

    /** One store by area over the library (PlaylistStore, SettingsStore, …); throws as
     * database(). */
    template <class Store> [[nodiscard]] Store store() { return Store(database()); }

    /**
     * A reader of its own on the library, with its own connection, opened after the library
     * (database()), so it reads the migrated file, or the older one the opening could not
     * migrate for now (a full disk). A reader never makes the library: on a missing file it
     * throws SqliteError (SQLITE_CANTOPEN) and opens nothing. Otherwise throws what
     * database() throws, and SqliteError.
     */
    [[nodiscard]] std::unique_ptr<DesktopLibraryReader> reader();

private:
    const std::filesystem::path mFile;
    const int mReaders;
    std::mutex mOpening; // guards mDatabase's making
    std::unique_ptr<LibraryDatabase> mDatabase;
    std::atomic<LibraryDatabase*> mOpen = nullptr;
};

} // namespace vorrata
