/*
 * Turns a stored lyrics row into what the lyrics view shows and into a one-line status; both
 * functions test status, then timed text, then plain text, in the same order, so the two agree on
 * any row.
 */
#include "lyrics/LyricsInfoLine.h"

#include "lyrics_text/LRC.h"

namespace vorrata {

namespace {

// An absent text and a stored empty string count alike, so neither stops the fall to the next
// kind.
bool isEmpty(const std::optional<std::string>& text) {
    return !text || text->empty();
}

std::string_view sourceName(LyricsSource source) {
    switch (source) {
    case LyricsSource::File:
        return "the file";
    case LyricsSource::Sidecar:
        return "a .lrc file";
    case LyricsSource::Lrclib:
        return "LRCLIB";
    case LyricsSource::User:
        return "you";
    }
    return "LRCLIB";
}

} // namespace

LyricsDisplay lyricsDisplay(const std::optional<StoredLyrics>& stored, bool lookupOn,
                            bool jobRunning) {
    if (!stored) {
        return lookupOn && jobRunning ? LyricsDisplay{LyricsDisplay::Looking{}}
                                      : LyricsDisplay{LyricsDisplay::NotYet{}};
    }
    if (stored->status == "found") {
        if (!isEmpty(stored->synced)) {
            // Synced text that does not parse falls through to the plain text instead of ending
            // the choice.
            if (auto lines = LRC::parse(*stored->synced)) {
                return LyricsDisplay{LyricsDisplay::Timed{std::move(*lines)}};
            }
        }
        if (!isEmpty(stored->plain)) {
            return LyricsDisplay{LyricsDisplay::Plain{*stored->plain}};
        }
        return LyricsDisplay{LyricsDisplay::None{}};
    }
    if (stored->status == "instrumental") {
        return LyricsDisplay{LyricsDisplay::Instrumental{}};
    }
    return LyricsDisplay{LyricsDisplay::None{}};
}

std::string lyricsInfoLine(const std::optional<StoredLyrics>& stored) {
    if (!stored) {
        return "Not checked yet";
    }
    std::string_view kind;
    if (stored->status == "found") {
        // Parsed only to test it, so the line never says "Timed" where lyricsDisplay would fall
        // back to plain.
        if (!isEmpty(stored->synced) && LRC::parse(*stored->synced)) {
            kind = "Timed";
        } else if (!isEmpty(stored->plain)) {
            kind = "Plain";
        } else {
            return "Lyrics: None";
        }
    } else if (stored->status == "instrumental") {
        kind = "Instrumental";
    } else {
        return "Lyrics: None";
    }
    std::string line = "Lyrics: ";
    line += kind;
    line += " from ";
    // For example, "found" with unparsable synced text, some plain text and source Sidecar gives
    // "Lyrics: Plain from a .lrc file".
    line += sourceName(stored->source);
    return line;
}

} // namespace vorrata
