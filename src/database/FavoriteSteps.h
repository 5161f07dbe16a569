#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorrata {

class Transaction;
class WriteTransaction;

/**
 * Favourite steps, inside the caller's write transaction. Favourites live in
 * songs.isFavorite/favoritedAt and, while the setting is on, in the Favorites playlist, whose
 * members are exactly the favourites, newest first, numbered without gaps. Each throws
 * SqliteError unchanged.
 */
namespace FavoriteSteps {

/** "auto_favorites". Never throws. */
[[nodiscard]] constexpr std::string_view favoritesPlaylistId() noexcept {
    return "auto_favorites";
}

/**
 * How the two true/false settings ("favorites_playlist", "weighted_shuffle") read: on unless
 * the value is exactly "false". Never throws.
 */
[[nodiscard]] bool readsOn(const std::optional<std::string>& value);

/**
 * Sets or clears one favourite at time `at` (a favourite keeps the later of its time and
 * `at`), keeping the Favorites playlist in step when the setting is on.
 */
void applyFavorite(WriteTransaction& tx, const std::string& songId, bool on, int64_t at);

/**
 * Favourite changes made one after another inside one write, with the Favorites playlist's
 * upkeep paid once for the run instead of once per change: the members are brought in step
 * before the first change and numbered after the last, in finish(). Each change keeps the
 * members in step itself, so the rows come out as applying each change alone leaves them.
 * finish() must run before any other step reads or writes the playlist, and before commit;
 * a run that is not finished leaves the positions stale. Same thread as the transaction.
 */
class FavoriteRun {
public:
    /** Sets or clears one favourite, as applyFavorite does. */
    void apply(WriteTransaction& tx, const std::string& songId, bool on, int64_t at);
    /** Numbers the Favorites members when a change of the run touched them; then idle. */
    void finish(WriteTransaction& tx);

private:
    std::optional<bool> mPlaylistOn;
    bool mRenumber = false;
};

/** Creates the Favorites playlist when missing and makes its members the favourites. */
void rebuildFavoritesPlaylist(WriteTransaction& tx);

/**
 * Gives favourites without a time one: the time of their newest favourite edit, else just
 * older than every known time (or than `now`), in Favorites order, then by artist, album,
 * disc, track, title and id.
 */
void backfillFavoritedAt(WriteTransaction& tx, int64_t now);

/** Numbers the Favorites members 0, 1, 2 ... newest favourite first. */
void renumberFavoritesPlaylist(WriteTransaction& tx);

/**
 * The Favorites playlist rebuilt when `on`, else deleted (the flags kept).
 */
void applyFavoritesPlaylistSetting(WriteTransaction& tx, bool on);

} // namespace FavoriteSteps
} // namespace vorrata
