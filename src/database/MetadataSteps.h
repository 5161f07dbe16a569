#pragma once

#include "database/MetadataEdit.h"

#include <string>
#include <vector>

namespace vorrata {

class WriteTransaction;

/**
 * Metadata edits from the info dialogs, inside the caller's write. Each rewrites the songs'
 * rows as the user's ('user_edit', so the folder scan keeps them), flags the files that take
 * tags for the tag-write queue, recomputes album and artist ids from the new names (merging
 * or splitting albums), drops albums and artists no song uses and keeps the lyrics store in
 * step. None records a LibraryEdit. Each throws SqliteError unchanged.
 */
namespace MetadataSteps {

/** The track info dialog's edit of one song; a song without a row or file is left alone. */
void applySongEdit(WriteTransaction& tx, const std::string& songId, const MetadataEdit& edit);

/** The album info dialog's edit of every song of the album with id `albumId`. */
void applyAlbumEdit(WriteTransaction& tx, const std::string& albumId,
                    const AlbumMetadataEdit& edit);

/** The bulk dialog's edit of the listed songs; unknown ids are skipped. */
void applyBulkEdit(WriteTransaction& tx, const std::vector<std::string>& songIds,
                   const BulkMetadataChanges& changes);

} // namespace MetadataSteps
} // namespace vorrata
