#include "database/ScanStore.h"

#include "database/FavoriteStore.h"
#include "database/LibraryDatabase.h"
#include "database/PlaylistStore.h"
#include "database/ScanSteps.h"
#include "database/StagedSongs.h"

#include <optional>

namespace vorrata {

void ScanStore::applyScan(const ScanResult& result) {
    // A scan that found nothing (an unplugged disk, an emptied folder list) must not empty the
    // library.
    if (result.empty()) {
        return;
    }
    // The system playlists are brought up to date even when no row changed, so a refresh
    // repairs them whatever left them behind.
    (void)mDb.write([&](WriteTransaction& tx) { return ScanSteps::applyScanRows(tx, result); });
    PlaylistStore(mDb).refreshRecentlyAdded();
    FavoriteStore(mDb).syncFavoritesPlaylist();
}

void ScanStore::applyScan(const ScanResult& result, StagedSongs& staged) {
    if (result.empty()) {
        return;
    }
    staged.throwIfFailed();
    if (staged.count() == 0) {
        applyScan(result);
        return;
    }
    // The scratch file is attached outside any transaction, and detached however the write
    // ends, so the connection never keeps it.
    std::optional<StagedSongs::Attachment> attached;
    mDb.withConnection([&](Connection& connection) { attached.emplace(connection, staged); });
    try {
        (void)mDb.write([&](WriteTransaction& tx) {
            return ScanSteps::applyScanRows(tx, result, StagedSongs::kSchema);
        });
    } catch (...) {
        mDb.withConnection([&](Connection&) { attached.reset(); });
        throw;
    }
    mDb.withConnection([&](Connection&) { attached.reset(); });
    PlaylistStore(mDb).refreshRecentlyAdded();
    FavoriteStore(mDb).syncFavoritesPlaylist();
}

ScanRecord ScanStore::scanRecord() {
    ScanRecord record = mDb.read([](ReadTransaction& tx) { return ScanSteps::scanRecord(tx); });
    // The read went through every song page. A large library's pages outnumber the cache, so
    // those it holds now are not the ones apply reads first; handed back, they are not held
    // beside the record and the scan's lists.
    mDb.releaseMemory();
    return record;
}

} // namespace vorrata
