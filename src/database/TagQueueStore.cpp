/*
 * Runs each tag-queue step in a transaction of its own, and reads the file's stamp before the
 * write transaction begins, so file access does not prolong it.
 */
#include "database/TagQueueStore.h"

#include "base/FileTime.h"
#include "database/LibraryDatabase.h"
#include "database/TagQueueSteps.h"

namespace vorrata {

std::vector<PendingTagWrite> TagQueueStore::pendingTagWrites() {
    return mDb.read([](ReadTransaction& tx) { return TagQueueSteps::pendingTagWrites(tx); });
}

void TagQueueStore::markTagsWritten(const PendingTagWrite& entry) {
    const auto stamp = readFileStamp(entry.filePath);
    mDb.write([&](WriteTransaction& tx) { TagQueueSteps::markTagsWritten(tx, entry, stamp); });
}

} // namespace vorrata
