#pragma once

#include "database/LyricsCandidateReader.h"
#include "database/StoredLyrics.h"

#include <optional>
#include <string>

namespace vorrata {

class DesktopLibraryReader;

/**
 * The lyrics reads on the reader's connection: the stored lyrics of a song, and
 * (LyricsCandidateReader) the songs that still need lyrics. A library without song_lyrics reads
 * as if no song had a row. Every call is one read and throws SqliteError and RowDecodeError
 * unchanged.
 */
class LyricsReadStore : public LyricsCandidateReader {
public:
    /** Reads through `reader`, which must outlive the store. */
    explicit LyricsReadStore(DesktopLibraryReader& reader) : mReader(reader) {}

    /** The song's song_lyrics row; absent without one (or without the table). */
    [[nodiscard]] std::optional<StoredLyrics> storedLyrics(const std::string& songId);

    [[nodiscard]] std::vector<LyricsCandidate>
    lyricsCandidates(int64_t now, int64_t limit, bool devicesFirst, bool lookupEnabled) override;
    [[nodiscard]] int64_t lyricsCandidateCount(int64_t now, bool lookupEnabled) override;
    [[nodiscard]] bool needsLyrics(const std::string& songId, int64_t now,
                                   bool lookupEnabled) override;
    [[nodiscard]] std::optional<LyricsCandidate>
    lyricsCandidate(const std::string& songId) override;

private:
    DesktopLibraryReader& mReader;
};

} // namespace vorrata
