/*
 * Maps each lyrics status to its fixed text and back.
 */
#include "lyrics_text/LyricsStatus.h"

namespace vorrata {

std::string_view lyricsStatusText(LyricsStatus status) noexcept {
    switch (status) {
    case LyricsStatus::Found:
        return "found";
    case LyricsStatus::Instrumental:
        return "instrumental";
    case LyricsStatus::None:
        return "none";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "none";
}

std::optional<LyricsStatus> lyricsStatusFromText(std::string_view text) noexcept {
    // Compares with lyricsStatusText itself, so the spellings stay in one place; a new status must
    // be added to this list too.
    for (auto status : {LyricsStatus::Found, LyricsStatus::Instrumental, LyricsStatus::None}) {
        if (text == lyricsStatusText(status)) {
            return status;
        }
    }
    return std::nullopt;
}

} // namespace vorrata
