/*
 * Each call runs one MetadataSteps function inside a single write transaction, then opens a
 * PlaylistStore on the same database to refill Recently Added. The refresh opens a write of its
 * own, so it starts only after the edit's write has returned, and an exception from the edit skips
 * it.
 */
#include "database/MetadataStore.h"

#include "database/LibraryDatabase.h"
#include "database/MetadataSteps.h"
#include "database/PlaylistStore.h"

namespace vorrata {

void MetadataStore::applyMetadataEdit(const std::string& songId, const MetadataEdit& edit) {
    mDb.write([&](WriteTransaction& tx) { MetadataSteps::applySongEdit(tx, songId, edit); });
    PlaylistStore(mDb).refreshRecentlyAdded();
}

void MetadataStore::applyAlbumMetadataEdit(const std::string& albumId,
                                           const AlbumMetadataEdit& edit) {
    mDb.write([&](WriteTransaction& tx) { MetadataSteps::applyAlbumEdit(tx, albumId, edit); });
    PlaylistStore(mDb).refreshRecentlyAdded();
}

void MetadataStore::applyBulkChanges(const std::vector<std::string>& songIds,
                                     const BulkMetadataChanges& changes) {
    mDb.write([&](WriteTransaction& tx) { MetadataSteps::applyBulkEdit(tx, songIds, changes); });
    PlaylistStore(mDb).refreshRecentlyAdded();
}

} // namespace vorrata
