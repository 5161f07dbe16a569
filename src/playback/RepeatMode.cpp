/*
 * Converts the repeat mode to its saved text and back; each of the three modes reads back from its
 * own text as itself.
 */
#include "playback/RepeatMode.h"

namespace vorrata {

std::string_view storedText(RepeatMode mode) noexcept {
    switch (mode) {
    case RepeatMode::All:
        return "ALL";
    case RepeatMode::One:
        return "ONE";
    case RepeatMode::Off:
        break;
    }
    return "OFF";
}

RepeatMode repeatModeFromStored(std::string_view text) noexcept {
    if (text == "ALL") {
        return RepeatMode::All;
    }
    if (text == "ONE") {
        return RepeatMode::One;
    }
    return RepeatMode::Off;
}

} // namespace vorrata
