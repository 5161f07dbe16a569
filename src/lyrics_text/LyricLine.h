#pragma once

#include <string>

namespace vorrata {

/** One timed line of lyrics: the words shown from `time` on. A plain value; any thread. */
struct LyricLine {
    /** Seconds from the start of the song; never negative in parser output. */
    double time = 0;
    /** May be empty: a pause. */
    std::string text;

    bool operator==(const LyricLine&) const = default;
};

} // namespace vorrata
