#include "database/LibraryDatabase.h"

#include "database/LibraryPaths.h"
#include "database/LibrarySchema.h"
#include "database/WriteFailure.h"

#include <sys/stat.h>

#include <filesystem>

namespace vorrata {
namespace {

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
    bool fresh = read([](ReadTransaction& tx) { return LibrarySchema::isEmpty(tx); });
    if (fresh) {
        write([](WriteTransaction& tx) {
            if (LibrarySchema::isEmpty(tx)) {
                LibrarySchema::createBaseTables(tx);
            }
        });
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
