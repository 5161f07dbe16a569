#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vorrata {
class WriteTransaction;
}

namespace vorrata::test {

/** A songs row for a fixture; unnamed fields take harmless defaults. */
struct SongFixture {
    std::string id;
    std::string title = "Song";
    std::string artistName = "Artist";
    std::string albumName = "Album";
    std::string albumId = "album";
    std::string artistId = "artist";
    std::optional<std::string> albumArtist{};
    std::optional<int64_t> trackNumber{};
    std::optional<int64_t> discNumber{};
    int64_t durationMs = 200000;
    std::optional<std::string> filePath{}; // "/music/<id>.mp3" when absent
    std::optional<std::string> albumArtPath{};
    int64_t isFavorite = 0;
    std::optional<int64_t> year{};
    std::optional<std::string> mimeType{};
    std::optional<int64_t> bitrate{};
    std::optional<int64_t> fileSize = 4000000;
    int64_t lastModified = 1700000000;
    int64_t dateAdded = 1700000000000;
    std::optional<int64_t> lastPlayed{};
};

void insertSong(WriteTransaction& tx, const SongFixture& song);

/** Adds the five loudness columns to songs. */
void addLoudnessColumns(WriteTransaction& tx);

/** Stores a measurement stamped with the song's current size and modification time. */
void measure(WriteTransaction& tx, const std::string& songId, std::optional<double> lufs,
             std::optional<double> peakDb);

} // namespace vorrata::test
