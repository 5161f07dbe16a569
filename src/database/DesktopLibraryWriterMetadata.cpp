/*
 * Applies metadata edits to one song, one album or a set of songs, each in a single transaction,
 * and then refreshes Recently Added.
 */
#include "database/DesktopLibraryWriter.h"

#include "database/MetadataSteps.h"

namespace vorrata {

void DesktopLibraryWriter::applyMetadataEdit(const std::string& songId, const MetadataEdit& edit) {
    write([&](WriteTransaction& tx) { MetadataSteps::applySongEdit(tx, songId, edit); });
    // Runs after the edit's transaction has ended, so a failure here does not undo the edit; a
    // failed edit skips the refresh.
    refreshRecentlyAdded();
}

void DesktopLibraryWriter::applyAlbumMetadataEdit(const std::string& albumId,
                                                  const AlbumMetadataEdit& edit) {
    write([&](WriteTransaction& tx) { MetadataSteps::applyAlbumEdit(tx, albumId, edit); });
    refreshRecentlyAdded();
}

void DesktopLibraryWriter::applyBulkChanges(const std::vector<std::string>& songIds,
                                            const BulkMetadataChanges& changes) {
    write([&](WriteTransaction& tx) { MetadataSteps::applyBulkEdit(tx, songIds, changes); });
    refreshRecentlyAdded();
}

} // namespace vorrata
