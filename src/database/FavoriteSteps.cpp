// Favourites. A favourite lives in two places: the flag and time on the song row, and, while
// the "favorites_playlist" setting is on, a member row of the Favorites playlist, which is
// kept numbered newest favourite first. Every step here runs inside a write that someone else
// opened, so the flag, the time and the playlist change together.

#include "database/FavoriteSteps.h"

#include "base/Clock.h"
#include "base/Log.h"
#include "database/SqlSteps.h"
#include "lib/sqlite/Transaction.h"
#include "library/LibraryEditJson.h"

#include <limits>
#include <string>
#include <vector>

namespace vorrata::FavoriteSteps {
namespace {

using SqlSteps::run;

// run() with a statement the connection keeps: the steps a page of edits takes once per edit
// would otherwise be compiled again for each.
template <class... Ts> void runKept(Transaction& tx, std::string_view sql, const Ts&... values) {
    auto statement = tx.cached(sql);
    statement.bindAll(values...);
    statement.run();
}

bool favoritesPlaylistOn(Transaction& tx) {
    return readsOn(SqlSteps::first<std::string>(
        tx, "SELECT value FROM settings WHERE key = 'favorites_playlist'"));
}

// The time the newest favourite edit of the song gives it, if that edit turned it on.
std::optional<int64_t> favoriteTimeFromLog(Statement& newestEdit, const std::string& songId) {
    newestEdit.reset();
    newestEdit.bindAll("fav:" + songId);
    if (!newestEdit.step()) {
        return std::nullopt;
    }
    auto body = newestEdit.row().optional<std::string>("body");
    if (!body) {
        return std::nullopt;
    }
    try {
        auto edit = libraryEditFromJsonText(*body);
        const auto* favorite = edit.change.as<LibraryEdit::Favorite>();
        if (favorite && favorite->on) {
            return edit.at;
        }
    } catch (const LibraryEditJsonError&) {
        // Unreadable: the song ranks with the ones no edit speaks for.
        logCaught("FavoriteSteps", "passing over an unreadable favourite edit of " + songId);
    }
    return std::nullopt;
}

// The Favorites row and its member rows, with the times the new members are ranked by; the
// positions are left to the renumbering.
void rebuildFavoritesMembers(WriteTransaction& tx) {
    constexpr auto kFavorites = favoritesPlaylistId();
    run(tx, "INSERT OR IGNORE INTO playlists (id, name, isAuto) VALUES (?, 'Favorites', 1)",
        kFavorites);
    run(tx,
        "DELETE FROM playlist_songs\n"
        "WHERE playlistId = ? AND songId NOT IN (SELECT id FROM songs WHERE isFavorite = 1)",
        kFavorites);
    // While the old members are still in place their order guides the backfill.
    backfillFavoritedAt(tx, nowMillis());
    run(tx,
        "INSERT INTO playlist_songs (playlistId, songId, position)\n"
        "SELECT ?, id, 0 FROM songs\n"
        "WHERE isFavorite = 1 AND id NOT IN "
        "(SELECT songId FROM playlist_songs WHERE playlistId = ?)",
        kFavorites, kFavorites);
}

} // namespace

// The two true/false settings read as on unless they say exactly "false", so a missing row
// and a value written by some other build both leave the feature on.
bool readsOn(const std::optional<std::string>& value) {
    return value != "false";
}

void applyFavorite(WriteTransaction& tx, const std::string& songId, bool on, int64_t at) {
    FavoriteRun single;
    single.apply(tx, songId, on, at);
    single.finish(tx);
}

void FavoriteRun::apply(WriteTransaction& tx, const std::string& songId, bool on, int64_t at) {
    if (!mPlaylistOn) {
        mPlaylistOn = favoritesPlaylistOn(tx);
        if (*mPlaylistOn) {
            // Once in step, the members stay so: each change below adds or drops its own row,
            // and a time is given to every favourite, so nothing is left for a later rebuild.
            // The numbering is left to finish(), which ranks every member afresh.
            rebuildFavoritesMembers(tx);
        }
    }
    if (on) {
        runKept(tx,
                "UPDATE songs SET isFavorite = 1,\n"
                "    favoritedAt = CASE WHEN isFavorite = 1 THEN MAX(COALESCE(favoritedAt, ?), ?) "
                "ELSE ? END\n"
                "WHERE id = ?",
                at, at, at, songId);
        if (*mPlaylistOn) {
            runKept(tx,
                    "INSERT OR IGNORE INTO playlist_songs (playlistId, songId, position) "
                    "VALUES (?, ?, 0)",
                    favoritesPlaylistId(), songId);
            mRenumber = true;
        }
    } else {
        runKept(tx, "UPDATE songs SET isFavorite = 0, favoritedAt = NULL WHERE id = ?", songId);
        if (*mPlaylistOn) {
            runKept(tx, "DELETE FROM playlist_songs WHERE playlistId = ? AND songId = ?",
                    favoritesPlaylistId(), songId);
            mRenumber = true;
        }
    }
}

void FavoriteRun::finish(WriteTransaction& tx) {
    if (mRenumber) {
        renumberFavoritesPlaylist(tx);
    }
    mPlaylistOn.reset();
    mRenumber = false;
}

void rebuildFavoritesPlaylist(WriteTransaction& tx) {
    rebuildFavoritesMembers(tx);
    renumberFavoritesPlaylist(tx);
}

void backfillFavoritedAt(WriteTransaction& tx, int64_t now) {
    std::vector<std::string> untimed;
    {
        auto statement =
            tx.prepare("SELECT s.id FROM songs s\n"
                       "LEFT JOIN playlist_songs ps ON ps.songId = s.id AND ps.playlistId = ?\n"
                       "WHERE s.isFavorite = 1 AND s.favoritedAt IS NULL\n"
                       "ORDER BY ps.position IS NULL, ps.position,\n"
                       "         s.artistName COLLATE NOCASE, s.albumName COLLATE NOCASE,\n"
                       "         s.discNumber, s.trackNumber, s.title COLLATE NOCASE, s.id");
        statement.bindAll(favoritesPlaylistId());
        while (statement.step()) {
            untimed.push_back(statement.row().get<std::string>("id"));
        }
    }
    if (untimed.empty()) {
        return;
    }
    auto newestEdit = tx.prepare(
        "SELECT body FROM library_edits WHERE key = ? ORDER BY at DESC, id DESC LIMIT 1");
    auto setTime = tx.prepare("UPDATE songs SET favoritedAt = ? WHERE id = ?");
    std::vector<std::string> rest;
    for (const auto& songId : untimed) {
        if (auto at = favoriteTimeFromLog(newestEdit, songId)) {
            setTime.reset();
            setTime.bindAll(*at, songId);
            setTime.run();
        } else {
            rest.push_back(songId);
        }
    }
    if (rest.empty()) {
        return;
    }
    // The songs no edit speaks for rank just below the oldest known favourite. Times come
    // from phones, so the countdown stops at the smallest time rather than wrapping round.
    int64_t time = SqlSteps::first<int64_t>(tx, "SELECT MIN(favoritedAt) FROM songs WHERE "
                                                "isFavorite = 1")
                       .value_or(now);
    for (const auto& songId : rest) {
        if (time > std::numeric_limits<int64_t>::min()) {
            --time;
        }
        setTime.reset();
        setTime.bindAll(time, songId);
        setTime.run();
    }
}

void renumberFavoritesPlaylist(WriteTransaction& tx) {
    std::vector<std::string> order;
    {
        // When every member is a favourite with a time, as a run keeps them, the members'
        // order is the favourites' order by time, read from their index without the song
        // rows: after each page of edits that reading was most of the page's work. Otherwise
        // (a member that is no favourite, or one without a time) every member is ranked.
        const auto members = SqlSteps::first<int64_t>(
            tx, "SELECT COUNT(*) FROM playlist_songs WHERE playlistId = ?", favoritesPlaylistId());
        auto timed = tx.prepare("SELECT s.id FROM songs s\n"
                                "WHERE s.isFavorite = 1 AND s.favoritedAt IS NOT NULL AND EXISTS\n"
                                "    (SELECT 1 FROM playlist_songs ps\n"
                                "     WHERE ps.playlistId = ? AND ps.songId = s.id)\n"
                                "ORDER BY s.favoritedAt DESC, s.id");
        timed.bindAll(favoritesPlaylistId());
        while (timed.step()) {
            order.push_back(timed.row().get<std::string>("id"));
        }
        if (static_cast<int64_t>(order.size()) != members.value_or(0)) {
            order.clear();
            auto statement = tx.prepare("SELECT ps.songId FROM playlist_songs ps JOIN songs s ON "
                                        "s.id = ps.songId\n"
                                        "WHERE ps.playlistId = ?\n"
                                        "ORDER BY s.favoritedAt IS NULL, s.favoritedAt DESC, "
                                        "ps.songId");
            statement.bindAll(favoritesPlaylistId());
            while (statement.step()) {
                order.push_back(statement.row().get<std::string>("songId"));
            }
        }
    }
    // Rows already in place are not rewritten.
    auto update = tx.cached("UPDATE playlist_songs SET position = ? "
                            "WHERE playlistId = ? AND songId = ? AND position != ?");
    int64_t position = 0;
    for (const auto& songId : order) {
        update.reset();
        update.bindAll(position, favoritesPlaylistId(), songId, position);
        update.run();
        ++position;
    }
}

void applyFavoritesPlaylistSetting(WriteTransaction& tx, bool on) {
    if (on) {
        rebuildFavoritesPlaylist(tx);
    } else {
        run(tx, "DELETE FROM playlist_songs WHERE playlistId = ?", favoritesPlaylistId());
        run(tx, "DELETE FROM playlists WHERE id = ?", favoritesPlaylistId());
    }
}

} // namespace vorrata::FavoriteSteps
