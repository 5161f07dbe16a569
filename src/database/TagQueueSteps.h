#pragma once

#include "base/FileTime.h"
#include "database/PendingTagWrite.h"

#include <optional>
#include <string>
#include <vector>

namespace vorrata {

class Transaction;
class WriteTransaction;

/**
 * The tag-write queue's database steps: the songs flagged for a tag write and the record of a
 * finished write, inside the caller's transaction. Each throws SqliteError unchanged.
 */
namespace TagQueueSteps {

/**
 * Whether a song's file takes tag writes: an mp3, m4a or flac file outside the music folders
 * another application manages. Never throws but bad_alloc.
 */
[[nodiscard]] bool takesTagWrite(const std::string& filePath);

/**
 * The songs flagged with pendingTagWrite = 1, in the order the database returns them. Rows
 * without an id or a file path cannot be written and are left out. Also throws RowDecodeError
 * for a column of the wrong kind.
 */
[[nodiscard]] std::vector<PendingTagWrite> pendingTagWrites(Transaction& tx);

/**
 * Records that the file of `entry` now carries `entry.columns`, with `stamp` the file's size
 * and modification time after the write (absent when it could not be examined: then only the
 * flag is handled). See TagQueueStore::markTagsWritten.
 */
void markTagsWritten(WriteTransaction& tx, const PendingTagWrite& entry,
                     const std::optional<FileStamp>& stamp);

} // namespace TagQueueSteps
} // namespace vorrata
