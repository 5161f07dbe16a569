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
    return "album" + std::to_string(i);
}
std::string artistKey(int i) {
    return "artist" + std::to_string(i);
}
std::string songKey(int i) {
    return "song" + std::to_string(i);
}

void fillLibrary(WriteTransaction& tx) {
    std::mt19937 random(20261216);
    tx.exec("ALTER TABLE playlists ADD COLUMN archivedAt INTEGER;"
            "ALTER TABLE playlists ADD COLUMN description TEXT;"
            "ALTER TABLE playlists ADD COLUMN tags TEXT;"
            "ALTER TABLE playlists ADD COLUMN coverTitleStyle TEXT");
    addLoudnessColumns(tx);
    auto artist = tx.prepare("INSERT INTO artists (id, name, albumCount, trackCount, artUri,"
                             " lastPlayed) VALUES (?, ?, 0, 0, ?, ?)");
    for (int i = 0; i < kLargeArtists; ++i) {
        artist.reset();
        artist.bindAll(artistKey(i), "Artist " + std::to_string(i),
                       "/home/u/.vorrata/artist-images/" + artistKey(i) + ".jpg",
                       i % 3 == 0 ? std::optional<int64_t>(1700000000000 + i) : std::nullopt);
        artist.run();
    }
    auto album = tx.prepare("INSERT INTO albums (id, name, artistName, artPath, trackCount, year,"
                            " lastPlayed) VALUES (?, ?, ?, ?, 0, ?, ?)");
    for (int i = 0; i < kLargeAlbums; ++i) {
        album.reset();
        album.bindAll(albumKey(i), "Album " + std::to_string(i),
                      "Artist " + std::to_string(i % kLargeArtists),
                      "/home/u/.vorrata/art/" + albumKey(i) + ".jpg", 1960 + i % 60,
                      i % 4 == 0 ? std::optional<int64_t>(1700000000000 + i) : std::nullopt);
        album.run();
    }
    auto song = tx.prepare(
        "INSERT INTO songs (id, title, artistName, albumName, albumId, artistId, albumArtist,"
        " trackNumber, discNumber, durationMs, filePath, albumArtPath, dateAdded, lastModified,"
        " isFavorite, mimeType, bitrate, genre, year, fileSize, loudnessLufs, truePeakDb,"
        " loudnessVersion, loudnessSize, loudnessMtime)"
        " VALUES (?, ?, ?, ?, ?, ?, NULL, ?, 1, ?, ?, ?, ?, ?, ?, 'audio/mpeg', NULL, 'Rock', ?, ?,"
        " ?, ?, 1, ?, ?)");
    for (int i = 0; i < kLargeSongs; ++i) {
        int a = i % kLargeAlbums;
        int r = a % kLargeArtists;
        int64_t size = 3000000 + random() % 7000000;
        int64_t modified = 1600000000 + i;
        // One song in fifty was changed after it was measured.
        int64_t measuredAt = i % 50 == 0 ? modified - 1 : modified;
        song.reset();
        song.bindAll(songKey(i), "Title " + std::to_string(random() % 100000),
                     "Artist " + std::to_string(r), "Album " + std::to_string(a), albumKey(a),
                     artistKey(r), i / kLargeAlbums + 1, 120000 + random() % 300000,
                     "/home/u/Music/" + artistKey(r) + "/" + albumKey(a) + "/" + songKey(i) +
                         ".mp3",
                     "/home/u/.vorrata/art/" + albumKey(a) + ".jpg", 1700000000000 + i, modified,
                     i % 17 == 0 ? 1 : 0, 1960 + a % 60, size, -6.0 - (random() % 1800) / 100.0,
                     -(random() % 300) / 100.0, size, measuredAt);
        song.run();
    }
    auto playlist = tx.prepare("INSERT INTO playlists (id, name, isAuto, archivedAt, tags,"
                               " lastPlayed) VALUES (?, ?, 0, ?, ?, ?)");
    auto member = tx.prepare(
        "INSERT OR IGNORE INTO playlist_songs (playlistId, songId, position) VALUES (?, ?, ?)");
    for (int p = 0; p < kLargePlaylists; ++p) {
        std::string id = "playlist" + std::to_string(p);
        playlist.reset();
        playlist.bindAll(id, "Playlist " + std::to_string(p),
                         p % 20 == 0 ? std::optional<int64_t>(1700000000000 + p) : std::nullopt,
                         R"(["rock","road"])",
                         p % 2 == 0 ? std::optional<int64_t>(1700000000000 + p) : std::nullopt);
        playlist.run();
        for (int k = 0; k < kLargeSongsPerPlaylist; ++k) {
            member.reset();
            member.bindAll(id, songKey(static_cast<int>(random() % kLargeSongs)), k);
            member.run();
        }
    }
}

const LargeLibrary& library() {
    static LargeLibrary instance(fillLibrary);
    return instance;
}

void reportPeakMemory(benchmark::State& state) {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peakRssMiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_LibraryReload(benchmark::State& state) {
    const auto& path = library().path();
    for (auto _ : state) {
        DesktopLibraryReader reader(path);
        auto playlists = reader.playlists();
        auto albums = reader.albums();
        auto artists = reader.artists();
        auto songs = reader.songs();
        auto archived = reader.archivedPlaylists();
        auto recentAlbums = reader.recentAlbums(20);
        auto recentArtists = reader.recentArtists(20);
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
        DesktopLibraryReader reader(path);
        auto lists = reader.reload();
        benchmark::DoNotOptimize(lists.songs.data());
    }
    reportPeakMemory(state);
}
BENCHMARK(BM_ReloadOneRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AlbumSongs(benchmark::State& state) {
    DesktopLibraryReader reader(library().path());
    int i = 0;
    for (auto _ : state) {
        auto songs = reader.albumSongs(albumKey(i++ % kLargeAlbums));
        benchmark::DoNotOptimize(songs.data());
    }
}
BENCHMARK(BM_AlbumSongs)->Unit(benchmark::kMillisecond);

void BM_PlaylistSongs(benchmark::State& state) {
    DesktopLibraryReader reader(library().path());
    int i = 0;
    for (auto _ : state) {
        auto songs = reader.playlistSongs("playlist" + std::to_string(i++ % kLargePlaylists));
        benchmark::DoNotOptimize(songs.data());
    }
}
BENCHMARK(BM_PlaylistSongs)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vorrata
