#pragma once

#include "library/Album.h"
#include "library/Artist.h"
#include "library/Normalization.h"
#include "library/Track.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace vorrata {

class Row;
class Statement;

/*
 * The database rows behind the library lists, decoded by column name: extra columns are
 * ignored, an optional field is absent when its column is NULL or not in the result, and a
 * required field that is NULL or missing throws RowDecodeError (failing the whole read).
 * Only the reader's list and detail reads use them.
 */

/** Album id → the album's loudness, for the albums that have one. */
using AlbumLoudnessMap = std::unordered_map<std::string, AlbumLoudness>;

/**
 * The places of a Track's columns in one statement's result (-1 where it has none), found
 * once for all its rows: a whole library's songs would otherwise look up every name per row.
 */
struct TrackColumns {
    explicit TrackColumns(const Statement& statement) noexcept;

    int id, title, artistName, albumName, albumId, artistId, albumArtist, trackNumber, discNumber,
        durationMs, filePath, albumArtPath, isFavorite, year, mimeType, bitrate, fileSize,
        currentLufs, currentPeakDb, measured, loudnessLufs, truePeakDb;
};

/**
 * The Track of the current songs row of the statement `columns` was made for, decoded straight
 * from its columns, without album loudness. The song's loudness is the row's currentLufs and
 * currentPeakDb; or, in a result with a `measured` column, its loudnessLufs and truePeakDb
 * where `measured` is 1 and none elsewhere. A missing or zero bit rate is estimated from the
 * file size and duration. Throws RowDecodeError.
 */
[[nodiscard]] Track trackFromSongRow(const Row& row, const TrackColumns& columns);

/**
 * The same Track written over `track`, every field of it (album loudness cleared), reusing the
 * memory its texts already hold: a list read again into the Tracks of an earlier one allocates
 * little. Throws RowDecodeError, leaving `track` partly written.
 */
void readTrackFromSongRow(const Row& row, const TrackColumns& columns, Track& track);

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
