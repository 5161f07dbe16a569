#pragma once

#include <cstdint>
#include <string>

namespace vorrata {

/** A last-played time that the account service reports for one song, album, artist or playlist. */
struct RecencyStamp {
    /** "SONG", "ALBUM", "ARTIST" or "PLAYLIST", exact case; other types are ignored. */
    std::string entityType;
    std::string entityId;
    /** Milliseconds since 1970, compared directly with the local play stamps. */
    int64_t lastPlayed = 0;

    bool operator==(const RecencyStamp&) const = default;
};

} // namespace vorrata
