/*
 * Reads the Recently Added limit from the settings first, then refills the playlist in its own
 * write transaction.
 */
#include "database/DesktopLibraryWriter.h"

#include "database/CleanupSteps.h"

namespace vorrata {

void DesktopLibraryWriter::refreshRecentlyAdded() {
    const int64_t limit = recentlyAddedLimit();
    write([&](WriteTransaction& tx) { CleanupSteps::fillRecentlyAdded(tx, limit); });
}

} // namespace vorrata
