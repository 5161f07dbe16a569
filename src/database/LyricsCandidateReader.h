#pragma once

#include "database/LyricsCandidate.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

/**
 * The reads the lyrics pass makes: which songs still need lyrics, and each as a candidate.
 * `now` is in seconds since 1970; `lookupEnabled` widens "needs lyrics" from songs without a
 * row to rows worth another online look after 30 days. A library without song_lyrics reads as
 * if no song had a row. The library's LyricsReadStore implements it; every call blocks and
 * throws SqliteError and RowDecodeError unchanged, and the pass copes with a failure.
 */
class LyricsCandidateReader {
public:
    virtual ~LyricsCandidateReader() = default;

    /**
     * Up to `limit` songs that need lyrics, by id, from the start or `after` the place where an
     * earlier page ended; with `devicesFirst` the songs some device syncs come first, unless a
     * device takes the whole library.
     */
    [[nodiscard]] virtual LyricsCandidatePage
    lyricsCandidates(int64_t now, int64_t limit, bool devicesFirst, bool lookupEnabled,
                     const std::optional<LyricsCandidatePlace>& after) = 0;
    /** How many songs need lyrics. */
    [[nodiscard]] virtual int64_t lyricsCandidateCount(int64_t now, bool lookupEnabled) = 0;
    /** Whether the song exists and needs lyrics. */
    [[nodiscard]] virtual bool needsLyrics(const std::string& songId, int64_t now,
                                           bool lookupEnabled) = 0;
    /** The song as a candidate, whether or not it needs lyrics; absent for an unknown song. */
    [[nodiscard]] virtual std::optional<LyricsCandidate>
    lyricsCandidate(const std::string& songId) = 0;

protected:
    LyricsCandidateReader() = default;
    LyricsCandidateReader(const LyricsCandidateReader&) = default;
    LyricsCandidateReader& operator=(const LyricsCandidateReader&) = default;
};

} // namespace vorrata
