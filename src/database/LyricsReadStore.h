#pragma once

#include "database/DeviceKeys.h"
#include "database/LyricsCandidateReader.h"
#include "database/StoredLyrics.h"

#include <optional>
#include <string>
#include <string_view>

namespace vorrata {

class DesktopLibraryReader;

/** What a presented key stands for, and a song's stored lyrics, read together. */
struct KeyedLyrics {
    /** As DeviceKeyReader::keyInfo gives it: absent for an unknown key. */
    std::optional<DeviceKeyInfo> key;
    /** The song's song_lyrics row; absent without one, and always for an unknown key. */
    std::optional<StoredLyrics> lyrics;
};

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

    /**
     * What `key` stands for (as DeviceReadStore::keyInfo reads it) and the song's stored
     * lyrics, in one statement, so a keyed lyrics request reads once. Absent, having read
     * nothing, when the file lacks the key tables or song_lyrics: the two are then read
     * apart. Also throws OpensslError.
     */
    [[nodiscard]] std::optional<KeyedLyrics> keyedLyrics(std::string_view key,
                                                         const std::string& songId);

    [[nodiscard]] LyricsCandidatePage
    lyricsCandidates(int64_t now, int64_t limit, bool devicesFirst, bool lookupEnabled,
                     const std::optional<LyricsCandidatePlace>& after) override;
    [[nodiscard]] int64_t lyricsCandidateCount(int64_t now, bool lookupEnabled) override;
    [[nodiscard]] bool needsLyrics(const std::string& songId, int64_t now,
                                   bool lookupEnabled) override;
    [[nodiscard]] std::optional<LyricsCandidate>
    lyricsCandidate(const std::string& songId) override;

private:
    DesktopLibraryReader& mReader;
};

} // namespace vorrata
