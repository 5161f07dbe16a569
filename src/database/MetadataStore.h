#pragma once

#include "database/MetadataEdit.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

class LibraryDatabase;

/**
 * Metadata edits from the info dialogs. Each rewrites the songs' rows as the user's
 * ('user_edit', so the folder scan keeps them), flags the files that take tags for the
 * tag-write queue, recomputes album and artist ids from the new names (merging or splitting
 * albums), drops albums and artists no song uses, keeps the lyrics store in step, and then
 * refreshes Recently Added in a second write. None records a LibraryEdit. Throws SqliteError;
 * a failed edit changes nothing, a failed refresh leaves the edit.
 */
class MetadataStore {
public:
    /** Works on `database`, which must outlive the store. */
    explicit MetadataStore(LibraryDatabase& database) : mDb(database) {}

    /** The track info dialog's edit of one song; a song without a row or file is left alone. */
    void applyMetadataEdit(const std::string& songId, const MetadataEdit& edit);

    /** The album info dialog's edit of every song of the album with id `albumId`. */
    void applyAlbumMetadataEdit(const std::string& albumId, const AlbumMetadataEdit& edit);

    /** The bulk dialog's edit of the listed songs; unknown ids are skipped. */
    void applyBulkChanges(const std::vector<std::string>& songIds,
                          const BulkMetadataChanges& changes);

private:
    LibraryDatabase& mDb;
};

} // namespace vorrata
