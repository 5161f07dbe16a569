#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorrata {

class WriteTransaction;

/**
 * Orphans, counts and Recently Added: the clean-up passes that end every change of the song
 * set, inside the caller's write. Each throws SqliteError unchanged.
 */
namespace CleanupSteps {

/** "auto_recently_added". Never throws. */
[[nodiscard]] constexpr std::string_view recentlyAddedPlaylistId() noexcept {
    return "auto_recently_added";
}

/** Deletes albums, artists and member rows no song refers to; recounts albums and artists. */
void deleteOrphans(WriteTransaction& tx);

/** Creates the Recently Added row when missing, then refills it. */
void fillRecentlyAdded(WriteTransaction& tx, int64_t limit);

/**
 * Rewrites an automatic playlist from the newest songs not excluded from it, and records a
 * replaceAutoPlaylist edit when the list changed (or was never logged).
 */
void refillAutoPlaylist(WriteTransaction& tx, const std::string& playlistId, int64_t limit);

} // namespace CleanupSteps
} // namespace vorrata
