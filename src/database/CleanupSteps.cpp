// The clean-up passes that end every change of the song set: orphaned albums, artists and
// member rows go and the counts are recomputed; the automatic playlists are refilled from the
// newest songs, and a changed list is logged as an edit so paired devices learn it.

#include "database/CleanupSteps.h"

#include "base/Clock.h"
#include "base/SecureRandom.h"
#include "database/EditLogSteps.h"
#include "database/SqlSteps.h"
#include "lib/sqlite/Transaction.h"
#include "library/LibraryEdit.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace vorrata::CleanupSteps {
namespace {

using SqlSteps::run;

std::vector<std::string> idList(Statement& statement) {
    std::vector<std::string> ids;
    while (statement.step()) {
        ids.push_back(statement.row().get<std::string>(0));
    }
    return ids;
}

} // namespace

void deleteOrphans(WriteTransaction& tx) {
    tx.exec("DELETE FROM albums WHERE id NOT IN (SELECT DISTINCT albumId FROM songs)");
    tx.exec("DELETE FROM artists WHERE id NOT IN (SELECT DISTINCT artistId FROM songs)");
    tx.exec("DELETE FROM playlist_songs WHERE songId NOT IN (SELECT id FROM songs)");
    // Only counts that moved are written: a large library's rows are otherwise all rewritten
    // after every scan, however little changed.
    tx.exec("UPDATE albums SET trackCount = counted.tracks\n"
            "  FROM (SELECT albumId, COUNT(*) AS tracks FROM songs GROUP BY albumId) AS counted\n"
            " WHERE counted.albumId = albums.id AND albums.trackCount IS NOT counted.tracks");
    tx.exec("UPDATE albums SET trackCount = 0\n"
            " WHERE trackCount IS NOT 0 AND id NOT IN (SELECT albumId FROM songs)");
    tx.exec("UPDATE artists SET trackCount = counted.tracks, albumCount = counted.albums\n"
            "  FROM (SELECT artistId, COUNT(*) AS tracks, COUNT(DISTINCT albumId) AS albums\n"
            "          FROM songs GROUP BY artistId) AS counted\n"
            " WHERE counted.artistId = artists.id\n"
            "   AND (artists.trackCount IS NOT counted.tracks\n"
            "        OR artists.albumCount IS NOT counted.albums)");
    tx.exec("UPDATE artists SET trackCount = 0, albumCount = 0\n"
            " WHERE (trackCount IS NOT 0 OR albumCount IS NOT 0)\n"
            "   AND id NOT IN (SELECT artistId FROM songs)");
}

void fillRecentlyAdded(WriteTransaction& tx, int64_t limit) {
    run(tx, "INSERT OR IGNORE INTO playlists (id, name, isAuto) VALUES (?, 'Recently Added', 1)",
        recentlyAddedPlaylistId());
    refillAutoPlaylist(tx, std::string(recentlyAddedPlaylistId()), limit);
}

void refillAutoPlaylist(WriteTransaction& tx, const std::string& playlistId, int64_t limit) {
    auto newest = tx.prepare("SELECT id FROM songs\n"
                             "WHERE id NOT IN (SELECT songId FROM auto_playlist_exclusions "
                             "WHERE playlistId = ?)\n"
                             // A song without a disc number is on disc 1, as in its album.
                             "ORDER BY dateAdded DESC, albumName, COALESCE(discNumber, 1), "
                             "trackNumber, title, id ASC\n"
                             "LIMIT ?");
    newest.bindAll(playlistId, limit);
    const auto ids = idList(newest);
    auto stored =
        tx.prepare("SELECT songId FROM playlist_songs WHERE playlistId = ? ORDER BY position");
    stored.bindAll(playlistId);
    const auto old = idList(stored);

    run(tx, "DELETE FROM playlist_songs WHERE playlistId = ?", playlistId);
    auto insert = tx.prepare(
        "INSERT OR IGNORE INTO playlist_songs (playlistId, songId, position) VALUES (?, ?, ?)");
    int64_t position = 0;
    for (const auto& id : ids) {
        insert.reset();
        insert.bindAll(playlistId, id, position++);
        insert.run();
    }

    const std::string key = "auto:" + playlistId;
    // An unchanged list is still logged once, so a device that never heard of it learns it.
    if (old == ids && (ids.empty() || EditLogSteps::hasEditForKey(tx, key))) {
        return;
    }
    const int64_t newestAt =
        SqlSteps::first<int64_t>(tx, "SELECT MAX(at) FROM library_edits WHERE key = ?", key)
            .value_or(-1);
    const int64_t now = nowMillis();
    // Later than every edit of the key, so it wins everywhere; at the very end of time it
    // can only tie.
    const int64_t at =
        newestAt == std::numeric_limits<int64_t>::max() ? newestAt : std::max(now, newestAt + 1);

    LibraryEdit edit;
    edit.id = randomUuid(UuidCase::Lower);
    edit.deviceId = std::string(EditLogSteps::localDeviceId());
    edit.at = at;
    edit.change.value = LibraryEdit::ReplaceAutoPlaylist{playlistId, ids, {}, {}};

    // Only the newest unrelayed list of the key is worth sending.
    run(tx, "DELETE FROM library_edits WHERE key = ? AND relaySeq IS NULL", key);
    EditLogSteps::recordEdit(edit, tx, now, std::nullopt);
}

} // namespace vorrata::CleanupSteps
