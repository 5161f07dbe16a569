/*
 * Lists the queued tag writes and marks one as done; the file's stamp is read before the write
 * transaction begins, so that disk access does not lengthen it.
 */
#include "database/DesktopLibraryWriter.h"

#include "base/FileTime.h"
#include "database/TagQueueSteps.h"

namespace vorrata {

std::vector<PendingTagWrite> DesktopLibraryWriter::pendingTagWrites() {
    return read([](ReadTransaction& tx) { return TagQueueSteps::pendingTagWrites(tx); });
}

void DesktopLibraryWriter::markTagsWritten(const PendingTagWrite& entry) {
    const auto stamp = readFileStamp(entry.filePath);
    write([&](WriteTransaction& tx) { TagQueueSteps::markTagsWritten(tx, entry, stamp); });
}

} // namespace vorrata
