#pragma once

#include "database/LyricsSource.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorrata {

class LibraryDatabase;
struct LRCLIBRecord;

/**
 * The user's own lyrics decisions from the track info dialog and the find-lyrics sheet. Each is
 * one transaction; rows written here carry source "user", which automatic lookups never
 * replace. `checkedAt` is in whole seconds since 1970. Throws SqliteError.
 */
class UserLyricsStore {
public:
    /** Works on `database`, which must outlive the store. */
    explicit UserLyricsStore(LibraryDatabase& database) : mDb(database) {}

    /** Stores the record the user picked (its payload, its id), whatever the song had. */
    void chooseLyrics(const std::string& songId, const LRCLIBRecord& record, int64_t checkedAt);

    /** Writes a row with `status` and `source`, without texts or record id. */
    void writeLyricsStatus(const std::string& songId, int64_t checkedAt, std::string_view status,
                           LyricsSource source);

    /** The user's word that the song has no lyrics: "none" from the user, never looked up again. */
    void removeLyrics(const std::string& songId, int64_t checkedAt);

    /**
     * Whether the stored lyrics may be written into the song's file: a file whose tags we
     * write, outside the managed media folder, lyrics found online or given by the user, and
     * a lyrics tag that does not hold that text already. One read.
     */
    [[nodiscard]] bool canSaveLyricsToFile(const std::string& songId);

    /**
     * Copies the stored lyrics (synced, else plain) into the song's lyrics column and flags
     * the song for a tag write; automatic rows then count as coming from the file. False, with
     * nothing written, when the file takes no tags or no text is stored. One write.
     */
    bool saveLyricsToFile(const std::string& songId);

private:
    LibraryDatabase& mDb;
};

} // namespace vorrata
