#pragma once

#include "lyrics_text/LyricsStatus.h"

#include <optional>
#include <string>

namespace vorrata {

/**
 * Lyrics as stored for a song and sent to paired devices. `version` is
 * `LyricsVersion::make(synced, plain)` wherever a payload is made from texts, so devices can
 * tell whether their copy is current. A plain value; any thread.
 */
struct LyricsPayload {
    LyricsStatus status = LyricsStatus::None;
    /** LRC text with time tags. */
    std::optional<std::string> synced;
    /** Untimed text. */
    std::optional<std::string> plain;
    /** 16 lower-case hex digits. */
    std::string version;

    bool operator==(const LyricsPayload&) const = default;
};

} // namespace vorrata
