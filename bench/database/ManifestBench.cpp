// What a paired phone costs the server: the four manifest lists of a large library, the key
// check that runs before every keyed request, and the reads of a keyed lyrics request.

#include "database/DesktopLibraryReader.h"
#include "database/DeviceKeys.h"
#include "database/DeviceReadStore.h"
#include "database/LyricsReadStore.h"
#include "database/ManifestReadStore.h"

#include "LargeLibrary.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace vorrata {
namespace {

constexpr int kDevices = 20;

// Lyrics for most songs and loudness for all: the widest rows.
void fillLibrary(WriteTransaction& tx) {
    // The counts in the artist and album rows are written as constants, not computed from the
    // songs. An album's 20 is exact, 50000 / 2500; an artist's 3 and 60 are near the real 2500 /
    // 800 = 3.1 albums and 50000 / 800 = 62.5 songs.
    auto artist = tx.prepare("INSERT INTO artists (id, name, albumCount, trackCount, artUri) "
                             "VALUES (?, ?, 3, 60, ?)");
    for (int i = 0; i < kLargeArtists; ++i) {
        artist.reset();
        artist.bindAll("r" + std::to_string(i), "Artist " + std::to_string(i),
                       "/images/r" + std::to_string(i) + ".jpg");
        artist.run();
    }
    auto album = tx.prepare("INSERT INTO albums (id, name, artistName, trackCount, genre, year) "
                            "VALUES (?, ?, ?, 20, 'Jazz', 1970)");
    for (int i = 0; i < kLargeAlbums; ++i) {
        album.reset();
        album.bindAll("a" + std::to_string(i), "Album " + std::to_string(i),
                      "Artist " + std::to_string(i % kLargeArtists));
        album.run();
    }
    auto song = tx.prepare(
        "INSERT INTO songs (id, title, artistName, albumName, albumId, artistId, trackNumber, "
        "discNumber, durationMs, filePath, lastModified, isFavorite, favoritedAt, mimeType, "
        "bitrate, year, sampleRate, genre, fileSize, loudnessLufs, truePeakDb, loudnessVersion, "
        "loudnessSize, loudnessMtime) VALUES (?, ?, 'Artist', 'Album', ?, ?, ?, 1, 240000, ?, ?, "
        "?, ?, 'audio/flac', 1000, 1970, 44100, 'Jazz', ?, -12.5, -0.8, 1, ?, ?)");
    auto lyrics = tx.prepare("INSERT INTO song_lyrics (songId, status, source, checkedAt, version) "
                             "VALUES (?, ?, 'lrclib', 1, '2')");
    for (int i = 0; i < kLargeSongs; ++i) {
        const std::string id = "s" + std::to_string(i);
        const int64_t size = 20000000 + i;
        // Serves as the file's change time and, for most songs, as the loudness time too. One song
        // in fifty gets a loudness time one lower: s50 has 1600000050 and 1600000049, so its
        // measurement is older than the file.
        const int64_t modified = 1600000000 + i;
        song.reset();
        // Album and artist both follow from the song number, each with its own modulus, so one
        // album holds songs of different artists: s0 and s2500 are both in a0, but belong to r0
        // and r100.
        song.bindAll(id, "Title " + std::to_string(i), "a" + std::to_string(i % kLargeAlbums),
                     "r" + std::to_string(i % kLargeArtists), i % 20 + 1,
                     "/music/" + std::to_string(i % kLargeAlbums) + "/" + id + ".flac", modified,
                     i % 13 == 0 ? 1 : 0, i % 13 == 0 ? std::optional<int64_t>(i) : std::nullopt,
                     size, size, i % 50 == 0 ? modified - 1 : modified);
        song.run();
        // Three songs in four get a lyrics row, with the status set by the remainder: s1 found, s2
        // instrumental, s3 notFound.
        if (i % 4 != 0) {
            lyrics.reset();
            lyrics.bindAll(id, i % 4 == 1 ? "found" : i % 4 == 2 ? "instrumental" : "notFound");
            lyrics.run();
        }
    }
    auto playlist = tx.prepare("INSERT INTO playlists (id, name, isAuto, coverShadow, "
                               "coverTitleStyle) VALUES (?, ?, 0, 1, '{\"align\":\"left\"}')");
    auto member =
        tx.prepare("INSERT INTO playlist_songs (playlistId, songId, position) VALUES (?, ?, ?)");
    for (int p = 0; p < kLargePlaylists; ++p) {
        const std::string id = "p" + std::to_string(p);
        playlist.reset();
        playlist.bindAll(id, "Playlist " + std::to_string(p));
        playlist.run();
        for (int k = 0; k < kLargeSongsPerPlaylist; ++k) {
            member.reset();
            // This insert has no OR IGNORE to pass over a song repeated in a playlist, and none
            // is: 104729 shares no factor with 50000, so k * 104729 leaves a different remainder
            // for each k below 50000, and p * 7919 only shifts the start. Playlist 1 at k = 1
            // gives 112648 % 50000, so s12648. The largest sum is about 12 million, well inside an
            // int.
            member.bindAll(id, "s" + std::to_string((p * 7919 + k * 104729) % kLargeSongs), k);
            member.run();
        }
    }
}

class Library {
public:
    // LargeLibrary calls the lambda inside its own constructor, after the write by fillLibrary and
    // with the same writer, so the keys are there once a Library exists.
    Library()
        : mFile(fillLibrary, [this](DesktopLibraryWriter& writer) {
              for (int i = 0; i < kDevices; ++i) {
                  const std::string id = "device" + std::to_string(i);
                  writer.registerDevice(id, "Phone", 1);
                  // The returned string is the key a device presents, and the benchmarks pass it
                  // to keyInfo. The device is registered first, under the same id.
                  mKeys.push_back(writer.storeDeviceKey(id, kAllKeyPermissions, 1));
              }
          }) {}
    const std::string& path() const { return mFile.path(); }
    const std::vector<std::string>& keys() const { return mKeys; }

private:
    std::vector<std::string> mKeys; // filled while mFile is made, so declared first
    LargeLibrary mFile;
};

// One file and one set of keys serve the benchmarks here. Their loops only read, so the order they
// run in does not change what they find.
const Library& library() {
    static Library instance;
    return instance;
}

void BM_ManifestLists(benchmark::State& state) {
    // Opened once before the loop, so the time covers the four reads and not the opening.
    DesktopLibraryReader reader(DesktopLibraryReader::unowned, library().path());
    for (auto _ : state) {
        auto songs = ManifestReadStore(reader).manifestSongs();
        auto artists = ManifestReadStore(reader).manifestArtists();
        auto albums = ManifestReadStore(reader).manifestAlbums();
        auto playlists = ManifestReadStore(reader).manifestPlaylists();
        benchmark::DoNotOptimize(songs.data());
        state.counters["songs"] = static_cast<double>(songs.size());
        state.counters["playlists"] = static_cast<double>(playlists.size());
    }
}
BENCHMARK(BM_ManifestLists)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ManifestSongs(benchmark::State& state) {
    DesktopLibraryReader reader(DesktopLibraryReader::unowned, library().path());
    for (auto _ : state) {
        auto songs = ManifestReadStore(reader).manifestSongs();
        benchmark::DoNotOptimize(songs.data());
    }
}
BENCHMARK(BM_ManifestSongs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ManifestPlaylists(benchmark::State& state) {
    DesktopLibraryReader reader(DesktopLibraryReader::unowned, library().path());
    for (auto _ : state) {
        auto playlists = ManifestReadStore(reader).manifestPlaylists();
        benchmark::DoNotOptimize(playlists.data());
    }
}
BENCHMARK(BM_ManifestPlaylists)->Unit(benchmark::kMillisecond)->UseRealTime();

// One keyed request's check: digest of the presented key and the indexed look-up.
void BM_KeyCheck(benchmark::State& state) {
    DesktopLibraryReader reader(DesktopLibraryReader::unowned, library().path());
    const auto& keys = library().keys();
    size_t i = 0;
    for (auto _ : state) {
        // Takes the 20 keys in turn. The remainder needs at least one key, which kDevices ensures.
        auto info = DeviceReadStore(reader).keyInfo(keys[i++ % keys.size()]);
        benchmark::DoNotOptimize(info);
    }
}
BENCHMARK(BM_KeyCheck)->Unit(benchmark::kMicrosecond);

void BM_KeyCheckUnknownKey(benchmark::State& state) {
    DesktopLibraryReader reader(DesktopLibraryReader::unowned, library().path());
    // Made but never stored, so the look-up finds no device.
    const std::string stranger = DeviceKeys::makeKey();
    for (auto _ : state) {
        auto info = DeviceReadStore(reader).keyInfo(stranger);
        benchmark::DoNotOptimize(info);
    }
}
BENCHMARK(BM_KeyCheckUnknownKey)->Unit(benchmark::kMicrosecond);

// The lyrics route's own read: one row by its key, found or not.
void BM_StoredLyrics(benchmark::State& state) {
    DesktopLibraryReader reader(DesktopLibraryReader::unowned, library().path());
    int i = 0;
    for (auto _ : state) {
        // Steps through the songs in order, so one look-up in four, s0, s4 and so on, finds no
        // row.
        auto stored = LyricsReadStore(reader).storedLyrics("s" + std::to_string(i++ % kLargeSongs));
        benchmark::DoNotOptimize(stored);
    }
}
BENCHMARK(BM_StoredLyrics)->Unit(benchmark::kMicrosecond);

// A keyed lyrics request's reads: the key check, then the row; with argument 1 inside one held
// read, as the route makes them.
void BM_KeyCheckThenLyrics(benchmark::State& state) {
    DesktopLibraryReader reader(DesktopLibraryReader::unowned, library().path());
    const auto& keys = library().keys();
    const bool held = state.range(0) != 0;
    size_t i = 0;
    for (auto _ : state) {
        // Lives until the end of the pass, so both reads below fall under the same hold, and
        // letting it go is timed as well. With argument 0 it is null and each read stands on its
        // own.
        auto hold = held ? reader.holdRead() : nullptr;
        auto info = DeviceReadStore(reader).keyInfo(keys[i % keys.size()]);
        // Only this line moves i on, so key and song come from the same number: counted from 0,
        // pass 23 uses keys[3] and s23.
        auto stored = LyricsReadStore(reader).storedLyrics("s" + std::to_string(i++ % kLargeSongs));
        benchmark::DoNotOptimize(info);
        benchmark::DoNotOptimize(stored);
    }
}
BENCHMARK(BM_KeyCheckThenLyrics)->ArgName("held")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vorrata
