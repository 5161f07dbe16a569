#pragma once

#include "database/LyricsSource.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vorrata {

/** One song_lyrics row as the library reader returns it. A plain value; any thread. */
struct StoredLyrics {
    std::string songId;
    /** As stored: "found", "instrumental", "none" or "notFound". */
    std::string status;
    /** LRC text with time tags. */
    std::optional<std::string> synced;
    std::optional<std::string> plain;
    /** A stored text outside the four known ones reads as Lrclib. */
    LyricsSource source = LyricsSource::Lrclib;
    std::optional<int64_t> lrclibId;
    /** When the song was last looked up, in seconds since 1970. */
    int64_t checkedAt = 0;
    /** The content version of synced and plain. */
    std::string version;

    bool operator==(const StoredLyrics&) const = default;
};

} // namespace vorrata
