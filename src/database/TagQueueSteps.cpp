// The database side of the tag-write queue. Edits store their values in the songs row first
// and flag it; the queue copies the row into the file and then comes back here. The write of
// a file takes long enough for the user to edit the same song again, so a write is recorded
// against the values it carried, never against whatever the row holds by then.

#include "database/TagQueueSteps.h"

#include "lib/sqlite/Transaction.h"
#include "library/TagWriteTargets.h"

namespace vorrata::TagQueueSteps {
namespace {

// True while the row still holds what was written. IS makes two NULLs equal.
constexpr const char* kUnchangedSinceRead =
    "title IS ? AND artistName IS ? AND albumName IS ? AND albumArtist IS ? AND composer IS ?"
    " AND genre IS ? AND year IS ? AND trackNumber IS ? AND discNumber IS ? AND lyrics IS ?"
    " AND albumArtPath IS ?";

template <class... Extra>
void runGuarded(WriteTransaction& tx, const std::string& sql, const TagColumns& c,
                const Extra&... extra) {
    tx.prepare(sql)
        .bindAll(c.title, c.artistName, c.albumName, c.albumArtist, c.composer, c.genre, c.year,
                 c.trackNumber, c.discNumber, c.lyrics, c.albumArtPath, extra...)
        .run();
}

} // namespace

bool takesTagWrite(const std::string& filePath) {
    return TagWriteTargets::hasWritableFormat(filePath) && !ManagedMusicLibrary::contains(filePath);
}

std::vector<PendingTagWrite> pendingTagWrites(Transaction& tx) {
    auto statement = tx.prepare(
        "SELECT id, filePath, title, artistName, albumName, albumArtist, composer, genre, "
        "year, trackNumber, discNumber, lyrics, albumArtPath FROM songs WHERE "
        "pendingTagWrite = 1");
    std::vector<PendingTagWrite> entries;
    while (statement.step()) {
        auto row = statement.row();
        auto id = row.optional<std::string>("id");
        auto filePath = row.optional<std::string>("filePath");
        if (!id || !filePath) {
            continue;
        }
        TagColumns columns{row.optional<std::string>("title"),
                           row.optional<std::string>("artistName"),
                           row.optional<std::string>("albumName"),
                           row.optional<std::string>("albumArtist"),
                           row.optional<std::string>("composer"),
                           row.optional<std::string>("genre"),
                           row.optional<int64_t>("year"),
                           row.optional<int64_t>("trackNumber"),
                           row.optional<int64_t>("discNumber"),
                           row.optional<std::string>("lyrics"),
                           row.optional<std::string>("albumArtPath")};
        entries.push_back({std::move(*id), std::move(*filePath), std::move(columns)});
    }
    return entries;
}

void markTagsWritten(WriteTransaction& tx, const PendingTagWrite& entry,
                     const std::optional<FileStamp>& stamp) {
    if (!stamp) {
        runGuarded(tx,
                   std::string("UPDATE songs SET pendingTagWrite = 0 WHERE ") +
                       kUnchangedSinceRead + " AND id = ?",
                   entry.columns, entry.id);
        return;
    }
    // The file's new size and time are facts whatever the row holds now, so they are
    // stored even when the flag must stay; a loudness measurement that was current for
    // the old file stays current, since a tag rewrite leaves the audio as it was.
    runGuarded(tx,
               std::string("UPDATE songs SET pendingTagWrite = CASE WHEN ") + kUnchangedSinceRead +
                   " THEN 0 ELSE pendingTagWrite END,"
                   " loudnessSize = CASE WHEN loudnessSize IS fileSize AND loudnessMtime = "
                   "lastModified THEN ? ELSE loudnessSize END,"
                   " loudnessMtime = CASE WHEN loudnessSize IS fileSize AND loudnessMtime = "
                   "lastModified THEN ? ELSE loudnessMtime END,"
                   " fileSize = ?, lastModified = ? WHERE id = ?",
               entry.columns, stamp->sizeBytes, stamp->modifiedMs, stamp->sizeBytes,
               stamp->modifiedMs, entry.id);
}

} // namespace vorrata::TagQueueSteps
