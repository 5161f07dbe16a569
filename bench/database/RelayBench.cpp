// What the sync coordinator's push costs: one pending relay page of 200 edits on a large
// library, each edit completed with song details and an album thumbnail, with the thumbnail
// cache cold (every image file changed since the last page) and warm.

#include "database/DesktopLibraryWriter.h"
#include "database/LibraryPaths.h"
#include "library/LibraryEditJson.h"

#include "BenchFolder.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace vorrata {
namespace {

constexpr int kSongs = 50000;
constexpr int kAlbums = 2500;
constexpr int kPageEdits = 200;
constexpr int kImageSide = 600;

// A plain colour-ramp picture in a format the image plugins always read.
std::string pictureBytes() {
    std::string bytes =
        "P6\n" + std::to_string(kImageSide) + " " + std::to_string(kImageSide) + "\n255\n";
    for (int y = 0; y < kImageSide; ++y) {
        for (int x = 0; x < kImageSide; ++x) {
            bytes += static_cast<char>(x % 256);
            bytes += static_cast<char>(y % 256);
            bytes += static_cast<char>((x + y) % 256);
        }
    }
    return bytes;
}

void fillLibrary(DesktopLibraryWriter& writer) {
    writer.write([](WriteTransaction& tx) {
        auto song = tx.prepare("INSERT INTO songs (id, title, artistName, albumName, albumId, "
                               "artistId, durationMs, filePath, lastModified) VALUES (?, ?, "
                               "'Artist', 'Album', ?, 'artist', 240000, ?, 1)");
        for (int i = 0; i < kSongs; ++i) {
            song.reset();
            song.bindAll("s" + std::to_string(i), "Song " + std::to_string(i),
                         "al" + std::to_string(i % kAlbums),
                         "/music/" + std::to_string(i) + ".flac");
            song.run();
        }
        // One pending favourite per album, as a burst of hearts from this computer would leave.
        auto edit = tx.prepare("INSERT INTO library_edits (id, deviceId, at, key, body, appliedAt, "
                               "relaySeq) VALUES (?, 'mac', ?, ?, ?, ?, NULL)");
        for (int i = 0; i < kPageEdits; ++i) {
            LibraryEdit favorite;
            favorite.id = "e" + std::to_string(i);
            favorite.deviceId = "mac";
            favorite.at = i;
            favorite.change.value = LibraryEdit::Favorite{"s" + std::to_string(i), true};
            edit.reset();
            edit.bindAll(favorite.id, favorite.at, favorite.key(), toJsonText(favorite), i);
            edit.run();
        }
    });
    const auto folder = LibraryPaths::artDirectory();
    std::filesystem::create_directories(folder);
    const auto picture = pictureBytes();
    for (int i = 0; i < kPageEdits; ++i) {
        std::ofstream(folder / ("al" + std::to_string(i) + ".ppm"), std::ios::binary) << picture;
    }
}

// New modification times give every image a new cache key, as an edited cover would.
void touchImages(int64_t seconds) {
    const auto folder = LibraryPaths::artDirectory();
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    for (int i = 0; i < kPageEdits; ++i) {
        const auto path = folder / ("al" + std::to_string(i) + ".ppm");
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
}

void pendingPage(benchmark::State& state, bool warm) {
    BenchFolder folder;
    const auto home = std::filesystem::path(folder.libraryFile()).parent_path();
    ::setenv("HOME", home.c_str(), 1);
    DesktopLibraryWriter writer(folder.libraryFile());
    fillLibrary(writer);
    int64_t stamp = 1'000'000;
    if (warm) {
        benchmark::DoNotOptimize(writer.pendingRelayPage(kPageEdits));
    }
    for (auto _ : state) {
        if (!warm) {
            state.PauseTiming();
            touchImages(++stamp);
            state.ResumeTiming();
        }
        auto page = writer.pendingRelayPage(kPageEdits);
        if (page.size() != kPageEdits || !page.back().track || !page.back().track->art) {
            state.SkipWithError("page without thumbnails");
            break;
        }
        benchmark::DoNotOptimize(page);
    }
}

void BM_PendingRelayPageColdThumbnails(benchmark::State& state) {
    pendingPage(state, false);
}
BENCHMARK(BM_PendingRelayPageColdThumbnails)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PendingRelayPageWarmThumbnails(benchmark::State& state) {
    pendingPage(state, true);
}
BENCHMARK(BM_PendingRelayPageWarmThumbnails)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vorrata
