/*
 * Builds scan data for tests from plain values, so that no audio file has to exist. A song gets
 * album and artist ids derived from its names, and a list of songs is folded into albums and
 * artists by keeping, for each id, its position in the result vector.
 */
#include "ScanTestSupport.h"

#include "base/SecureRandom.h"
#include "database/LibraryIds.h"

#include <map>
#include <set>

namespace vorrata::test {

ScannedSong scannedSong(const std::string& path, const std::string& title,
                        const std::string& artist, const std::string& album, int64_t modified,
                        int64_t size) {
    ScannedSong song;
    song.id = randomUuid(UuidCase::Upper);
    song.title = title;
    song.artistName = artist;
    song.albumName = album;
    song.albumId = albumId(album, artist);
    song.artistId = artistId(artist);
    song.durationMs = 200000;
    song.filePath = path;
    song.dateAdded = modified;
    song.lastModified = modified;
    song.mimeType = "audio/mpeg";
    song.bitrate = 320000;
    song.sampleRate = 44100;
    song.fileSize = size;
    return song;
}

ScanResult scanOf(std::vector<ScannedSong> songs) {
    ScanResult result;
    std::map<std::string, size_t> albums, artists;
    std::map<std::string, std::set<std::string>> artistAlbums;
    for (const auto& song : songs) {
        const std::string& artistName = song.albumArtist ? *song.albumArtist : song.artistName;
        // size() is taken before the push, so the stored position is the one the new album will
        // fill. A repeated id leaves the map alone: two songs of one album store 0 once and raise
        // its trackCount to 2.
        if (albums.emplace(song.albumId, result.albums.size()).second) {
            result.albums.push_back(
                {song.albumId, song.albumName, artistName, song.albumArtPath, 0, song.year});
        }
        ++result.albums[albums[song.albumId]].trackCount;
        if (artists.emplace(song.artistId, result.artists.size()).second) {
            result.artists.push_back({song.artistId, artistName, 0, 0});
        }
        ++result.artists[artists[song.artistId]].trackCount;
        artistAlbums[song.artistId].insert(song.albumId);
    }
    // Distinct albums are known only after the loop; three songs on two albums give 2.
    for (auto& artist : result.artists) {
        artist.albumCount = static_cast<int64_t>(artistAlbums[artist.id].size());
    }
    result.songs = std::move(songs);
    return result;
}

} // namespace vorrata::test
