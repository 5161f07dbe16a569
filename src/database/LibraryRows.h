#pragma once

#include "library/Album.h"
#include "library/Artist.h"
#include "library/Normalization.h"
#include "library/Track.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vorrata {

class Row;

/*
 * The database rows behind the library lists, decoded by column name: extra columns are
 * ignored, an optional field is absent when its column is NULL or not in the result, and a
 * required field that is NULL or missing throws RowDecodeError (failing the whole read).
 * Only the reader's list and detail reads use them.
 */

/** One songs row, with the current loudness the song lists compute alongside it. */
struct SongRow {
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
    std::optional<std::string> albumArtPath;
    int64_t isFavorite = 0;
    std::optional<int64_t> year;
    std::optional<std::string> mimeType;
    std::optional<int64_t> bitrate;
    std::optional<int64_t> fileSize;
    std::optional<double> currentLufs;
    std::optional<double> currentPeakDb;

    /** Decodes the current row. Throws RowDecodeError. */
    [[nodiscard]] static SongRow decode(const Row& row);

    /**
     * The Track of this row with its album's loudness (absent when the album has none). A
     * missing or zero bit rate is estimated from the file size and duration. Never throws
     * but bad_alloc.
     */
    [[nodiscard]] Track track(const std::optional<AlbumLoudness>& album) &&;
};

/** One albums row. */
struct AlbumRow {
    std::string id;
    std::string name;
    std::string artistName;
    std::optional<int64_t> year;
    std::optional<std::string> artPath;

    /** Decodes the current row. Throws RowDecodeError. */
    [[nodiscard]] static AlbumRow decode(const Row& row);
};

/** One artists row. */
struct ArtistRow {
    std::string id;
    std::string name;
    std::optional<std::string> artUri;

    /** Decodes the current row. Throws RowDecodeError. */
    [[nodiscard]] static ArtistRow decode(const Row& row);
};

/** One playlists row; the Booleans take every stored value other than 0 as true. */
struct PlaylistRow {
    std::string id;
    std::string name;
    std::optional<bool> isAuto;
    std::optional<std::string> artPath;
    std::optional<std::string> coverBgPath;
    std::optional<std::string> coverFont;
    std::optional<std::string> coverFontColor;
    std::optional<bool> coverShadow;
    std::optional<std::string> description;
    std::optional<std::string> tags;
    std::optional<std::string> coverTitleStyle;
    std::optional<int64_t> archivedAt;

    /** Decodes the current row. Throws RowDecodeError. */
    [[nodiscard]] static PlaylistRow decode(const Row& row);
};

} // namespace vorrata
