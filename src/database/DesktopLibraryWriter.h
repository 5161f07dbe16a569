#pragma once

#include "database/ArtStore.h"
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

namespace vorrata {

/**
 * One connection of its own with every store on it: for tools, tests and benchmarks that set up
 * or inspect a whole library. The program's parts are each handed only the store they use.
 */
class DesktopLibraryWriter : public LibraryDatabase,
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
};

} // namespace vorrata
