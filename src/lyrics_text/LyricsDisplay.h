#pragma once

#include "lyrics_text/LyricLine.h"

#include <string>
#include <variant>
#include <vector>

namespace vorrata {

/**
 * What a lyrics view shows for the current song; views compare values to redraw only on a
 * change. A plain value; any thread.
 */
struct LyricsDisplay {
    /** Lines that follow playback. */
    struct Timed {
        std::vector<LyricLine> lines;
        bool operator==(const Timed&) const = default;
    };
    /** Untimed text. */
    struct Plain {
        std::string text;
        bool operator==(const Plain&) const = default;
    };
    /** The song is known to have no words. */
    struct Instrumental {
        bool operator==(const Instrumental&) const = default;
    };
    /** The song is known to have no lyrics to show. */
    struct None {
        bool operator==(const None&) const = default;
    };
    /** Nothing stored yet; an online lookup is on and the lyrics job runs. */
    struct Looking {
        bool operator==(const Looking&) const = default;
    };
    /** Nothing stored yet otherwise. */
    struct NotYet {
        bool operator==(const NotYet&) const = default;
    };

    std::variant<Timed, Plain, Instrumental, None, Looking, NotYet> value = NotYet{};

    bool operator==(const LyricsDisplay&) const = default;
};

} // namespace vorrata
