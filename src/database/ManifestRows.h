#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

/*
 * The flat rows the LAN server describes the library with to paired phones: exactly what a
 * phone needs of every song, artist, album and playlist. Plain values owned by the caller.
 */

/** One song. Loudness is present only while the stored measurement belongs to the file. */
struct ManifestSongRow {
    std::string id;
    std::string title;
    std::string artistName;
    std::string albumName;
    std::string albumId;
    std::string artistId;
    std::optional<std::string> albumArtist;
    std::optional<int64_t> trackNumber;
    std::optional<int64_t> discNumber;
    int64_t durationMs = 0;
    std::string filePath;
    std::optional<int64_t> fileSize;
    int64_t lastModified = 0;
    std::optional<std::string> mimeType;
    std::optional<int64_t> bitrate;
    std::optional<int64_t> year;
    std::optional<int64_t> sampleRate;
    std::optional<std::string> genre;
    std::optional<std::string> composer;
    bool isFavorite = false;
    std::optional<int64_t> favoritedAt;
    std::optional<double> loudnessLufs;
    std::optional<double> truePeakDb;
    bool loudnessMeasured = false;
    /** The lyrics version when found, "instrumental", "none"; absent without a lyrics row. */
    std::optional<std::string> lyricsState;
};

/** One artist, with its stored counts. */
struct ManifestArtistRow {
    std::string id;
    std::string name;
    int64_t albumCount = 0;
    int64_t trackCount = 0;
    std::optional<std::string> artUri;
};

/** One album, with its stored count. */
struct ManifestAlbumRow {
    std::string id;
    std::string name;
    std::string artistName;
    int64_t trackCount = 0;
    std::optional<std::string> genre;
    std::optional<int64_t> year;
};

/** One playlist with its songs in playlist order. */
struct ManifestPlaylistRow {
    std::string id;
    std::string name;
    std::vector<std::string> trackIds;
    bool isAuto = false;
    std::optional<std::string> artPath;
    std::optional<std::string> coverBgPath;
    std::optional<std::string> coverFont;
    std::optional<std::string> coverFontColor;
    bool coverShadow = false;
    /** The cover title style's JSON text as stored, passed on undecoded. */
    std::optional<std::string> coverTitleStyle;
    /** Absent for an active playlist and on a file without archiving. */
    std::optional<int64_t> archivedAt;
};

} // namespace vorrata
