// Playlist operations made directly from the screens, and the play stamp. None of these
// records an edit: changes that other devices must learn of go through the edit log.

#include "database/DesktopLibraryWriter.h"

#include "base/Clock.h"
#include "base/Log.h"
#include "base/SecureRandom.h"
#include "base/UnicodeText.h"
#include "database/CleanupSteps.h"
#include "database/EditLogSteps.h"
#include "database/FavoriteSteps.h"
#include "database/LibrarySchema.h"
#include "database/PlaylistSteps.h"
#include "database/PlaylistTags.h"
#include "database/SqlSteps.h"
#include "library/CoverTitleStyle.h"
#include "library/PlaybackContext.h"

#include <exception>

namespace vorrata {
using SqlSteps::run;

// Everything one play changes is stamped in a single transaction, so a failure leaves no partly
// recorded play.
void DesktopLibraryWriter::recordPlay(const std::string& songId, const PlaybackContext& context,
                                      const std::optional<std::string>& albumId,
                                      const std::optional<std::string>& artistId,
                                      int64_t playedAt) {
    write([&](WriteTransaction& tx) {
        PlaylistSteps::stampPlay(tx, songId, context, albumId, artistId, playedAt);
    });
}

std::string DesktopLibraryWriter::createPlaylist(const std::string& name) {
    // The id is made here rather than by the database, so it can be returned without reading the
    // row back.
    std::string id = randomUuid(UuidCase::Lower);
    write([&](WriteTransaction& tx) {
        run(tx, "INSERT INTO playlists (id, name, isAuto) VALUES (?, ?, 0)", id, name);
    });
    return id;
}

void DesktopLibraryWriter::addToPlaylist(const std::string& songId, const std::string& playlistId) {
    write([&](WriteTransaction& tx) { PlaylistSteps::appendPlaylistSong(tx, songId, playlistId); });
}

// Appends in the order given and skips songs the playlist already holds. All additions commit
// together or not at all.
void DesktopLibraryWriter::addSongsToPlaylist(const std::vector<std::string>& songIds,
                                              const std::string& playlistId) {
    write([&](WriteTransaction& tx) {
        // An empty playlist has no maximum, so COALESCE gives -1 and the first position is 0. With
        // positions 0, 1 and 4 the next is 5; gaps are not filled.
        int64_t next = SqlSteps::first<int64_t>(tx,
                                                "SELECT COALESCE(MAX(position), -1) + 1 FROM "
                                                "playlist_songs WHERE playlistId = ?",
                                                playlistId)
                           .value_or(0);
        auto isMember =
            tx.prepare("SELECT COUNT(*) FROM playlist_songs WHERE playlistId = ? AND songId = ?");
        auto insert = tx.prepare(
            "INSERT INTO playlist_songs (playlistId, songId, position) VALUES (?, ?, ?)");
        // Membership is asked anew for each song, so an id listed twice is added once: the second
        // check sees the first insert. The position advances only on an insert. From position 5, a
        // member A followed by B, B and C puts B at 5 and C at 6.
        for (const auto& songId : songIds) {
            isMember.reset();
            isMember.bindAll(playlistId, songId);
            if (isMember.step() && isMember.row().get<int64_t>(0) > 0) {
                continue;
            }
            insert.reset();
            insert.bindAll(playlistId, songId, next++);
            insert.run();
        }
    });
}

// Takes one of three routes: the favorites playlist drops the favorite itself, an auto playlist
// records an exclusion and is refilled, and any other playlist just loses the row.
void DesktopLibraryWriter::removeFromPlaylist(const std::string& songId,
                                              const std::string& playlistId) {
    if (playlistId == FavoriteSteps::favoritesPlaylistId()) {
        const int64_t now = nowMillis();
        write([&](WriteTransaction& tx) {
            // The same preparation setFavorite makes before applyFavorite, here within the same
            // transaction as the change.
            EditLogSteps::ensureEditLogSchema(tx);
            FavoriteSteps::applyFavorite(tx, songId, false, now);
        });
        return;
    }
    if (playlistId.starts_with("auto_")) {
        // Stands only when reading the configured limit throws.
        int64_t limit = 50;
        try {
            // Read before the write transaction opens, so a failure here can be caught without
            // rolling back the removal.
            limit = recentlyAddedLimit();
        } catch (const std::exception&) {
            // The removal matters more than the exact length of the refilled list.
            logCaught("DesktopLibraryWriter", "reading the Recently Added limit failed; taking 50");
        }
        write([&](WriteTransaction& tx) {
            // The exclusions table may not exist yet, so it has to be ensured before the insert
            // names it.
            LibrarySchema::ensure(tx, LibrarySchema::Addition::AutoPlaylistExclusions);
            // OR IGNORE lets the same song be excluded again without an error. The row goes in
            // before the refill so that both commit together.
            run(tx,
                "INSERT OR IGNORE INTO auto_playlist_exclusions (playlistId, songId) "
                "VALUES (?, ?)",
                playlistId, songId);
            CleanupSteps::refillAutoPlaylist(tx, playlistId, limit);
        });
        return;
    }
    // The remaining songs keep their positions. The gap does not change their order, and later
    // additions continue from the highest position.
    write([&](WriteTransaction& tx) {
        run(tx, "DELETE FROM playlist_songs WHERE playlistId = ? AND songId = ?", playlistId,
            songId);
    });
}

void DesktopLibraryWriter::renamePlaylist(const std::string& playlistId, const std::string& name) {
    write([&](WriteTransaction& tx) {
        run(tx, "UPDATE playlists SET name = ? WHERE id = ?", name, playlistId);
    });
}

// Gives each song its index in the list as its position: c, a, b become 0, 1, 2. The list should
// name the whole playlist, because a song left out keeps its old position and may then share it
// with another. An id that is not in the playlist updates no row but still uses up a number.
void DesktopLibraryWriter::reorderPlaylist(const std::string& playlistId,
                                           const std::vector<std::string>& songIds) {
    write([&](WriteTransaction& tx) {
        auto update = tx.prepare(
            "UPDATE playlist_songs SET position = ? WHERE playlistId = ? AND songId = ?");
        int64_t position = 0;
        for (const auto& songId : songIds) {
            update.reset();
            update.bindAll(position++, playlistId, songId);
            update.run();
        }
    });
}

void DesktopLibraryWriter::deletePlaylist(const std::string& playlistId) {
    write([&](WriteTransaction& tx) { PlaylistSteps::deletePlaylistRows(tx, playlistId); });
}

void DesktopLibraryWriter::setPlaylistCoverBackground(const std::string& playlistId,
                                                      const std::optional<std::string>& path) {
    write([&](WriteTransaction& tx) {
        run(tx, "UPDATE playlists SET coverBgPath = ? WHERE id = ?", path, playlistId);
    });
}

void DesktopLibraryWriter::setPlaylistCoverFont(const std::string& playlistId,
                                                const std::optional<std::string>& font) {
    write([&](WriteTransaction& tx) {
        run(tx, "UPDATE playlists SET coverFont = ? WHERE id = ?", font, playlistId);
    });
}

void DesktopLibraryWriter::setPlaylistCoverFontColor(const std::string& playlistId,
                                                     const std::optional<std::string>& color) {
    write([&](WriteTransaction& tx) {
        run(tx, "UPDATE playlists SET coverFontColor = ? WHERE id = ?", color, playlistId);
    });
}

// The flag is stored as the integer 1 or 0.
void DesktopLibraryWriter::setPlaylistCoverShadow(const std::string& playlistId, bool shadow) {
    write([&](WriteTransaction& tx) {
        run(tx, "UPDATE playlists SET coverShadow = ? WHERE id = ?", shadow ? 1 : 0, playlistId);
    });
}

void DesktopLibraryWriter::setPlaylistDescription(const std::string& playlistId,
                                                  const std::optional<std::string>& description) {
    // Comes first because the UPDATE below would fail to prepare on a database without the
    // description column.
    ensurePlaylistColumns();
    // Stays empty when no description is given or when it holds nothing but white space, so both
    // cases store the same value.
    std::optional<std::string> trimmed;
    if (description) {
        auto text = trimWhiteSpace(*description);
        if (!text.empty()) {
            trimmed = std::string(text);
        }
    }
    write([&](WriteTransaction& tx) {
        run(tx, "UPDATE playlists SET description = ? WHERE id = ?", trimmed, playlistId);
    });
}

void DesktopLibraryWriter::setPlaylistTags(const std::string& playlistId,
                                           const std::vector<std::string>& tags) {
    ensurePlaylistColumns();
    // Encoded before the transaction opens, so a failure to encode happens with no write under
    // way.
    const auto text = PlaylistTags::encode(tags);
    write([&](WriteTransaction& tx) {
        run(tx, "UPDATE playlists SET tags = ? WHERE id = ?", text, playlistId);
    });
}

// Stores the whole style as one encoded text, so each call replaces the previous style completely
// instead of merging with it.
void DesktopLibraryWriter::setPlaylistTitleStyle(const std::string& playlistId,
                                                 const CoverTitleStyle& style) {
    ensurePlaylistColumns();
    const auto text = CoverTitleStyle::encode(style);
    write([&](WriteTransaction& tx) {
        run(tx, "UPDATE playlists SET coverTitleStyle = ? WHERE id = ?", text, playlistId);
    });
}

// Runs in a write transaction of its own, finished before the caller's update begins. The columns
// therefore remain even if that update fails. A setter for another column of this kind needs the
// same call first.
void DesktopLibraryWriter::ensurePlaylistColumns() {
    write([](WriteTransaction& tx) {
        LibrarySchema::ensure(tx, LibrarySchema::Addition::PlaylistDetails);
    });
}

} // namespace vorrata
