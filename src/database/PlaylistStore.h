#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

class LibraryDatabase;
struct CoverTitleStyle;

/**
 * Playlist operations made directly from the screens, and the Recently Added upkeep. None
 * records an edit; each is one write (the three later-column setters two) and throws
 * SqliteError unchanged.
 */
class PlaylistStore {
public:
    /** Works on `database`, which must outlive the store. */
    explicit PlaylistStore(LibraryDatabase& database) : mDb(database) {}

    /** Makes an ordinary playlist with a new lower-case UUID and returns the id. */
    std::string createPlaylist(const std::string& name);

    /** Appends one song unless it is a member already. */
    void addToPlaylist(const std::string& songId, const std::string& playlistId);

    /** Appends the songs in order, skipping members and repeats. */
    void addSongsToPlaylist(const std::vector<std::string>& songIds, const std::string& playlistId);

    /**
     * Takes a song out of a playlist: out of Favorites by clearing the favourite, out of another
     * automatic playlist by an exclusion and a refill, else by deleting the member row.
     */
    void removeFromPlaylist(const std::string& songId, const std::string& playlistId);

    void renamePlaylist(const std::string& playlistId, const std::string& name);

    /** Writes each listed member's index as its position; unlisted members keep theirs. */
    void reorderPlaylist(const std::string& playlistId, const std::vector<std::string>& songIds);

    void deletePlaylist(const std::string& playlistId);

    void setPlaylistCoverBackground(const std::string& playlistId,
                                    const std::optional<std::string>& path);

    void setPlaylistCoverFont(const std::string& playlistId,
                              const std::optional<std::string>& font);

    void setPlaylistCoverFontColor(const std::string& playlistId,
                                   const std::optional<std::string>& color);

    void setPlaylistCoverShadow(const std::string& playlistId, bool shadow);

    /** Stores the description trimmed at both ends; NULL when nothing is left. */
    void setPlaylistDescription(const std::string& playlistId,
                                const std::optional<std::string>& description);

    /** Stores the normalised tags as a JSON array; NULL when none is left. */
    void setPlaylistTags(const std::string& playlistId, const std::vector<std::string>& tags);

    /** Stores the style's JSON; NULL for the standard style. */
    void setPlaylistTitleStyle(const std::string& playlistId, const CoverTitleStyle& style);

    /** Reads the limit, then one write running CleanupSteps::fillRecentlyAdded. */
    void refreshRecentlyAdded();

private:
    LibraryDatabase& mDb;
};

} // namespace vorrata
