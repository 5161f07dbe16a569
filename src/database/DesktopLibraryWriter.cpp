#include "database/DesktopLibraryWriter.h"

#include "database/LibraryPaths.h"

namespace vorrata {

DesktopLibraryWriter::DesktopLibraryWriter()
    : DesktopLibraryWriter(LibraryPaths::databaseFile().string()) {}

namespace detail {

WriterOwner::WriterOwner(const std::string& path) : owner(path, 0) {
    // Opened at once: a writer that cannot open its file throws where it is made.
    (void)owner.database();
}

} // namespace detail

DesktopLibraryWriter::DesktopLibraryWriter(const std::string& path)
    : WriterOwner(path), ScanStore(owner.database()), RemovalStore(owner.database()),
      ArtStore(owner.database()), MetadataStore(owner.database()),
      UserLyricsStore(owner.database()), LyricsResultStore(owner.database()),
      EditLogStore(owner.database()), FavoriteStore(owner.database()),
      PlaylistStore(owner.database()), SyncStore(owner.database()), SettingsStore(owner.database()),
      LoudnessStore(owner.database()), TagQueueStore(owner.database()),
      DeviceStore(owner.database()) {}

} // namespace vorrata
