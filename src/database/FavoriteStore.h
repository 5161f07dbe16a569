#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

class LibraryDatabase;

/**
 * Favourites and the Favorites playlist's setting. Each operation is one read or one write;
 * throws SqliteError.
 */
class FavoriteStore {
public:
    /** Works on `database`, which must outlive the store. */
    explicit FavoriteStore(LibraryDatabase& database) : mDb(database) {}

    /** The "favorites_playlist" setting: on unless it holds exactly "false". */
    [[nodiscard]] bool favoritesPlaylistEnabled();

    /**
     * Stores "favorites_playlist", then creates or removes the Favorites playlist to match
     * what the setting now reads (two writes: a failing second one leaves the setting stored).
     */
    void setFavoritesPlaylistEnabled(bool on);

    /** Creates or removes the Favorites playlist to match the stored setting. */
    void syncFavoritesPlaylist();

    /** One write of FavoriteSteps::applyFavorite. */
    void setFavorite(const std::string& songId, bool on, int64_t at);

private:
    LibraryDatabase& mDb;
};

} // namespace vorrata
