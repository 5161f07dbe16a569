/*
 * Turns each favourites operation into database transactions, with the row changes left to
 * FavoriteSteps and the setting kept through SettingsStore.
 */
#include "database/FavoriteStore.h"

#include "database/FavoriteSteps.h"
#include "database/LibraryDatabase.h"
#include "database/SettingsStore.h"

namespace vorrata {

bool FavoriteStore::favoritesPlaylistEnabled() {
    return FavoriteSteps::readsOn(SettingsStore(mDb).setting("favorites_playlist"));
}

void FavoriteStore::setFavoritesPlaylistEnabled(bool on) {
    // Stored first because the sync reads the setting back; the other way round, the playlist
    // would be made to match the old value.
    SettingsStore(mDb).setSetting("favorites_playlist", on ? "true" : "false");
    syncFavoritesPlaylist();
}

void FavoriteStore::syncFavoritesPlaylist() {
    const bool on = favoritesPlaylistEnabled();
    mDb.write([&](WriteTransaction& tx) { FavoriteSteps::applyFavoritesPlaylistSetting(tx, on); });
}

void FavoriteStore::setFavorite(const std::string& songId, bool on, int64_t at) {
    mDb.write([&](WriteTransaction& tx) { FavoriteSteps::applyFavorite(tx, songId, on, at); });
}

} // namespace vorrata
