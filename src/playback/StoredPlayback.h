#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

/** The player's queue as saved in playback_state.json: the play order and where it was. */
struct StoredPlayback {
    std::vector<std::string> songIds; // play order; a track queued twice occurs twice
    int64_t index = 0;                // play position of the current track
    double positionSec = 0;           // seconds played of the current track
    bool shuffle = false;
    std::string repeatMode = "OFF";   // "OFF", "ALL" or "ONE"
    std::string contextType = "SONG"; // "ALBUM", "ARTIST", "PLAYLIST" or "SONG"
    std::optional<std::string> contextId;

    friend bool operator==(const StoredPlayback&, const StoredPlayback&) = default;

    /**
     * The compact JSON object of the file; "contextId" only when present.
     * Throws std::invalid_argument when `positionSec` is not a finite number.
     */
    [[nodiscard]] std::string toJson() const;

    /**
     * Decodes the file's JSON: every key but "contextId" present with its JSON type
     * ("index" an integer), "contextId" a string, null or missing; unknown keys ignored.
     * Returns none on any other input. Never throws.
     */
    [[nodiscard]] static std::optional<StoredPlayback> fromJson(std::string_view json) noexcept;
};

} // namespace vorrata
