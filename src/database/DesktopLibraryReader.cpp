#include "database/DesktopLibraryReader.h"

#include "database/CoverPile.h"
#include "database/LibraryPaths.h"
#include "database/LibraryRows.h"
#include "database/LibrarySchema.h"
#include "database/PlaylistTags.h"
#include "lib/sqlite/Row.h"
#include "library/CoverTitleStyle.h"

#include <utility>

namespace vorrata {
namespace {

// Art paths of one playlist: the first songs of an automatic playlist, the most recently
// appended ones of any other.
std::string artPathsSql(bool automatic) {
    return std::string("SELECT s.albumArtPath FROM playlist_songs ps\n"
                       "JOIN songs s ON s.id = ps.songId\n"
                       "WHERE ps.playlistId = ? AND s.albumArtPath IS NOT NULL\n"
                       "GROUP BY s.albumArtPath\n"
                       "ORDER BY ") +
           (automatic ? "MIN(ps.position) ASC" : "MAX(ps.position) DESC") + " LIMIT " +
           std::to_string(CoverPile::maxSleeves);
}

std::string archivedFilter(ReadTransaction& tx, const char* filter) {
    return LibrarySchema::hasArchivedAtColumn(tx) ? filter : "";
}

} // namespace

DesktopLibraryReader::DesktopLibraryReader()
    : DesktopLibraryReader(LibraryPaths::databaseFile().string()) {}

DesktopLibraryReader::DesktopLibraryReader(const std::string& path)
    : mConnection(path, OpenMode::ReadOnly) {}

// Derived maps -------------------------------------------------------------------------------

std::unordered_map<std::string, int64_t> DesktopLibraryReader::countMap(ReadTransaction& tx,
                                                                        const char* sql) {
    std::unordered_map<std::string, int64_t> counts;
    auto statement = tx.prepare(sql);
    while (statement.step()) {
        Row row = statement.row();
        if (auto key = row.optional<std::string>("k")) {
            counts[std::move(*key)] = row.get<int64_t>("n");
        }
    }
    return counts;
}

std::unordered_map<std::string, std::string>
DesktopLibraryReader::albumArtistIds(ReadTransaction& tx) {
    // Ascending by song count, so the artist with the most songs on the album is written
    // last and wins; equal counts go to the id that sorts last.
    auto statement = tx.prepare("SELECT albumId AS k, artistId AS v, COUNT(*) AS n\n"
                                "FROM songs GROUP BY albumId, artistId\n"
                                "ORDER BY n ASC, v ASC");
    std::unordered_map<std::string, std::string> artists;
    while (statement.step()) {
        Row row = statement.row();
        auto album = row.optional<std::string>("k");
        auto artist = row.optional<std::string>("v");
        if (album && artist) {
            artists[std::move(*album)] = std::move(*artist);
        }
    }
    return artists;
}

std::string DesktopLibraryReader::currentLoudnessColumns(bool hasLoudness) {
    if (!hasLoudness) {
        return {};
    }
    const std::string current = DesktopLibraryWriter::currentLoudnessSQL();
    return ", CASE WHEN " + current + " THEN loudnessLufs END AS currentLufs" + ", CASE WHEN " +
           current + " THEN truePeakDb END AS currentPeakDb";
}

AlbumLoudnessMap
DesktopLibraryReader::albumLoudnessMap(ReadTransaction& tx, bool hasLoudness,
                                       std::string_view condition,
                                       const std::optional<std::string>& argument) {
    if (!hasLoudness) {
        return {};
    }
    const std::string current = DesktopLibraryWriter::currentLoudnessSQL();
    auto statement = tx.prepare("SELECT albumId, durationMs,\n       CASE WHEN " + current +
                                " THEN loudnessLufs END AS lufs,\n       CASE WHEN " + current +
                                " THEN truePeakDb END AS peak,\n       " + current +
                                " AS measured\nFROM songs " + std::string(condition));
    if (argument) {
        statement.bindAll(*argument);
    }
    std::unordered_map<std::string, std::vector<LoudnessSample>> samples;
    while (statement.step()) {
        Row row = statement.row();
        samples[row.get<std::string>("albumId")].push_back(LoudnessSample{
            .lufs = row.optional<double>("lufs"),
            .peakDb = row.optional<double>("peak"),
            .durationMs = row.get<int64_t>("durationMs"),
            .measured = row.optional<int64_t>("measured") == 1,
        });
    }
    AlbumLoudnessMap albums;
    for (const auto& [albumId, songs] : samples) {
        if (auto loudness = Normalization::albumLoudness(songs)) {
            albums.emplace(albumId, *loudness);
        }
    }
    return albums;
}

// Builders -----------------------------------------------------------------------------------

std::vector<Track> DesktopLibraryReader::songList(ReadTransaction& tx, std::string_view select,
                                                  std::string_view from,
                                                  std::string_view loudnessCondition,
                                                  const std::optional<std::string>& argument,
                                                  size_t sizeHint) {
    // One probe serves both the columns and the album map: the read sees one snapshot.
    const bool hasLoudness = LibrarySchema::hasLoudnessColumns(tx);
    // The album map comes first so that each row becomes its Track at once; holding all
    // rows as well would double the memory a large library needs here.
    auto albums = albumLoudnessMap(tx, hasLoudness, loudnessCondition, argument);
    auto statement =
        tx.prepare(std::string(select) + currentLoudnessColumns(hasLoudness) + std::string(from));
    if (argument) {
        statement.bindAll(*argument);
    }
    std::vector<Track> tracks;
    tracks.reserve(sizeHint);
    while (statement.step()) {
        tracks.push_back(trackFromSongRow(statement.row(), albums));
    }
    return tracks;
}

std::vector<Album> DesktopLibraryReader::albumList(ReadTransaction& tx, Statement& statement) {
    auto songCounts =
        countMap(tx, "SELECT albumId AS k, COUNT(*) AS n FROM songs GROUP BY albumId");
    auto artists = albumArtistIds(tx);
    std::vector<Album> albums;
    while (statement.step()) {
        auto row = AlbumRow::decode(statement.row());
        auto artist = artists.find(row.id);
        auto count = songCounts.find(row.id);
        albums.push_back(Album{
            .id = std::move(row.id),
            .name = std::move(row.name),
            .artistName = std::move(row.artistName),
            .artistId = artist == artists.end() ? std::string() : artist->second,
            .year = row.year,
            .trackCount = count == songCounts.end() ? 0 : count->second,
            .artPath = std::move(row.artPath),
        });
    }
    return albums;
}

std::vector<Artist> DesktopLibraryReader::artistList(ReadTransaction& tx, Statement& statement) {
    auto albumCounts = countMap(
        tx, "SELECT artistId AS k, COUNT(DISTINCT albumId) AS n FROM songs GROUP BY artistId");
    auto songCounts =
        countMap(tx, "SELECT artistId AS k, COUNT(*) AS n FROM songs GROUP BY artistId");
    auto countOf = [](const auto& counts, const std::string& id) -> int64_t {
        auto found = counts.find(id);
        return found == counts.end() ? 0 : found->second;
    };
    std::vector<Artist> artists;
    while (statement.step()) {
        auto row = ArtistRow::decode(statement.row());
        int64_t albumCount = countOf(albumCounts, row.id);
        int64_t trackCount = countOf(songCounts, row.id);
        artists.push_back(Artist{
            .id = std::move(row.id),
            .name = std::move(row.name),
            .albumCount = albumCount,
            .trackCount = trackCount,
            .imagePath = std::move(row.artUri),
        });
    }
    return artists;
}

std::vector<Playlist> DesktopLibraryReader::playlistList(ReadTransaction& tx,
                                                         Statement& statement) {
    auto songCounts = countMap(
        tx, "SELECT playlistId AS k, COUNT(*) AS n FROM playlist_songs GROUP BY playlistId");
    std::vector<PlaylistRow> rows;
    while (statement.step()) {
        rows.push_back(PlaylistRow::decode(statement.row()));
    }

    // Two statements, prepared once each, serve the art paths of every playlist.
    std::optional<Statement> artPaths[2];
    std::vector<Playlist> playlists;
    playlists.reserve(rows.size());
    for (auto& row : rows) {
        const bool automatic = row.isAuto.value_or(false);
        auto& paths = artPaths[automatic ? 1 : 0];
        if (!paths) {
            paths.emplace(tx.prepare(artPathsSql(automatic)));
        }
        paths->reset();
        paths->bindAll(row.id);
        std::vector<std::string> trackArtPaths;
        while (paths->step()) {
            trackArtPaths.push_back(paths->row().get<std::string>("albumArtPath"));
        }

        auto count = songCounts.find(row.id);
        playlists.push_back(Playlist{
            .id = std::move(row.id),
            .name = std::move(row.name),
            .trackCount = count == songCounts.end() ? 0 : count->second,
            .coverPath = std::move(row.artPath),
            .coverBgPath = std::move(row.coverBgPath),
            .coverFont = std::move(row.coverFont),
            .coverFontColor = std::move(row.coverFontColor),
            .coverShadow = row.coverShadow.value_or(true),
            .titleStyle = CoverTitleStyle::decode(row.coverTitleStyle),
            .description = std::move(row.description),
            .tags = PlaylistTags::decode(row.tags),
            .trackArtPaths = std::move(trackArtPaths),
            .archivedAt = row.archivedAt,
        });
    }
    return playlists;
}

// Lists --------------------------------------------------------------------------------------

std::vector<Playlist> DesktopLibraryReader::playlists() {
    return read([](ReadTransaction& tx) {
        auto statement =
            tx.prepare("SELECT * FROM playlists " + archivedFilter(tx, "WHERE archivedAt IS NULL") +
                       "\nORDER BY isAuto DESC, name COLLATE NOCASE");
        return playlistList(tx, statement);
    });
}

std::vector<Album> DesktopLibraryReader::albums() {
    return read([](ReadTransaction& tx) {
        auto statement = tx.prepare("SELECT * FROM albums ORDER BY name COLLATE NOCASE");
        return albumList(tx, statement);
    });
}

std::vector<Artist> DesktopLibraryReader::artists() {
    return read([](ReadTransaction& tx) {
        auto statement = tx.prepare("SELECT * FROM artists ORDER BY name COLLATE NOCASE");
        return artistList(tx, statement);
    });
}

std::vector<Track> DesktopLibraryReader::songs() {
    return read([](ReadTransaction& tx) {
        // Knowing the size up front spares a large library the copies of a growing list.
        auto count = tx.prepare("SELECT COUNT(*) AS n FROM songs");
        count.step();
        auto size = static_cast<size_t>(count.row().get<int64_t>("n"));
        return songList(tx, "SELECT *", " FROM songs ORDER BY title COLLATE NOCASE", "",
                        std::nullopt, size);
    });
}

std::vector<Playlist> DesktopLibraryReader::archivedPlaylists() {
    return read([](ReadTransaction& tx) -> std::vector<Playlist> {
        if (!LibrarySchema::hasArchivedAtColumn(tx)) {
            return {};
        }
        auto statement = tx.prepare(
            "SELECT * FROM playlists WHERE archivedAt IS NOT NULL ORDER BY archivedAt DESC");
        return playlistList(tx, statement);
    });
}

std::vector<Album> DesktopLibraryReader::recentAlbums(int64_t limit) {
    return read([&](ReadTransaction& tx) {
        auto statement = tx.prepare("SELECT * FROM albums WHERE lastPlayed > 0\n"
                                    "ORDER BY lastPlayed DESC LIMIT ?");
        statement.bindAll(limit);
        return albumList(tx, statement);
    });
}

std::vector<Artist> DesktopLibraryReader::recentArtists(int64_t limit) {
    return read([&](ReadTransaction& tx) {
        auto statement = tx.prepare("SELECT * FROM artists WHERE lastPlayed > 0\n"
                                    "ORDER BY lastPlayed DESC LIMIT ?");
        statement.bindAll(limit);
        return artistList(tx, statement);
    });
}

std::vector<Playlist> DesktopLibraryReader::recentPlaylists(int64_t limit) {
    return read([&](ReadTransaction& tx) {
        auto statement = tx.prepare("SELECT * FROM playlists WHERE lastPlayed > 0 " +
                                    archivedFilter(tx, "AND archivedAt IS NULL") +
                                    "\nORDER BY lastPlayed DESC LIMIT ?");
        statement.bindAll(limit);
        return playlistList(tx, statement);
    });
}

std::vector<Track> DesktopLibraryReader::albumSongs(const std::string& albumId) {
    return read([&](ReadTransaction& tx) {
        return songList(tx, "SELECT *",
                        " FROM songs WHERE albumId = ?\n"
                        "ORDER BY discNumber IS NULL, discNumber,\n"
                        "         trackNumber IS NULL, trackNumber, title COLLATE NOCASE",
                        "WHERE albumId = ?", albumId);
    });
}

std::vector<Album> DesktopLibraryReader::artistAlbums(const std::string& artistId) {
    return read([&](ReadTransaction& tx) {
        auto statement =
            tx.prepare("SELECT * FROM albums\n"
                       "WHERE id IN (SELECT DISTINCT albumId FROM songs WHERE artistId = ?)\n"
                       "ORDER BY COALESCE(year, 0) DESC, name COLLATE NOCASE");
        statement.bindAll(artistId);
        return albumList(tx, statement);
    });
}

std::vector<Track> DesktopLibraryReader::playlistSongs(const std::string& playlistId) {
    return read([&](ReadTransaction& tx) {
        return songList(tx, "SELECT s.*",
                        " FROM songs s\n"
                        "JOIN playlist_songs ps ON ps.songId = s.id\n"
                        "WHERE ps.playlistId = ? ORDER BY ps.position",
                        "WHERE albumId IN (SELECT s2.albumId FROM songs s2\n"
                        "                  JOIN playlist_songs ps2 ON ps2.songId = s2.id"
                        " WHERE ps2.playlistId = ?)",
                        playlistId);
    });
}

// Details ------------------------------------------------------------------------------------

std::optional<std::string> DesktopLibraryReader::setting(const std::string& key) {
    return read([&](ReadTransaction& tx) -> std::optional<std::string> {
        auto statement = tx.prepare("SELECT value FROM settings WHERE key = ?");
        statement.bindAll(key);
        if (!statement.step()) {
            return std::nullopt;
        }
        return statement.row().optional<std::string>("value");
    });
}

std::optional<DesktopLibraryWriter::MetadataEdit>
DesktopLibraryReader::songTags(const std::string& songId) {
    return read([&](ReadTransaction& tx) -> std::optional<DesktopLibraryWriter::MetadataEdit> {
        auto statement =
            tx.prepare("SELECT title, artistName, albumName, albumArtist, composer, genre,\n"
                       "       year, trackNumber, discNumber, lyrics\n"
                       "FROM songs WHERE id = ?");
        statement.bindAll(songId);
        if (!statement.step()) {
            return std::nullopt;
        }
        Row row = statement.row();
        auto text = [&](const char* column) {
            return row.optional<std::string>(column).value_or(std::string());
        };
        auto lyrics = row.optional<std::string>("lyrics");
        return DesktopLibraryWriter::MetadataEdit{
            .title = text("title"),
            .artist = text("artistName"),
            .album = text("albumName"),
            .albumArtist = text("albumArtist"),
            .composer = text("composer"),
            .genre = text("genre"),
            .year = row.optional<int64_t>("year"),
            .trackNumber = row.optional<int64_t>("trackNumber"),
            .discNumber = row.optional<int64_t>("discNumber"),
            .lyrics = lyrics.value_or(std::string()),
            .originalLyrics = lyrics,
        };
    });
}

std::optional<DesktopLibraryWriter::AlbumMetadataEdit>
DesktopLibraryReader::albumInfo(const std::string& albumId) {
    return read([&](ReadTransaction& tx) -> std::optional<DesktopLibraryWriter::AlbumMetadataEdit> {
        auto statement =
            tx.prepare("SELECT name, artistName, genre, year FROM albums WHERE id = ?");
        statement.bindAll(albumId);
        if (!statement.step()) {
            return std::nullopt;
        }
        Row row = statement.row();
        return DesktopLibraryWriter::AlbumMetadataEdit{
            .albumName = row.optional<std::string>("name").value_or(std::string()),
            .albumArtist = row.optional<std::string>("artistName").value_or(std::string()),
            .genre = row.optional<std::string>("genre").value_or(std::string()),
            .year = row.optional<int64_t>("year"),
        };
    });
}

std::optional<TrackLoudness> DesktopLibraryReader::albumLoudness(const std::string& songId) {
    return read([&](ReadTransaction& tx) -> std::optional<TrackLoudness> {
        if (!LibrarySchema::hasLoudnessColumns(tx)) {
            return std::nullopt;
        }
        const std::string current = DesktopLibraryWriter::currentLoudnessSQL();
        auto statement = tx.prepare("SELECT albumId,\n       CASE WHEN " + current +
                                    " THEN loudnessLufs END AS lufs,\n       CASE WHEN " + current +
                                    " THEN truePeakDb END AS peak\n"
                                    "FROM songs WHERE id = ?");
        statement.bindAll(songId);
        if (!statement.step()) {
            return std::nullopt;
        }
        Row row = statement.row();
        auto albumId = row.get<std::string>("albumId");
        TrackLoudness loudness{
            .loudnessLufs = row.optional<double>("lufs"),
            .truePeakDb = row.optional<double>("peak"),
            .albumLoudnessLufs = std::nullopt,
            .albumPeakDb = std::nullopt,
        };
        statement.reset();
        auto albums = albumLoudnessMap(tx, true, "WHERE albumId = ?", albumId);
        if (auto album = albums.find(albumId); album != albums.end()) {
            loudness.albumLoudnessLufs = album->second.lufs;
            loudness.albumPeakDb = album->second.peakDb;
        }
        return loudness;
    });
}

std::vector<DesktopLibraryWriter::WishlistItem> DesktopLibraryReader::wishlist() {
    return read([](ReadTransaction& tx) {
        std::vector<DesktopLibraryWriter::WishlistItem> items;
        if (!LibrarySchema::hasTable(tx, "wishlist")) {
            return items;
        }
        auto statement =
            tx.prepare("SELECT id, source, title, artist, album, artUrl, addedAt, serverSeq\n"
                       "FROM wishlist ORDER BY addedAt DESC");
        while (statement.step()) {
            Row row = statement.row();
            items.push_back(DesktopLibraryWriter::WishlistItem{
                .id = row.get<std::string>("id"),
                .source = row.get<std::string>("source"),
                .title = row.get<std::string>("title"),
                .artist = row.get<std::string>("artist"),
                .album = row.optional<std::string>("album"),
                .artUrl = row.optional<std::string>("artUrl"),
                .addedAt = row.get<int64_t>("addedAt"),
                .serverSeq = row.get<int64_t>("serverSeq"),
            });
        }
        return items;
    });
}

} // namespace vorrata
