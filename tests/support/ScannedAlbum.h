#pragma once

// Header only: the test that includes it links the database and media libraries.

#include "database/DesktopLibraryWriter.h"
#include "database/LibraryPaths.h"
#include "media/AVAudioMetadataReader.h"
#include "media/LibraryScanner.h"
#include "support/AudioFixture.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vorrata::test {

/**
 * One FLAC file per title in `folder`, a tone of its own each at `amplitude`, all of the album
 * "Harbour" by "Ann" in title order; then scanned into the library of HOME as the user's scan
 * adds songs.
 */
inline void scanAlbum(const std::filesystem::path& folder, const std::vector<std::string>& titles,
                      double seconds, double amplitude = 0.2) {
    std::filesystem::create_directories(folder);
    for (size_t i = 0; i < titles.size(); ++i) {
        makeAudioFile(folder, "song" + std::to_string(i),
                      AudioSpec()
                          .format("flac")
                          .seconds(seconds)
                          .tone(440.0 + 110.0 * static_cast<double>(i), amplitude)
                          .tag("title", titles[i])
                          .tag("artist", "Ann")
                          .tag("album", "Harbour")
                          .tag("track", std::to_string(i + 1)));
    }
    DesktopLibraryWriter writer;
    AVAudioMetadataReader tags;
    writer.applyScan(
        LibraryScanner(tags, LibraryPaths::artDirectory()).scan({folder}, writer.scanRecord()));
}

} // namespace vorrata::test
