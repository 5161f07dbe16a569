#pragma once

#include "database/ArtStore.h"
#include "database/DatabaseOwner.h"
#include "database/DeviceStore.h"
#include "database/EditLogStore.h"
#include "database/FavoriteStore.h"
#include "database/LibraryDatabase.h"
#include "database/LoudnessStore.h"
#include "database/LyricsResultStore.h"
#include "database/MetadataStore.h"
#include "database/PlaylistStore.h"
#include "database/RemovalStore.h"
#include "database/ScanStore.h"
#include "database/SettingsStore.h"
#include "database/SyncStore.h"
#include "database/TagQueueStore.h"
#include "database/UserLyricsStore.h"

#include <string>
#include <utility>

namespace vorrata {

namespace detail {
// Made ahead of the stores, which are made on its database.
struct WriterOwner {
    explicit WriterOwner(const std::string& path);
    DatabaseOwner owner;
};
} // namespace detail

/**
 * An owner of its own on a file (one connection, no readers) with every store on it: for tools,
 * tests and benchmarks that set up or inspect a whole library. Opens the file when made, and
 * stands for its database wherever one is asked for. The program's parts are each handed only
 * the store they use.
 */
class DesktopLibraryWriter : private detail::WriterOwner,
                             public ScanStore,
                             public RemovalStore,
                             public ArtStore,
                             public MetadataStore,
                             public UserLyricsStore,
                             public LyricsResultStore,
                             public EditLogStore,
                             public FavoriteStore,
                             public PlaylistStore,
                             public SyncStore,
                             public SettingsStore,
                             public LoudnessStore,
                             public TagQueueStore,
                             public DeviceStore {
public:
    DesktopLibraryWriter();
    explicit DesktopLibraryWriter(const std::string& path);

    [[nodiscard]] LibraryDatabase& database() { return owner.database(); }
    // NOLINTNEXTLINE(google-explicit-constructor): the writer is used as its database.
    operator LibraryDatabase&() { return database(); }

    template <class Work> auto write(Work&& work) {
        return database().write(std::forward<Work>(work));
    }
    template <class Work> auto read(Work&& work) {
        return database().read(std::forward<Work>(work));
    }
    template <class Work> auto withConnection(Work&& work) {
        return database().withConnection(std::forward<Work>(work));
    }
    int migrate() { return database().migrate(); }
};

} // namespace vorrata
