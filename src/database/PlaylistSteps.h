#pragma once

#include "database/PlayedTable.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vorrata {

class PlaybackContext;
class WriteTransaction;

/**
 * Playlist member and play-stamp steps, inside the caller's write transaction. Each throws
 * SqliteError unchanged.
 */
namespace PlaylistSteps {

/** Appends the song after the playlist's last position unless it is a member already. */
void appendPlaylistSong(WriteTransaction& tx, const std::string& songId,
                        const std::string& playlistId);

/**
 * Deletes a playlist and its member rows; a playlist from another device ("device_" ids) is
 * remembered in deleted_device_playlists with the current time.
 */
void deletePlaylistRows(WriteTransaction& tx, const std::string& playlistId);

/**
 * Stamps the song, then by the context its album and artist (album), its artist (artist) or
 * the playlist (playlist); loose songs stamp only the song. Stamps never go backwards.
 */
void stampPlay(WriteTransaction& tx, const std::string& songId, const PlaybackContext& context,
               const std::optional<std::string>& albumId,
               const std::optional<std::string>& artistId, int64_t playedAt);

/** Raises one row's lastPlayed to `playedAt`; never lowers it. */
void stampLastPlayed(WriteTransaction& tx, PlayedTable table, const std::string& id,
                     int64_t playedAt);

} // namespace PlaylistSteps
} // namespace vorrata
