// Playlist members and play stamps, inside a write that someone else opened.

#include "database/PlaylistSteps.h"

#include "base/Clock.h"
#include "database/SqlSteps.h"
#include "lib/sqlite/Transaction.h"
#include "library/PlaybackContext.h"

#include <initializer_list>

namespace vorrata::PlaylistSteps {
namespace {

using SqlSteps::run;

// A fixed statement per table: the stamp's table never comes from outside input.
const char* stampStatement(PlayedTable table) {
    using Table = PlayedTable;
    // Each statement carries the same guard: the row changes only when it has no stamp or an older
    // one. A row stamped 2000 ignores a play at 1500, and an equal stamp writes nothing.
    switch (table) {
    case Table::Albums:
        return "UPDATE albums SET lastPlayed = ?\nWHERE id = ? AND (lastPlayed IS NULL OR "
               "lastPlayed < ?)";
    case Table::Artists:
        return "UPDATE artists SET lastPlayed = ?\nWHERE id = ? AND (lastPlayed IS NULL OR "
               "lastPlayed < ?)";
    case Table::Playlists:
        return "UPDATE playlists SET lastPlayed = ?\nWHERE id = ? AND (lastPlayed IS NULL OR "
               "lastPlayed < ?)";
    case Table::Songs:
        break;
    }
    return "UPDATE songs SET lastPlayed = ?\nWHERE id = ? AND (lastPlayed IS NULL OR "
           "lastPlayed < ?)";
}

// Gives a pointer to the first candidate that holds non-empty text, or nullptr when none does. An
// empty string counts as absent, so the search goes on to the next fallback. The result points at
// the caller's own optional, which must therefore outlive its use.
const std::optional<std::string>*
firstNonEmpty(std::initializer_list<const std::optional<std::string>*> candidates) {
    for (const auto* candidate : candidates) {
        if (*candidate && !(*candidate)->empty()) {
            return candidate;
        }
    }
    return nullptr;
}

} // namespace

void appendPlaylistSong(WriteTransaction& tx, const std::string& songId,
                        const std::string& playlistId) {
    if (SqlSteps::countAboveZero(
            tx, "SELECT COUNT(*) FROM playlist_songs WHERE playlistId = ? AND songId = ?",
            playlistId, songId)) {
        return;
    }
    // MAX over no rows is NULL, which COALESCE turns into -1, so the first member gets position 0.
    // Positions 0, 1 and 4 give 5: gaps left by removed songs are not filled.
    auto position = SqlSteps::first<int64_t>(
        tx, "SELECT COALESCE(MAX(position), -1) + 1 FROM playlist_songs WHERE playlistId = ?",
        playlistId);
    run(tx, "INSERT INTO playlist_songs (playlistId, songId, position) VALUES (?, ?, ?)",
        playlistId, songId, position.value_or(0));
}

void deletePlaylistRows(WriteTransaction& tx, const std::string& playlistId) {
    if (playlistId.starts_with("device_")) {
        // Remembered so that the phone that made it is not handed it again.
        run(tx,
            "INSERT OR REPLACE INTO deleted_device_playlists (playlistId, deletedAt) "
            "VALUES (?, ?)",
            playlistId, nowMillis());
    }
    run(tx, "DELETE FROM playlist_songs WHERE playlistId = ?", playlistId);
    run(tx, "DELETE FROM playlists WHERE id = ?", playlistId);
}

void stampPlay(WriteTransaction& tx, const std::string& songId, const PlaybackContext& context,
               const std::optional<std::string>& albumId,
               const std::optional<std::string>& artistId, int64_t playedAt) {
    stampLastPlayed(tx, PlayedTable::Songs, songId, playedAt);
    std::optional<std::string> storedAlbumId;
    std::optional<std::string> storedArtistId;
    {
        // The inner block ends this SELECT before the album and artist updates run. A song without
        // a row leaves both stored ids absent, and the choice below passes on to the next
        // candidate.
        auto statement = tx.prepare("SELECT albumId, artistId FROM songs WHERE id = ?");
        statement.bindAll(songId);
        if (statement.step()) {
            storedAlbumId = statement.row().optional<std::string>("albumId");
            storedArtistId = statement.row().optional<std::string>("artistId");
        }
    }
    // Kept in a local because the candidate lists below take its address.
    const std::optional<std::string> contextId = context.id();
    auto stamp = [&](PlayedTable table, const std::optional<std::string>* id) {
        if (id) {
            stampLastPlayed(tx, table, **id, playedAt);
        }
    };
    switch (context.kind()) {
    case PlaybackContext::Kind::Album:
        // The caller's id wins, then the one in the song's row, then the context's. With an empty
        // albumId and "al7" in the row, "al7" is stamped.
        stamp(PlayedTable::Albums, firstNonEmpty({&albumId, &storedAlbumId, &contextId}));
        // The context id names an album here, so it is no fallback for the artist; without another
        // id no artist is stamped.
        stamp(PlayedTable::Artists, firstNonEmpty({&artistId, &storedArtistId}));
        break;
    case PlaybackContext::Kind::Artist:
        stamp(PlayedTable::Artists, firstNonEmpty({&artistId, &storedArtistId, &contextId}));
        break;
    case PlaybackContext::Kind::Playlist:
        stamp(PlayedTable::Playlists, firstNonEmpty({&contextId}));
        break;
    case PlaybackContext::Kind::Songs:
        break;
    }
}

void stampLastPlayed(WriteTransaction& tx, PlayedTable table, const std::string& id,
                     int64_t playedAt) {
    // The time is bound twice, as the new value and as the guard's limit. An id without a row
    // updates nothing.
    run(tx, stampStatement(table), playedAt, id, playedAt);
}

} // namespace vorrata::PlaylistSteps
