#pragma once

#include "database/ArtStore.h"
#include "database/MetadataStore.h"
#include "database/RemovalStore.h"
#include "database/TagQueueStore.h"
#include "database/UserLyricsStore.h"
#include "ui/library/MetadataRunner.h"

namespace vorrata {

class LibraryDatabase;

/** The stores a change of the metadata runner writes through, all over one library. */
struct RunnerStores {
    explicit RunnerStores(LibraryDatabase& database)
        : metadata(database), art(database), lyrics(database), tags(database),
          removals(database) {}

    [[nodiscard]] MetadataRunner::MetadataStores metadataStores() noexcept {
        return {metadata, art, lyrics};
    }

    MetadataStore metadata;
    ArtStore art;
    UserLyricsStore lyrics;
    TagQueueStore tags;
    RemovalStore removals;
};

} // namespace vorrata
