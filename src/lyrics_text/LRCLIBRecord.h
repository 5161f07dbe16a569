#pragma once

#include "lyrics_text/LyricsPayload.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vorrata {

/** One record of the online lyrics service, as it describes a song. A plain value; any thread. */
struct LRCLIBRecord {
    int64_t id = 0;
    std::string trackName;
    std::string artistName;
    std::optional<std::string> albumName;
    /** Seconds. */
    double duration = 0;
    bool instrumental = false;
    std::optional<std::string> plainLyrics;
    /** LRC text with time tags. */
    std::optional<std::string> syncedLyrics;

    bool operator==(const LRCLIBRecord&) const = default;
};

/**
 * The payload to store for `record`. An instrumental record keeps no texts, whatever it
 * carries; otherwise an empty text counts as absent (blank text does not), and a record
 * without either text is "none" rather than "found". Never throws but bad_alloc. Any thread.
 */
[[nodiscard]] LyricsPayload lyricsPayload(const LRCLIBRecord& record);

} // namespace vorrata
