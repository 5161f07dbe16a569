/*
 * Decodes the current row of a statement into plain structs, in two ways. Song rows are read by
 * position: a TrackColumns is made once from the statement, then passed with each row it yields,
 * and its indexes mean nothing for a statement whose columns are ordered differently. Album,
 * artist and playlist rows are read by column name on each call, with no state kept between rows.
 * Either way the caller steps the statement, and a missing required value ends the decoding with
 * an exception.
 */
#include "database/LibraryRows.h"

#include "lib/sqlite/Row.h"
#include "lib/sqlite/SqliteError.h"
#include "lib/sqlite/Statement.h"

#include <cmath>

namespace vorrata {
namespace {

// Keeps three states apart: NULL gives no value, 0 gives false, and any other number, such as 2 or
// -1, gives true.
std::optional<bool> optionalFlag(const Row& row, const char* column) {
    auto value = row.optional<int64_t>(column);
    if (!value) {
        return std::nullopt;
    }
    return *value != 0;
}

// The stored bit rate when above 0, else one estimated from the file's size and duration.
std::optional<int64_t> listedBitrate(std::optional<int64_t> stored, std::optional<int64_t> fileSize,
                                     int64_t durationMs) noexcept {
    // A stored 0 or negative rate counts as unknown and falls through to the estimate.
    if (stored && *stored > 0) {
        return stored;
    }
    // Without a positive size and duration there is nothing to estimate from, and a duration of 0
    // would divide by zero.
    if (!fileSize || *fileSize <= 0 || durationMs <= 0) {
        return std::nullopt;
    }
    // Bytes times 8 over seconds gives bits per second: 5,000,000 bytes over 200,000 ms is
    // 40,000,000 bits in 200 s, so 200,000.
    double estimate =
        static_cast<double>(*fileSize) * 8.0 / (static_cast<double>(durationMs) / 1000.0);
    // A damaged row (a huge size over a tiny duration) must not overflow the conversion.
    if (!(estimate < 0x1p63)) {
        return std::nullopt;
    }
    return std::llround(estimate);
}

} // namespace

// A column that is not found is no error here; readTrackFromSongRow decides which of them a Track
// cannot do without.
TrackColumns::TrackColumns(const Statement& statement) noexcept
    : id(statement.columnIndex("id")), title(statement.columnIndex("title")),
      artistName(statement.columnIndex("artistName")),
      albumName(statement.columnIndex("albumName")), albumId(statement.columnIndex("albumId")),
      artistId(statement.columnIndex("artistId")),
      albumArtist(statement.columnIndex("albumArtist")),
      trackNumber(statement.columnIndex("trackNumber")),
      discNumber(statement.columnIndex("discNumber")),
      durationMs(statement.columnIndex("durationMs")), filePath(statement.columnIndex("filePath")),
      albumArtPath(statement.columnIndex("albumArtPath")),
      isFavorite(statement.columnIndex("isFavorite")), year(statement.columnIndex("year")),
      mimeType(statement.columnIndex("mimeType")), bitrate(statement.columnIndex("bitrate")),
      fileSize(statement.columnIndex("fileSize")),
      currentLufs(statement.columnIndex("currentLufs")),
      currentPeakDb(statement.columnIndex("currentPeakDb")),
      measured(statement.columnIndex("measured")),
      loudnessLufs(statement.columnIndex("loudnessLufs")),
      truePeakDb(statement.columnIndex("truePeakDb")) {}

namespace {

void assignText(std::string& to, std::string_view from) {
    to.assign(from.data(), from.size());
}

// Absent text clears the target, a string already held is overwritten in its own buffer, and only
// an empty optional constructs a new string.
void assignText(std::optional<std::string>& to, std::optional<std::string_view> from) {
    if (!from) {
        to.reset();
    } else if (to) {
        to->assign(from->data(), from->size());
    } else {
        to.emplace(*from);
    }
}

} // namespace

void readTrackFromSongRow(const Row& row, const TrackColumns& at, Track& track) {
    // Checks the index before the row is read, so a missing column is reported by its name rather
    // than as -1.
    auto required = [](int index, const char* column) {
        if (index < 0) {
            throw RowDecodeError("no column " + std::string(column) + " in the result");
        }
        return index;
    };
    auto text = [&](int index, const char* column) {
        return row.get<std::string_view>(required(index, column));
    };
    // In the order of the fields, as a failure names the first column it meets.
    const int64_t durationMs = row.get<int64_t>(required(at.durationMs, "durationMs"));
    assignText(track.id, text(at.id, "id"));
    assignText(track.title, text(at.title, "title"));
    assignText(track.artistName, text(at.artistName, "artistName"));
    assignText(track.albumName, text(at.albumName, "albumName"));
    assignText(track.albumId, text(at.albumId, "albumId"));
    assignText(track.artistId, text(at.artistId, "artistId"));
    // Optional columns skip the required check: an index of -1 is handed on and reads as absent.
    assignText(track.albumArtist, row.optional<std::string_view>(at.albumArtist));
    track.trackNumber = row.optional<int64_t>(at.trackNumber);
    track.discNumber = row.optional<int64_t>(at.discNumber);
    track.durationMs = durationMs;
    assignText(track.filePath, text(at.filePath, "filePath"));
    assignText(track.albumArtPath, row.optional<std::string_view>(at.albumArtPath));
    track.isFavorite = row.get<int64_t>(required(at.isFavorite, "isFavorite")) != 0;
    track.year = row.optional<int64_t>(at.year);
    assignText(track.mimeType, row.optional<std::string_view>(at.mimeType));
    track.bitrate = listedBitrate(row.optional<int64_t>(at.bitrate),
                                  row.optional<int64_t>(at.fileSize), durationMs);
    // The presence of the column picks the source, not its value: with it, currentLufs and
    // currentPeakDb are ignored, and a NULL or 0 in it leaves the track without loudness.
    if (at.measured >= 0) {
        // The stored loudness belongs to the file only as it was measured.
        const bool current = row.optional<int64_t>(at.measured) == 1;
        track.loudnessLufs = current ? row.optional<double>(at.loudnessLufs) : std::nullopt;
        track.truePeakDb = current ? row.optional<double>(at.truePeakDb) : std::nullopt;
    } else {
        track.loudnessLufs = row.optional<double>(at.currentLufs);
        track.truePeakDb = row.optional<double>(at.currentPeakDb);
    }
    // A reused Track may still hold the album values of the song it held before, so they are
    // cleared.
    track.albumLoudnessLufs = std::nullopt;
    track.albumPeakDb = std::nullopt;
}

Track trackFromSongRow(const Row& row, const TrackColumns& at) {
    Track track{};
    readTrackFromSongRow(row, at, track);
    return track;
}

// The initialisers run in the order written, so when several required columns are bad the
// exception comes from the first of them.
AlbumRow AlbumRow::decode(const Row& row) {
    return AlbumRow{
        .id = row.get<std::string>("id"),
        .name = row.get<std::string>("name"),
        .artistName = row.get<std::string>("artistName"),
        .year = row.optional<int64_t>("year"),
        .artPath = row.optional<std::string>("artPath"),
    };
}

ArtistRow ArtistRow::decode(const Row& row) {
    return ArtistRow{
        .id = row.get<std::string>("id"),
        .name = row.get<std::string>("name"),
        .artUri = row.optional<std::string>("artUri"),
    };
}

// Both flags go through optionalFlag, so a playlist whose isAuto is NULL stays distinct from one
// that stores 0.
PlaylistRow PlaylistRow::decode(const Row& row) {
    return PlaylistRow{
        .id = row.get<std::string>("id"),
        .name = row.get<std::string>("name"),
        .isAuto = optionalFlag(row, "isAuto"),
        .artPath = row.optional<std::string>("artPath"),
        .coverBgPath = row.optional<std::string>("coverBgPath"),
        .coverFont = row.optional<std::string>("coverFont"),
        .coverFontColor = row.optional<std::string>("coverFontColor"),
        .coverShadow = optionalFlag(row, "coverShadow"),
        .description = row.optional<std::string>("description"),
        .tags = row.optional<std::string>("tags"),
        .coverTitleStyle = row.optional<std::string>("coverTitleStyle"),
        .archivedAt = row.optional<int64_t>("archivedAt"),
    };
}

} // namespace vorrata
