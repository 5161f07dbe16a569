/*
 * Reads and stores two on/off settings as the texts true and false, and applies favorites.
 * Changing the favorites playlist setting also brings the playlist itself in line with it.
 */
#include "database/DesktopLibraryWriter.h"

#include "database/EditLogSteps.h"
#include "database/FavoriteSteps.h"

namespace vorrata {

bool DesktopLibraryWriter::favoritesPlaylistEnabled() {
    return FavoriteSteps::readsOn(setting("favorites_playlist"));
}

bool DesktopLibraryWriter::weightedShuffle() {
    return FavoriteSteps::readsOn(setting("weighted_shuffle"));
}

void DesktopLibraryWriter::setWeightedShuffle(bool on) {
    setSetting("weighted_shuffle", on ? "true" : "false");
}

void DesktopLibraryWriter::setFavoritesPlaylistEnabled(bool on) {
    setSetting("favorites_playlist", on ? "true" : "false");
    // Must follow the store, because syncFavoritesPlaylist reads the setting back.
    syncFavoritesPlaylist();
}

void DesktopLibraryWriter::syncFavoritesPlaylist() {
    const bool on = favoritesPlaylistEnabled();
    write([&](WriteTransaction& tx) { FavoriteSteps::applyFavoritesPlaylistSetting(tx, on); });
}

void DesktopLibraryWriter::setFavorite(const std::string& songId, bool on, int64_t at) {
    write([&](WriteTransaction& tx) {
        // The edit log schema is brought up to date in the same transaction, ahead of the favorite
        // change.
        EditLogSteps::ensureEditLogSchema(tx);
        FavoriteSteps::applyFavorite(tx, songId, on, at);
    });
}

} // namespace vorrata
