// The bulk track info dialog on a thousand songs: one write that rewrites the rows,
// recomputes album and artist ids, drops orphans and the songs' automatic lyrics, then the
// Recently Added refresh.

#include "database/DesktopLibraryWriter.h"

#include "BenchFolder.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace vorrata {
namespace {

constexpr int kSongs = 50000;
constexpr int kEdited = 1000;

void BM_BulkMetadataEditOfAThousandSongs(benchmark::State& state) {
    // Declared before the writer, so the writer is destroyed first and the folder goes only after
    // it.
    BenchFolder folder;
    DesktopLibraryWriter writer(folder.libraryFile());
    writer.write([](WriteTransaction& tx) {
        auto song = tx.prepare("INSERT INTO songs (id, title, artistName, albumName, albumId, "
                               "artistId, durationMs, filePath, lastModified, dateAdded) VALUES "
                               "(?, ?, ?, ?, ?, ?, 240000, ?, 1, ?)");
        for (int i = 0; i < kSongs; ++i) {
            // Twelve songs to an album and sixty to an artist, so five albums to an artist: song
            // 125 is in al10 by ar2.
            const auto album = std::to_string(i / 12);
            song.reset();
            song.bindAll("s" + std::to_string(i), "Song " + std::to_string(i),
                         "Artist " + std::to_string(i / 60), "Album " + album, "al" + album,
                         "ar" + std::to_string(i / 60), "/music/" + std::to_string(i) + ".flac",
                         int64_t{i});
            song.run();
        }
    });
    std::vector<std::string> ids;
    for (int i = 0; i < kEdited; ++i) {
        // Every fiftieth song, s0 to s49950. An album has at most twelve, so the thousand songs
        // start in a thousand different albums.
        ids.push_back("s" + std::to_string(i * (kSongs / kEdited)));
    }
    int round = 0;
    for (auto _ : state) {
        using Change = FieldChange<std::string>;
        BulkMetadataChanges changes;
        // The names alternate between 0 and 1, so each pass moves the songs to an album other than
        // the one the last pass left them in. round grows only in the album line, so both names
        // carry the same number.
        changes.albumArtist = Change::set("Compilers " + std::to_string(round % 2));
        changes.genre = Change::set("Jazz");
        changes.album = Change::set("Best of " + std::to_string(round++ % 2));
        writer.applyBulkChanges(ids, changes);
    }
}
BENCHMARK(BM_BulkMetadataEditOfAThousandSongs)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vorrata
