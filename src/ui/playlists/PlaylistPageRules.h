#pragma once

#include "library/LibraryEdit.h"
#include "library/Playlist.h"
#include "library/Track.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vorrata {

/** The rules of a playlist's page that hold no state. Pure; any thread. */
namespace PlaylistPage {

/** "1 track", "12 tracks". */
[[nodiscard]] std::string trackCountText(int64_t count);

/**
 * Whole seconds per song (the rest dropped), summed: "47m" under an hour, else "1h 5m"; "<1m"
 * for songs of some length that come to less than a minute, "0m" when none has a length.
 */
[[nodiscard]] std::string runningTime(const std::vector<Track>& tracks);

/**
 * The header line: the stored count while the songs are not read ("12 tracks"), the read
 * count and running time once they are ("12 tracks - 47m").
 */
[[nodiscard]] std::string subtitle(int64_t storedCount, const std::vector<Track>* loaded);

/** The text of a read that found no songs: the favourites' own, else the general one. */
[[nodiscard]] std::string_view emptyText(std::string_view playlistId) noexcept;

/** System playlists ("auto_...") cannot be reordered. */
[[nodiscard]] bool isSystem(std::string_view playlistId) noexcept;

/**
 * The loaded songs in a dropped order: per id, the first loaded song with it; ids not
 * loaded are skipped, loaded songs not named drop out until the next read.
 */
[[nodiscard]] std::vector<Track> reordered(const std::vector<Track>& loaded,
                                           const std::vector<std::string>& ids);

/** A playlist's songs as the page shows them, and which of them are not saved yet. */
struct ShownSongs {
    std::vector<Track> tracks;
    std::unordered_set<std::string> unsaved;
};

/**
 * The songs read for playlist `playlistId` with this computer's edits that wait for the file
 * (`unsaved`) applied as the library will apply them: an added song in its place, found by
 * `track` (one it cannot find is left out), and marked unsaved; a removed one gone; a new
 * order in force.
 */
[[nodiscard]] ShownSongs withUnsaved(const std::vector<Track>& read, const std::string& playlistId,
                                     const std::vector<LibraryEdit>& unsaved,
                                     const std::function<const Track*(const std::string&)>& track);

/** The playlist of that id in `playlists` (the library's current one), else `fallback`. */
[[nodiscard]] const Playlist& current(const std::vector<Playlist>& playlists,
                                      const Playlist& fallback) noexcept;

inline constexpr std::string_view kFailurePrefix = "Could not read this playlist. ";

} // namespace PlaylistPage
} // namespace vorrata
