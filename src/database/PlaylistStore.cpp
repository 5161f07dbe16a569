// Playlist operations made directly from the screens, and the Recently Added upkeep. None of these
// records an edit: changes that other devices must learn of go through the edit log.

#include "database/PlaylistStore.h"

#include "base/Clock.h"
#include "base/Log.h"
#include "base/SecureRandom.h"
#include "base/UnicodeText.h"
#include "database/CleanupSteps.h"
#include "database/FavoriteSteps.h"
#include "database/LibraryDatabase.h"
#include "database/PlaylistSteps.h"
#include "database/PlaylistTags.h"
#include "database/SettingsStore.h"
#include "database/SqlSteps.h"
#include "library/CoverTitleStyle.h"

#include <exception>

namespace vorrata {
using SqlSteps::run;

std::string PlaylistStore::createPlaylist(const std::string& name) {
    // Made outside the lambda so that it can be returned once the write has succeeded.
    std::string id = randomUuid(UuidCase::Lower);
    mDb.write([&](WriteTransaction& tx) {
        run(tx, "INSERT INTO playlists (id, name, isAuto) VALUES (?, ?, 0)", id, name);
    });
    return id;
}

void PlaylistStore::addToPlaylist(const std::string& songId, const std::string& playlistId) {
    mDb.write(
        [&](WriteTransaction& tx) { PlaylistSteps::appendPlaylistSong(tx, songId, playlistId); });
}

void PlaylistStore::addSongsToPlaylist(const std::vector<std::string>& songIds,
                                       const std::string& playlistId) {
    mDb.write([&](WriteTransaction& tx) {
        // The end position is read once and then counted up in memory. With a last position of 4,
        // adding a new song, a member and another new song gives the two new ones 5 and 6.
        int64_t next = SqlSteps::first<int64_t>(tx,
                                                "SELECT COALESCE(MAX(position), -1) + 1 FROM "
                                                "playlist_songs WHERE playlistId = ?",
                                                playlistId)
                           .value_or(0);
        auto isMember =
            tx.prepare("SELECT COUNT(*) FROM playlist_songs WHERE playlistId = ? AND songId = ?");
        auto insert = tx.prepare(
            "INSERT INTO playlist_songs (playlistId, songId, position) VALUES (?, ?, ?)");
        for (const auto& songId : songIds) {
            // Both statements are prepared once and reused, and SQLite refuses new bindings on a
            // stepped statement until it is reset.
            isMember.reset();
            isMember.bindAll(playlistId, songId);
            // The count also sees rows inserted earlier in this transaction, so a song listed
            // twice is found to be a member on its second turn.
            if (isMember.step() && isMember.row().get<int64_t>(0) > 0) {
                continue;
            }
            insert.reset();
            // The position advances only here, after the skip, so skipped songs leave no gap.
            insert.bindAll(playlistId, songId, next++);
            insert.run();
        }
    });
}

void PlaylistStore::removeFromPlaylist(const std::string& songId, const std::string& playlistId) {
    // Tested before the "auto_" prefix, so Favorites takes this path whatever form its id has.
    if (playlistId == FavoriteSteps::favoritesPlaylistId()) {
        const int64_t now = nowMillis();
        mDb.write(
            [&](WriteTransaction& tx) { FavoriteSteps::applyFavorite(tx, songId, false, now); });
        return;
    }
    if (playlistId.starts_with("auto_")) {
        // This value stands when the setting cannot be read. The setting is read before the write
        // below opens.
        int64_t limit = 50;
        try {
            limit = SettingsStore(mDb).recentlyAddedLimit();
        } catch (const std::exception&) {
            // The removal matters more than the exact length of the refilled list.
            logCaught("PlaylistStore", "reading the Recently Added limit failed; taking 50");
        }
        // The exclusion and the refill share one write, so neither is kept without the other. The
        // exclusion goes in first so that it is in place when the refill runs, and OR IGNORE lets
        // a song that is already excluded pass without an error.
        mDb.write([&](WriteTransaction& tx) {
            run(tx,
                "INSERT OR IGNORE INTO auto_playlist_exclusions (playlistId, songId) "
                "VALUES (?, ?)",
                playlistId, songId);
            CleanupSteps::refillAutoPlaylist(tx, playlistId, limit);
        });
        return;
    }
    mDb.write([&](WriteTransaction& tx) {
        // The remaining members keep their positions. The gap does no harm to later appends, which
        // count from the highest position.
        run(tx, "DELETE FROM playlist_songs WHERE playlistId = ? AND songId = ?", playlistId,
            songId);
    });
}

void PlaylistStore::renamePlaylist(const std::string& playlistId, const std::string& name) {
    mDb.write([&](WriteTransaction& tx) {
        run(tx, "UPDATE playlists SET name = ? WHERE id = ?", name, playlistId);
    });
}

void PlaylistStore::reorderPlaylist(const std::string& playlistId,
                                    const std::vector<std::string>& songIds) {
    mDb.write([&](WriteTransaction& tx) {
        auto update = tx.prepare(
            "UPDATE playlist_songs SET position = ? WHERE playlistId = ? AND songId = ?");
        int64_t position = 0;
        // The index advances for every listed id, even one that is not a member and so updates no
        // row: for a, x, b with x unknown, a gets 0 and b gets 2. An id listed twice ends with its
        // later index. An unlisted member can end up sharing a position with a listed one.
        for (const auto& songId : songIds) {
            update.reset();
            update.bindAll(position++, playlistId, songId);
            update.run();
        }
    });
}

void PlaylistStore::deletePlaylist(const std::string& playlistId) {
    mDb.write([&](WriteTransaction& tx) { PlaylistSteps::deletePlaylistRows(tx, playlistId); });
}

void PlaylistStore::setPlaylistCoverBackground(const std::string& playlistId,
                                               const std::optional<std::string>& path) {
    mDb.write([&](WriteTransaction& tx) {
        run(tx, "UPDATE playlists SET coverBgPath = ? WHERE id = ?", path, playlistId);
    });
}

void PlaylistStore::setPlaylistCoverFont(const std::string& playlistId,
                                         const std::optional<std::string>& font) {
    mDb.write([&](WriteTransaction& tx) {
        run(tx, "UPDATE playlists SET coverFont = ? WHERE id = ?", font, playlistId);
    });
}

void PlaylistStore::setPlaylistCoverFontColor(const std::string& playlistId,
                                              const std::optional<std::string>& color) {
    mDb.write([&](WriteTransaction& tx) {
        run(tx, "UPDATE playlists SET coverFontColor = ? WHERE id = ?", color, playlistId);
    });
}

void PlaylistStore::setPlaylistCoverShadow(const std::string& playlistId, bool shadow) {
    mDb.write([&](WriteTransaction& tx) {
        run(tx, "UPDATE playlists SET coverShadow = ? WHERE id = ?", shadow ? 1 : 0, playlistId);
    });
}

void PlaylistStore::setPlaylistDescription(const std::string& playlistId,
                                           const std::optional<std::string>& description) {
    // Stays absent for a missing description and for one of white space alone, so both clear the
    // column.
    std::optional<std::string> trimmed;
    if (description) {
        auto text = trimWhiteSpace(*description);
        if (!text.empty()) {
            trimmed = std::string(text);
        }
    }
    mDb.write([&](WriteTransaction& tx) {
        run(tx, "UPDATE playlists SET description = ? WHERE id = ?", trimmed, playlistId);
    });
}

void PlaylistStore::setPlaylistTags(const std::string& playlistId,
                                    const std::vector<std::string>& tags) {
    // Encoded before the write opens, which keeps the transaction to the single update. An absent
    // result replaces the stored tags with NULL.
    const auto text = PlaylistTags::encode(tags);
    mDb.write([&](WriteTransaction& tx) {
        run(tx, "UPDATE playlists SET tags = ? WHERE id = ?", text, playlistId);
    });
}

void PlaylistStore::setPlaylistTitleStyle(const std::string& playlistId,
                                          const CoverTitleStyle& style) {
    const auto text = CoverTitleStyle::encode(style);
    mDb.write([&](WriteTransaction& tx) {
        run(tx, "UPDATE playlists SET coverTitleStyle = ? WHERE id = ?", text, playlistId);
    });
}

void PlaylistStore::refreshRecentlyAdded() {
    // Read before the write opens. Unlike in removeFromPlaylist, a failure here has no fallback:
    // it reaches the caller and the list stays as it was.
    const int64_t limit = SettingsStore(mDb).recentlyAddedLimit();
    mDb.write([&](WriteTransaction& tx) { CleanupSteps::fillRecentlyAdded(tx, limit); });
}

} // namespace vorrata
