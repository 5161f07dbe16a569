#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

/**
 * A song that still needs lyrics, as the lyrics pass sees it, and the snapshot a pass result
 * is checked against before it is stored. A plain value; any thread.
 */
struct LyricsCandidate {
    std::string songId;
    std::string filePath;
    std::string title;
    std::string artist;
    std::string album;
    int64_t durationMs = 0;
    /** The lyrics read from the file's tags; absent when NULL or empty. */
    std::optional<std::string> embedded;

    bool operator==(const LyricsCandidate&) const = default;
};

/** Where a page of candidates ended: the next page starts after it. */
struct LyricsCandidatePlace {
    /** The page ended among the songs a device syncs, which come before the others. */
    bool synced = false;
    std::string songId;

    bool operator==(const LyricsCandidatePlace&) const = default;
};

/** Candidates in the order they are due, and where they ended; absent when none was read. */
struct LyricsCandidatePage {
    std::vector<LyricsCandidate> candidates;
    std::optional<LyricsCandidatePlace> end;
};

} // namespace vorrata
