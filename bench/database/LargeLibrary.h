#pragma once

#include "database/DesktopLibraryWriter.h"
#include "database/LibrarySchema.h"

#include "BenchFolder.h"

#include <functional>
#include <string>

namespace vorrata {

// The large library the read benchmarks measure: a big personal collection.
inline constexpr int kLargeSongs = 50000;
inline constexpr int kLargeAlbums = 2500;
inline constexpr int kLargeArtists = 800;
inline constexpr int kLargePlaylists = 200;
inline constexpr int kLargeSongsPerPlaylist = 100;

/** Adds the loudness columns to songs, as the loudness store does on first use. */
inline void addLoudnessColumns(WriteTransaction& tx) {
    for (const auto& column : LibrarySchema::kLoudnessColumns) {
        tx.exec(std::string("ALTER TABLE songs ADD COLUMN ") + column.name + " " + column.type);
    }
}

/**
 * A library file in a private folder, filled once in one write by `fill`; `then` may go on
 * with the same writer's own operations. Removed with the object.
 */
class LargeLibrary {
public:
    explicit LargeLibrary(const std::function<void(WriteTransaction&)>& fill,
                          const std::function<void(DesktopLibraryWriter&)>& then = {})
        : mPath(mFolder.libraryFile()) {
        DesktopLibraryWriter writer(mPath);
        writer.write(fill);
        if (then) {
            then(writer);
        }
    }

    [[nodiscard]] const std::string& path() const { return mPath; }

private:
    BenchFolder mFolder;
    std::string mPath;
};

} // namespace vorrata
