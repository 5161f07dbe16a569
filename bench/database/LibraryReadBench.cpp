// What a reload of the library model costs on a large library: the lists read one by one in
// order from a fresh reader, and all of them as one read; then the album and playlist pages.

#include "database/DesktopLibraryReader.h"

#include "LargeLibrary.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>

namespace vorrata {
namespace {

std::string albumKey(int i) {
    return largeAlbumKey(i);
}

// The static is filled on the first call, which the benchmarks make before their timed loops, so
// the 50000-song fill stays out of the results. Later calls return the same file.
const LargeLibrary& library() {
    static LargeLibrary instance(fillLargeLibrary);
    return instance;
}

void reportPeakMemory(benchmark::State& state) {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in KiB, so dividing by 1024 gives MiB. It is the peak of the whole
    // process and never falls, so it also holds the library fill and whatever benchmarks ran
    // earlier.
    state.counters["peakRssMiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_LibraryReload(benchmark::State& state) {
    const auto& path = library().path();
    for (auto _ : state) {
        // Made anew in each pass, so opening the file is part of the measured cost.
        DesktopLibraryReader reader(DesktopLibraryReader::unowned, path);
        auto playlists = reader.playlists();
        auto albums = reader.albums();
        auto artists = reader.artists();
        auto songs = reader.songs();
        auto archived = reader.archivedPlaylists();
        auto recentAlbums = reader.recentAlbums(20);
        auto recentArtists = reader.recentArtists(20);
        // The limit is the playlist count, raised to at least 1 so that an empty list still asks
        // for one row.
        auto recentPlaylists =
            reader.recentPlaylists(std::max<int64_t>(1, static_cast<int64_t>(playlists.size())));
        benchmark::DoNotOptimize(songs.data());
        state.counters["songs"] = static_cast<double>(songs.size());
        state.counters["albums"] = static_cast<double>(albums.size());
        state.counters["playlists"] = static_cast<double>(playlists.size() + archived.size());
    }
    reportPeakMemory(state);
}
BENCHMARK(BM_LibraryReload)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same lists as one read, as the library model takes them.
void BM_ReloadOneRead(benchmark::State& state) {
    const auto& path = library().path();
    for (auto _ : state) {
        DesktopLibraryReader reader(DesktopLibraryReader::unowned, path);
        auto lists = reader.reload();
        benchmark::DoNotOptimize(lists.songs.data());
    }
    reportPeakMemory(state);
}
BENCHMARK(BM_ReloadOneRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AlbumSongs(benchmark::State& state) {
    DesktopLibraryReader reader(DesktopLibraryReader::unowned, library().path());
    int i = 0;
    for (auto _ : state) {
        // Walks the albums in turn and starts over after 2500. Song i was put in album i % 2500,
        // so each album has 50000 / 2500 = 20 songs: album0 holds song0, song2500 and so on up to
        // song47500.
        auto songs = reader.albumSongs(albumKey(i++ % kLargeAlbums));
        benchmark::DoNotOptimize(songs.data());
    }
}
BENCHMARK(BM_AlbumSongs)->Unit(benchmark::kMillisecond);

void BM_PlaylistSongs(benchmark::State& state) {
    DesktopLibraryReader reader(DesktopLibraryReader::unowned, library().path());
    int i = 0;
    for (auto _ : state) {
        // The id must be spelled as fillLargeLibrary spells it.
        auto songs = reader.playlistSongs("playlist" + std::to_string(i++ % kLargePlaylists));
        benchmark::DoNotOptimize(songs.data());
    }
}
BENCHMARK(BM_PlaylistSongs)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vorrata
