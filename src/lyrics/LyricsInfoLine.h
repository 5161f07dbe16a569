#pragma once

#include "database/StoredLyrics.h"
#include "lyrics_text/LyricsDisplay.h"

#include <optional>
#include <string>

namespace vorrata {

/**
 * What the lyrics view shows for a stored row, or for none: `Looking` only while nothing is
 * stored, lookups are on and the lyrics job runs. Pure; any thread.
 */
[[nodiscard]] LyricsDisplay lyricsDisplay(const std::optional<StoredLyrics>& stored, bool lookupOn,
                                          bool jobRunning);

/**
 * The one-line status of a song's lyrics for the track info dialog, e.g. "Lyrics: Timed from
 * LRCLIB", "Lyrics: None" or "Not checked yet". Pure; any thread.
 */
[[nodiscard]] std::string lyricsInfoLine(const std::optional<StoredLyrics>& stored);

} // namespace vorrata
