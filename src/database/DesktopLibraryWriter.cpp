#include "database/DesktopLibraryWriter.h"

#include "database/LibraryPaths.h"

namespace vorrata {

DesktopLibraryWriter::DesktopLibraryWriter()
    : DesktopLibraryWriter(LibraryPaths::databaseFile().string()) {}

DesktopLibraryWriter::DesktopLibraryWriter(const std::string& path)
    : LibraryDatabase(path), ScanStore(static_cast<LibraryDatabase&>(*this)),
      RemovalStore(static_cast<LibraryDatabase&>(*this)),
      ArtStore(static_cast<LibraryDatabase&>(*this)),
      MetadataStore(static_cast<LibraryDatabase&>(*this)),
      UserLyricsStore(static_cast<LibraryDatabase&>(*this)),
      LyricsResultStore(static_cast<LibraryDatabase&>(*this)),
      EditLogStore(static_cast<LibraryDatabase&>(*this)),
      FavoriteStore(static_cast<LibraryDatabase&>(*this)),
      PlaylistStore(static_cast<LibraryDatabase&>(*this)),
      SyncStore(static_cast<LibraryDatabase&>(*this)),
      SettingsStore(static_cast<LibraryDatabase&>(*this)),
      LoudnessStore(static_cast<LibraryDatabase&>(*this)),
      TagQueueStore(static_cast<LibraryDatabase&>(*this)),
      DeviceStore(static_cast<LibraryDatabase&>(*this)) {}

} // namespace vorrata
