/*
 * Converts between lyrics sources and their stored texts, with the spellings kept in one switch
 * that both directions use.
 */
#include "database/LyricsSource.h"

namespace vorrata {

std::string_view lyricsSourceText(LyricsSource source) noexcept {
    switch (source) {
    case LyricsSource::File:
        return "file";
    case LyricsSource::Sidecar:
        return "sidecar";
    case LyricsSource::Lrclib:
        return "lrclib";
    case LyricsSource::User:
        return "user";
    }
    return "lrclib";
}

std::optional<LyricsSource> lyricsSourceFromText(std::string_view text) noexcept {
    // A source missing from this list would be written but not recognised when read back. The
    // comparison is case-sensitive: "User" gives no source.
    for (auto source :
         {LyricsSource::File, LyricsSource::Sidecar, LyricsSource::Lrclib, LyricsSource::User}) {
        if (lyricsSourceText(source) == text) {
            return source;
        }
    }
    return std::nullopt;
}

} // namespace vorrata
