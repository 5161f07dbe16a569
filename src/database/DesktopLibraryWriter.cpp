#include "database/DesktopLibraryWriter.h"

#include "database/LibraryPaths.h"
#include "database/LibrarySchema.h"
#include "database/ScanSteps.h"
#include "database/StagedSongs.h"
#include "library/ScanResult.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>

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

DesktopLibraryWriter::DesktopLibraryWriter()
    : DesktopLibraryWriter(LibraryPaths::databaseFile().string()) {}

DesktopLibraryWriter::DesktopLibraryWriter(const std::string& path)
    : mConnection(openCreatingFolder(path)) {
    // The cheap read decides first, so opening a writer on a populated library never waits
    // for the write lock. The second look, under the lock, keeps two writers that open a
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

void DesktopLibraryWriter::applyScan(const ScanResult& result) {
    // A scan that found nothing (an unplugged disk, an emptied folder list) must not empty the
    // library.
    if (result.empty()) {
        return;
    }
    // The system playlists are brought up to date even when no row changed, so a refresh
    // repairs them whatever left them behind.
    (void)write([&](WriteTransaction& tx) { return ScanSteps::applyScanRows(tx, result); });
    refreshRecentlyAdded();
    syncFavoritesPlaylist();
}

void DesktopLibraryWriter::applyScan(const ScanResult& result, StagedSongs& staged) {
    if (result.empty()) {
        return;
    }
    staged.throwIfFailed();
    if (staged.count() == 0) {
        applyScan(result);
        return;
    }
    std::optional<StagedSongs::Attachment> attached;
    {
        std::lock_guard lock(mMutex);
        attached.emplace(mConnection, staged);
    }
    try {
        (void)write([&](WriteTransaction& tx) {
            return ScanSteps::applyScanRows(tx, result, StagedSongs::kSchema);
        });
    } catch (...) {
        std::lock_guard lock(mMutex);
        attached.reset();
        throw;
    }
    {
        std::lock_guard lock(mMutex);
        attached.reset();
    }
    refreshRecentlyAdded();
    syncFavoritesPlaylist();
}

ScanRecord DesktopLibraryWriter::scanRecord() {
    return read([](ReadTransaction& tx) { return ScanSteps::scanRecord(tx); });
}

} // namespace vorrata
