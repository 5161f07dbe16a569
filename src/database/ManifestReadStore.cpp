#include "database/ManifestReadStore.h"

#include "database/DesktopLibraryReader.h"
#include "database/LibrarySchema.h"
#include "database/LoudnessSteps.h"
#include "database/SongColumns.h"
#include "lib/sqlite/Row.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>

namespace vorrata {
namespace {

// Booleans of the manifest count only the stored 1: NULL or a stray 2 must not turn a song
// into a favourite on every phone.
bool isOne(const Row& row, std::string_view column) {
    return row.optional<int64_t>(column) == 1;
}

// SQLite stores infinities as REAL; one such value must not make the manifest unserialisable.
std::optional<double> finite(std::optional<double> value) {
    return value && std::isfinite(*value) ? value : std::nullopt;
}

// The place of `column` in `columns`; the statement below is built in the lists' order.
template <size_t N>
constexpr int placeOf(const std::string_view (&columns)[N], std::string_view column,
                      int first = 0) {
    for (size_t i = 0; i < N; ++i) {
        if (columns[i] == column) {
            return first + static_cast<int>(i);
        }
    }
    throw std::logic_error("no such column"); // at compile time: a misspelt name does not build
}

constexpr int kListedCount = static_cast<int>(std::size(SongColumns::kListed));
constexpr int kBaseCount = kListedCount + static_cast<int>(std::size(SongColumns::kManifestOnly));

// A song is decoded by the places of its columns: looking up two dozen names per row was a
// good share of a manifest of a large library.
namespace At {
consteval int listed(std::string_view column) {
    return placeOf(SongColumns::kListed, column);
}
consteval int only(std::string_view column) {
    return placeOf(SongColumns::kManifestOnly, column, kListedCount);
}
} // namespace At

/** The places of the columns a file may lack; -1 where it does. */
struct SongStatement {
    std::string sql;
    int favoritedAt = -1;
    int loudnessLufs = -1;
    int truePeakDb = -1;
    int loudnessMeasured = -1;
    int lyricsState = -1;
};

SongStatement songsStatement(const LibrarySchema::Additions& file) {
    SongStatement statement;
    std::string columns;
    auto add = [&](std::string_view column) {
        columns += columns.empty() ? "" : ", ";
        columns += column;
    };
    for (auto column : SongColumns::kListed) {
        add(column);
    }
    for (auto column : SongColumns::kManifestOnly) {
        add(column);
    }
    int next = kBaseCount;
    std::string sql = "SELECT " + columns;
    if (file.songFavoritedAt) {
        sql += ", favoritedAt";
        statement.favoritedAt = next++;
    }
    if (file.songLoudness) {
        // The stored values count only while current: the test is made once per row and
        // decodeSong reads the values only when it holds.
        sql += ", loudnessLufs, truePeakDb, " + LoudnessSteps::currentLoudnessSQL() +
               " AS loudnessMeasured";
        statement.loudnessLufs = next++;
        statement.truePeakDb = next++;
        statement.loudnessMeasured = next++;
    }
    if (file.lyrics) {
        sql += ", (SELECT CASE l.status WHEN 'found' THEN l.version WHEN 'instrumental' THEN "
               "'instrumental' ELSE 'none' END FROM song_lyrics l WHERE l.songId = songs.id) AS "
               "lyricsState";
        statement.lyricsState = next++;
    }
    statement.sql = sql + "\nFROM songs";
    return statement;
}

void assignText(std::string& to, const Row& row, int index) {
    to.assign(row.get<std::string_view>(index));
}

void assignText(std::optional<std::string>& to, const Row& row, int index) {
    if (std::optional<std::string_view> text = row.optional<std::string_view>(index)) {
        to.emplace(*text);
    } else {
        to.reset();
    }
}

// Decoded into a row already in place: a large library's songs are neither built aside and
// moved in, nor copied through a string of their own per text.
void decodeSong(const Row& row, const SongStatement& at, ManifestSongRow& song) {
    assignText(song.id, row, At::listed("id"));
    assignText(song.title, row, At::listed("title"));
    assignText(song.artistName, row, At::listed("artistName"));
    assignText(song.albumName, row, At::listed("albumName"));
    assignText(song.albumId, row, At::listed("albumId"));
    assignText(song.artistId, row, At::listed("artistId"));
    assignText(song.albumArtist, row, At::listed("albumArtist"));
    song.trackNumber = row.optional<int64_t>(At::listed("trackNumber"));
    song.discNumber = row.optional<int64_t>(At::listed("discNumber"));
    song.durationMs = row.get<int64_t>(At::listed("durationMs"));
    assignText(song.filePath, row, At::listed("filePath"));
    song.fileSize = row.optional<int64_t>(At::listed("fileSize"));
    // The base table lets lastModified be NULL for a song the scan never stamped; one such row
    // must not keep every phone from syncing.
    song.lastModified = row.optional<int64_t>(At::only("lastModified")).value_or(0);
    assignText(song.mimeType, row, At::listed("mimeType"));
    song.bitrate = row.optional<int64_t>(At::listed("bitrate"));
    song.year = row.optional<int64_t>(At::listed("year"));
    song.sampleRate = row.optional<int64_t>(At::only("sampleRate"));
    assignText(song.genre, row, At::only("genre"));
    assignText(song.composer, row, At::only("composer"));
    song.isFavorite = row.optional<int64_t>(At::listed("isFavorite")) == 1;
    song.favoritedAt = row.optional<int64_t>(at.favoritedAt);
    song.loudnessMeasured = row.optional<int64_t>(at.loudnessMeasured) == 1;
    // Values that are not current are not read at all, as if absent.
    song.loudnessLufs = std::nullopt;
    song.truePeakDb = std::nullopt;
    if (song.loudnessMeasured) {
        song.loudnessLufs = finite(row.optional<double>(at.loudnessLufs));
        song.truePeakDb = finite(row.optional<double>(at.truePeakDb));
    }
    assignText(song.lyricsState, row, at.lyricsState);
}

constexpr const char* kArtistsSQL = "SELECT id, name, albumCount, trackCount, artUri FROM artists";

ManifestArtistRow decodeArtist(const Row& row) {
    return ManifestArtistRow{
        .id = row.get<std::string>("id"),
        .name = row.get<std::string>("name"),
        .albumCount = row.get<int64_t>("albumCount"),
        .trackCount = row.get<int64_t>("trackCount"),
        .artUri = row.optional<std::string>("artUri"),
    };
}

std::string playlistsStatement(const LibrarySchema::Additions& file) {
    // coverTitleStyle is an added column like archivedAt: naming it on a file that lacks it
    // would fail the whole manifest.
    std::string sql = "SELECT id, name, isAuto, artPath, coverBgPath, coverFont, "
                      "coverFontColor,\n       coverShadow";
    if (file.playlistTitleStyle) {
        sql += ", coverTitleStyle";
    }
    if (file.playlistArchivedAt) {
        sql += ", archivedAt";
    }
    return sql + "\nFROM playlists";
}

ManifestPlaylistRow decodePlaylist(const Row& row, Statement& members) {
    ManifestPlaylistRow playlist{
        .id = row.get<std::string>("id"),
        .name = row.get<std::string>("name"),
        .trackIds = {},
        .isAuto = isOne(row, "isAuto"),
        .artPath = row.optional<std::string>("artPath"),
        .coverBgPath = row.optional<std::string>("coverBgPath"),
        .coverFont = row.optional<std::string>("coverFont"),
        .coverFontColor = row.optional<std::string>("coverFontColor"),
        .coverShadow = isOne(row, "coverShadow"),
        .coverTitleStyle = row.optional<std::string>("coverTitleStyle"),
        .archivedAt = row.optional<int64_t>("archivedAt"),
    };
    members.reset();
    members.bindAll(playlist.id);
    while (members.step()) {
        playlist.trackIds.push_back(members.row().get<std::string>("songId"));
    }
    return playlist;
}

constexpr const char* kMembersSQL =
    "SELECT songId FROM playlist_songs WHERE playlistId = ? ORDER BY position";

} // namespace

std::optional<ManifestSongRow> ManifestReadStore::manifestSong(const std::string& id) {
    return mReader.read([this, &id](ReadTransaction& tx) -> std::optional<ManifestSongRow> {
        const SongStatement layout = songsStatement(mReader.additions());
        auto statement = tx.prepare(layout.sql + " WHERE id = ?");
        statement.bindAll(id);
        if (!statement.step()) {
            return std::nullopt;
        }
        ManifestSongRow song;
        decodeSong(statement.row(), layout, song);
        return song;
    });
}

std::optional<ManifestArtistRow> ManifestReadStore::manifestArtist(const std::string& id) {
    return mReader.read([&id](ReadTransaction& tx) -> std::optional<ManifestArtistRow> {
        auto statement = tx.prepare(std::string(kArtistsSQL) + " WHERE id = ?");
        statement.bindAll(id);
        if (!statement.step()) {
            return std::nullopt;
        }
        return decodeArtist(statement.row());
    });
}

std::optional<ManifestPlaylistRow> ManifestReadStore::manifestPlaylist(const std::string& id) {
    return mReader.read([this, &id](ReadTransaction& tx) -> std::optional<ManifestPlaylistRow> {
        auto statement = tx.prepare(playlistsStatement(mReader.additions()) + " WHERE id = ?");
        statement.bindAll(id);
        if (!statement.step()) {
            return std::nullopt;
        }
        auto members = tx.prepare(kMembersSQL);
        return decodePlaylist(statement.row(), members);
    });
}

std::vector<ManifestSongRow> ManifestReadStore::manifestSongs() {
    return mReader.read([this](ReadTransaction& tx) {
        const SongStatement layout = songsStatement(mReader.additions());
        auto statement = tx.prepare(layout.sql);
        // Rows are wide: growing the list step by step would move every row several times.
        auto count = tx.prepare("SELECT COUNT(*) FROM songs");
        count.step();
        std::vector<ManifestSongRow> songs;
        songs.reserve(static_cast<size_t>(count.row().get<int64_t>(0)));
        while (statement.step()) {
            decodeSong(statement.row(), layout, songs.emplace_back());
        }
        return songs;
    });
}

std::vector<ManifestArtistRow> ManifestReadStore::manifestArtists() {
    return mReader.read([](ReadTransaction& tx) {
        auto statement = tx.prepare(kArtistsSQL);
        std::vector<ManifestArtistRow> artists;
        while (statement.step()) {
            artists.push_back(decodeArtist(statement.row()));
        }
        return artists;
    });
}

std::vector<ManifestAlbumRow> ManifestReadStore::manifestAlbums() {
    return mReader.read([](ReadTransaction& tx) {
        auto statement =
            tx.prepare("SELECT id, name, artistName, trackCount, genre, year FROM albums");
        std::vector<ManifestAlbumRow> albums;
        while (statement.step()) {
            Row row = statement.row();
            albums.push_back(ManifestAlbumRow{
                .id = row.get<std::string>("id"),
                .name = row.get<std::string>("name"),
                .artistName = row.get<std::string>("artistName"),
                .trackCount = row.get<int64_t>("trackCount"),
                .genre = row.optional<std::string>("genre"),
                .year = row.optional<int64_t>("year"),
            });
        }
        return albums;
    });
}

std::vector<ManifestPlaylistRow> ManifestReadStore::manifestPlaylists() {
    return mReader.read([this](ReadTransaction& tx) {
        auto statement = tx.prepare(playlistsStatement(mReader.additions()));
        auto members = tx.prepare(kMembersSQL);
        std::vector<ManifestPlaylistRow> playlists;
        while (statement.step()) {
            playlists.push_back(decodePlaylist(statement.row(), members));
        }
        return playlists;
    });
}

std::optional<int64_t> ManifestReadStore::revision() {
    return mReader.read([](ReadTransaction& tx) -> std::optional<int64_t> {
        Statement version = tx.cached("PRAGMA data_version");
        if (!version.step()) {
            return std::nullopt;
        }
        return version.row().get<int64_t>(0);
    });
}

} // namespace vorrata
