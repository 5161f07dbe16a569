#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vorrata {

/** One play waiting in the outbox to be sent to the account service. */
struct PlayOutboxRecord {
    /** Unique per play: the playing device's id, a colon and a fresh id. */
    std::string eventId;
    std::string songId;
    std::optional<std::string> title{};
    std::optional<std::string> artist{};
    std::optional<std::string> album{};
    /** When the play happened (milliseconds since 1970). */
    int64_t playedAt = 0;
    std::string sourceDeviceId;
    /** "ALBUM", "ARTIST", "PLAYLIST" or "SONG". */
    std::optional<std::string> contextType{};
    std::optional<std::string> contextId{};
    std::optional<std::string> albumId{};
    std::optional<std::string> artistId{};

    bool operator==(const PlayOutboxRecord&) const = default;
};

} // namespace vorrata
