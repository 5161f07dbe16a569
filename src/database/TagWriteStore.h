#pragma once

#include "database/PendingTagWrite.h"

#include <vector>

namespace vorrata {

/**
 * The library as the tag-write queue sees it: the songs flagged for a tag write, and the
 * record of a finished one. The library's TagQueueStore is the one implementation; the queue,
 * which lives with the media, knows only this.
 */
class TagWriteStore {
public:
    virtual ~TagWriteStore() = default;

    /**
     * The songs flagged with pendingTagWrite = 1, in the order the database returns them.
     * Rows without an id or a file path cannot be written and are left out. One read.
     * Throws SqliteError, RowDecodeError for a column of the wrong kind.
     */
    [[nodiscard]] virtual std::vector<PendingTagWrite> pendingTagWrites() = 0;

    /**
     * Records that the file of `entry` now carries `entry.columns`: stores the file's new
     * size and modification time (moving loudness stamps that were current along with them)
     * and clears the flag, but only while the row's tag columns and art path still equal
     * `entry.columns`; a row edited during the write stays flagged, so the edit reaches the
     * file on the next run. When the file cannot be examined only the flag is handled. One
     * write transaction. Throws SqliteError; the row is then unchanged.
     */
    virtual void markTagsWritten(const PendingTagWrite& entry) = 0;
};

} // namespace vorrata
