#pragma once

#include "database/DesktopLibraryWriter.h"
#include "database/LibrarySchema.h"

#include "BenchFolder.h"

#include <functional>
#include <optional>
#include <random>
#include <string>

namespace vorrata {

// The large library the read benchmarks measure: a big personal collection.
inline constexpr int kLargeSongs = 50000;
inline constexpr int kLargeAlbums = 2500;
inline constexpr int kLargeArtists = 800;
inline constexpr int kLargePlaylists = 200;
inline constexpr int kLargeSongsPerPlaylist = 100;

inline std::string largeAlbumKey(int i) {
    return "album" + std::to_string(i);
}
inline std::string largeArtistKey(int i) {
    return "artist" + std::to_string(i);
}
inline std::string largeSongKey(int i) {
    return "song" + std::to_string(i);
}

/**
 * Fills a new library file, made at the current layout, with the large library: songs spread over the albums and artists,
 * one song in seventeen a favourite, one in fifty measured before its last change; a quarter
 * of the albums, a third of the artists and every other playlist played; one playlist in
 * twenty archived.
 */
inline void fillLargeLibrary(WriteTransaction& tx) {
    std::mt19937 random(20261216);
    auto artist = tx.prepare("INSERT INTO artists (id, name, albumCount, trackCount, artUri,"
                             " lastPlayed) VALUES (?, ?, 0, 0, ?, ?)");
    for (int i = 0; i < kLargeArtists; ++i) {
        artist.reset();
        artist.bindAll(largeArtistKey(i), "Artist " + std::to_string(i),
                       "/home/u/.vorrata/artist-images/" + largeArtistKey(i) + ".jpg",
                       i % 3 == 0 ? std::optional<int64_t>(1700000000000 + i) : std::nullopt);
        artist.run();
    }
    auto album = tx.prepare("INSERT INTO albums (id, name, artistName, artPath, trackCount, year,"
                            " lastPlayed) VALUES (?, ?, ?, ?, 0, ?, ?)");
    for (int i = 0; i < kLargeAlbums; ++i) {
        album.reset();
        album.bindAll(largeAlbumKey(i), "Album " + std::to_string(i),
                      "Artist " + std::to_string(i % kLargeArtists),
                      "/home/u/.vorrata/art/" + largeAlbumKey(i) + ".jpg", 1960 + i % 60,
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
        song.bindAll(largeSongKey(i), "Title " + std::to_string(random() % 100000),
                     "Artist " + std::to_string(r), "Album " + std::to_string(a), largeAlbumKey(a),
                     largeArtistKey(r), i / kLargeAlbums + 1, 120000 + random() % 300000,
                     "/home/u/Music/" + largeArtistKey(r) + "/" + largeAlbumKey(a) + "/" +
                         largeSongKey(i) + ".mp3",
                     "/home/u/.vorrata/art/" + largeAlbumKey(a) + ".jpg", 1700000000000 + i,
                     modified, i % 17 == 0 ? 1 : 0, 1960 + a % 60, size,
                     -6.0 - (random() % 1800) / 100.0, -(random() % 300) / 100.0, size, measuredAt);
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
            member.bindAll(id, largeSongKey(static_cast<int>(random() % kLargeSongs)), k);
            member.run();
        }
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
