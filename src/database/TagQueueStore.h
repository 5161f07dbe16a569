#pragma once

#include "database/TagWriteStore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

class LibraryDatabase;

/**
 * The tag-write queue's database side. The queue itself, which calls the tag writer, lives
 * with the media and knows only TagWriteStore.
 */
class TagQueueStore : public TagWriteStore {
public:
    /** Works on `database`, which must outlive the store. */
    explicit TagQueueStore(LibraryDatabase& database) : mDb(database) {}

    /** See TagWriteStore::pendingTagWrites. */
    [[nodiscard]] std::vector<PendingTagWrite> pendingTagWrites() override;

    /** See TagWriteStore::markTagsWritten. */
    void markTagsWritten(const PendingTagWrite& entry) override;

private:
    LibraryDatabase& mDb;
};

} // namespace vorrata
