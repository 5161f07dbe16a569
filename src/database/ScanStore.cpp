#include "database/ScanStore.h"

#include "database/FavoriteStore.h"
#include "database/LibraryDatabase.h"
#include "database/PlaylistStore.h"
#include "database/ScanSteps.h"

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

ScanRecord ScanStore::scanRecord() {
    return mDb.read([](ReadTransaction& tx) { return ScanSteps::scanRecord(tx); });
}

} // namespace vorrata
