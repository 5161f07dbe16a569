#include "database/LibraryDatabase.h"

#include "base/Log.h"
#include "database/LibraryPaths.h"
#include "database/LibrarySchema.h"
#include "database/WriteFailure.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>

namespace vorrata {
namespace {

constexpr std::string_view kComponent = "LibraryDatabase";

// The data folder holds the user's library and, later, device keys: private to the user.
Connection openCreatingFolder(const std::string& path) {
    auto folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) {
        // A failure shows up as SQLite's cannot-open error just below, which names the cause
        // well enough.
        ::mkdir(folder.c_str(), 0700);
    }
    return Connection(path, OpenMode::ReadWriteCreate);
}

} // namespace

LibraryDatabase::LibraryDatabase() : LibraryDatabase(LibraryPaths::databaseFile().string()) {}

LibraryDatabase::LibraryDatabase(const std::string& path)
    : mPath(path), mConnection(openCreatingFolder(path)) {
    // The cheap read decides first, so opening a database on a populated library never waits
    // for the write lock. The second look, under the lock, keeps two connections that open a
    // new file together from both creating the tables.
    const auto [layout, fresh] = read([](ReadTransaction& tx) {
        return std::pair(LibrarySchema::layout(tx), LibrarySchema::isEmpty(tx));
    });
    if (layout > LibrarySchema::kLayout) {
        throw LibrarySchema::NewerLayoutError(layout);
    }
    if (fresh) {
        write([](WriteTransaction& tx) {
            if (LibrarySchema::isEmpty(tx)) {
                LibrarySchema::createBaseTables(tx);
            }
        });
    }
}

int LibraryDatabase::migrate() {
    const int layout = read([](ReadTransaction& tx) { return LibrarySchema::layout(tx); });
    if (layout == LibrarySchema::kLayout) {
        return layout;
    }
    try {
        // Looks again under the write lock: two programs opening an older file migrate it once.
        return write([](WriteTransaction& tx) { return LibrarySchema::migrate(tx); });
    } catch (const SqliteError& error) {
        // An older file that cannot be written now (a full disk) is used as it stands: the
        // writes that need a later table probe for it, and the next start migrates.
        log(kComponent, "the library at " + mPath + " stays at layout " + std::to_string(layout) +
                            " for now: " + error.what());
        return layout;
    }
}

Connection* LibraryDatabase::standingFile(const SqliteError& error) {
    if (!readsAsItStands(error, mPath)) {
        return nullptr;
    }
    if (!mStanding) {
        mStanding = std::make_unique<Connection>(mPath, OpenMode::ReadOnlyImmutable);
    }
    return mStanding.get();
}

} // namespace vorrata
