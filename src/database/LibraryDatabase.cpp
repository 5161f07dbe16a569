#include "database/LibraryDatabase.h"

#include "base/Log.h"
#include "database/LibrarySchema.h"
#include "database/WriteFailure.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace vorrata {
namespace {

constexpr std::string_view kComponent = "LibraryDatabase";

// The data folder holds the user's library and, later, device keys: private to the user.
// A file of a newer layout is refused before a writer's connection opens it: opening one for
// writing switches its journal to the write-ahead log and moves its change counter, which would
// leave the file that a newer version wrote changed by the mere look.
Connection openCreatingFolder(const std::string& path) {
    if (const auto layout = LibraryDatabase::layoutOnDisk(path);
        layout && *layout > LibrarySchema::kLayout) {
        throw LibrarySchema::NewerLayoutError(*layout);
    }
    auto folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) {
        // A failure shows up as SQLite's cannot-open error just below, which names the cause
        // well enough.
        ::mkdir(folder.c_str(), 0700);
    }
    return Connection(path, OpenMode::ReadWriteCreate);
}

} // namespace

std::optional<int> LibraryDatabase::layoutOnDisk(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        return std::nullopt;
    }
    // Looked at through SQLite, never through a descriptor of this program's own: closing one
    // would drop every lock this process's connections hold on the file. While a write-ahead
    // log beside it holds commits, a reader reads the layout there (the log and its index are
    // there already). Without one the file holds every commit, and is looked at as immutable:
    // a reader of a file in WAL mode would make the log and its shared-memory index beside it,
    // and a file this version refuses is left with nothing made beside it.
    std::filesystem::path wal = path;
    wal += "-wal";
    const auto logged = std::filesystem::file_size(wal, ec);
    const bool logHoldsCommits = !ec && logged > 0;
    try {
        Connection connection(path,
                              logHoldsCommits ? OpenMode::ReadOnly : OpenMode::ReadOnlyImmutable);
        ReadTransaction tx(connection);
        return LibrarySchema::layout(tx);
    } catch (const SqliteError&) {
        return std::nullopt; // no library file: the open that follows says what it is
    }
}

LibraryDatabase::LibraryDatabase(const std::string& path, int readers)
    : mPath(path), mConnection(openCreatingFolder(path)) {
    // The cheap read decides first, so opening a database on a current library never waits
    // for the write lock.
    const auto [layout, fresh] = read([](ReadTransaction& tx) {
        return std::pair(LibrarySchema::layout(tx), LibrarySchema::isEmpty(tx));
    });
    if (layout > LibrarySchema::kLayout) {
        throw LibrarySchema::NewerLayoutError(layout);
    }
    mOpenedAt = layout;
    if (layout < LibrarySchema::kLayout) {
        mCurrent = false;
        if (fresh) {
            // A file with no tables is no library to read as it stands: its failure is the
            // opening's. The migration looks again under the write lock, so two connections
            // that open a new file together make its tables once.
            write([](WriteTransaction&) {});
        } else {
            (void)migrate();
        }
    }
    // Made only now: the looks above run on the writer's connection, which made the file.
    for (int i = 0; i < readers; ++i) {
        mReaders.push_back(std::make_unique<Reader>());
    }
}

int LibraryDatabase::migrate() {
    {
        std::lock_guard lock(mMutex);
        if (mCurrent) {
            return mOpenedAt;
        }
    }
    try {
        // An empty write: its transaction migrates first, looking again under the write lock,
        // so two programs opening an older file migrate it once.
        write([](WriteTransaction&) {});
    } catch (const SqliteError& error) {
        // An older file that cannot be written now (a full disk) is read as it stands, and the
        // first write that finds room migrates it first.
        log(kComponent, "the library at " + mPath + " stays at layout " +
                            std::to_string(mOpenedAt) + " for now: " + error.what());
    }
    return mOpenedAt;
}

void LibraryDatabase::catchUp(WriteTransaction& tx) {
    (void)LibrarySchema::migrate(tx);
}

LibraryDatabase::Lease LibraryDatabase::leaseReader() {
    const size_t count = mReaders.size();
    const size_t first = mNextReader.fetch_add(1, std::memory_order_relaxed) % count;
    Lease lease;
    for (size_t i = 0; i < count && !lease.lock.owns_lock(); ++i) {
        Reader& reader = *mReaders[(first + i) % count];
        lease.lock = std::unique_lock(reader.mutex, std::try_to_lock);
        lease.reader = &reader;
    }
    if (!lease.lock.owns_lock()) {
        lease.reader = mReaders[first].get();
        lease.lock = std::unique_lock(lease.reader->mutex);
    }
    if (!lease.reader->connection) {
        try {
            lease.reader->connection =
                std::make_unique<Connection>(mPath, OpenMode::ReadWriteCreate);
        } catch (const SqliteError& error) {
            log(kComponent, std::string("a reader of the library cannot be opened: ") +
                                error.what() + "; the writer's connection reads");
            return {};
        }
    }
    return lease;
}

void LibraryDatabase::releaseMemory() {
    {
        std::lock_guard lock(mMutex);
        sqlite3_db_release_memory(mConnection.handle());
    }
    for (const auto& reader : mReaders) {
        std::unique_lock lock(reader->mutex, std::try_to_lock);
        if (lock.owns_lock() && reader->connection) {
            sqlite3_db_release_memory(reader->connection->handle());
        }
    }
}

Connection* LibraryDatabase::standingFile(const SqliteError& error,
                                          std::unique_ptr<Connection>& standing) {
    if (!readsAsItStands(error, mPath)) {
        return nullptr;
    }
    if (!standing) {
        standing = std::make_unique<Connection>(mPath, OpenMode::ReadOnlyImmutable);
    }
    return standing.get();
}

} // namespace vorrata
