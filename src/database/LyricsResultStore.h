#pragma once

#include "database/LyricsCandidate.h"
#include "database/LyricsJobWrite.h"
#include "database/LyricsSource.h"
#include "lyrics_text/LyricsStatus.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

class LibraryDatabase;

/**
 * Results of the background lyrics pass. Each is one write transaction that first checks the
 * song still matches the candidate it was resolved from (title, artist, album, duration and
 * lyrics tag; a NULL name counts as changed) and that its row, if any, may be replaced. Throws
 * SqliteError unchanged; nothing is written then.
 */
class LyricsResultStore {
public:
    /** Works on `database`, which must outlive the store. */
    explicit LyricsResultStore(LibraryDatabase& database) : mDb(database) {}

    /**
     * Stores a pass result with the given status, texts, source and service id; the version is
     * made from the texts. `checkedAt` is in whole seconds since 1970.
     */
    LyricsJobWrite storeLyricsResult(const LyricsCandidate& candidate, LyricsStatus status,
                                     const std::optional<std::string>& synced,
                                     const std::optional<std::string>& plain, LyricsSource source,
                                     std::optional<int64_t> lrclibId, int64_t checkedAt);

    /** Stores that the service has nothing for the song ("notFound", from lrclib, no texts). */
    LyricsJobWrite markLyricsNotFound(const LyricsCandidate& candidate, int64_t checkedAt);

private:
    LibraryDatabase& mDb;
};

} // namespace vorrata
