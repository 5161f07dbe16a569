#include "database/DesktopLibraryReader.h"

#include "database/LibraryPaths.h"
#include "database/LibraryRows.h"
#include "database/LibrarySchema.h"
#include "database/LibraryTallies.h"
#include "database/LoudnessSteps.h"
#include "database/PlaylistTags.h"
#include "database/SongColumns.h"
#include "lib/sqlite/Row.h"
#include "lib/sqlite/SqliteError.h"
#include "library/CoverTitleStyle.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

namespace vorrata {
namespace {

/** What a song list selects on this file. */
struct SongSelect {
    // The Track columns the file has, with `table` in front of each. A column the file lacks
    // reads as absent, or fails the read when required.
    std::string columns;
    bool hasLoudness = false;
};

SongSelect songSelect(ReadTransaction& tx, std::string_view table) {
    const auto names = LibrarySchema::columns(tx, "songs");
    SongSelect select;
    select.hasLoudness = LibrarySchema::hasLoudnessColumns(names);
    auto add = [&](std::string_view column) {
        if (std::find(names.begin(), names.end(), column) == names.end()) {
            return;
        }
        if (!select.columns.empty()) {
            select.columns += ", ";
        }
        select.columns += std::string(table) + std::string(column);
    };
    // The songs columns a Track is made of.
    for (auto column : SongColumns::kListed) {
        add(column);
    }
    for (auto column : SongColumns::kTrackOnly) {
        add(column);
    }
    if (select.columns.empty()) {
        // Still a valid statement, so that the read fails on the missing columns instead.
        select.columns = std::string(table) + "rowid";
    }
    return select;
}

// Within one read the title index and the table hold the same songs unless the file is
// damaged; a damaged file fails the read like any other corruption SQLite finds.
SqliteError titleIndexMismatch() {
    return SqliteError(SQLITE_CORRUPT, "the songs table and its title index disagree");
}

std::string archivedFilter(ReadTransaction& tx, const char* filter) {
    return LibrarySchema::hasArchivedAtColumn(tx) ? filter : "";
}

// Tallies every song's album and artist id, for the album and artist lists.
SongTallies songTallies(ReadTransaction& tx) {
    SongTallies tallies;
    auto statement = tx.prepare("SELECT albumId, artistId FROM songs");
    while (statement.step()) {
        Row row = statement.row();
        tallies.addRow(row.optional<std::string>("albumId"), row.optional<std::string>("artistId"));
    }
    return tallies;
}

// Tallies the members of the playlists that `rows` lists, one playlist at a time, so a list
// of a few playlists costs only what they hold.
PlaylistTallies playlistTallies(ReadTransaction& tx, const std::vector<PlaylistRow>& rows) {
    PlaylistTallies tallies;
    auto members = tx.prepare("SELECT ps.position, s.albumArtPath FROM playlist_songs ps\n"
                              "LEFT JOIN songs s ON s.id = ps.songId\n"
                              "WHERE ps.playlistId = ?");
    for (const auto& playlist : rows) {
        members.reset();
        members.bindAll(playlist.id);
        while (members.step()) {
            Row row = members.row();
            tallies.add(playlist.id, row.get<int64_t>("position"),
                        row.optional<std::string>("albumArtPath"));
        }
    }
    return tallies;
}

std::vector<PlaylistRow> playlistRows(Statement& statement) {
    std::vector<PlaylistRow> rows;
    while (statement.step()) {
        rows.push_back(PlaylistRow::decode(statement.row()));
    }
    return rows;
}

} // namespace

DesktopLibraryReader::DesktopLibraryReader()
    : DesktopLibraryReader(LibraryPaths::databaseFile().string()) {}

DesktopLibraryReader::DesktopLibraryReader(const std::string& path)
    : mConnection(path, OpenMode::ReadOnly) {}

std::unique_ptr<DesktopLibraryReader::HeldRead> DesktopLibraryReader::holdRead() {
    std::unique_ptr<HeldRead> held(new HeldRead(*this));
    try {
        held->mTransaction.emplace(mConnection);
    } catch (const std::exception&) {
        // Each operation then begins its own read, and that one reports the failure.
        return nullptr;
    }
    mHeld = &*held->mTransaction;
    mHolder.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return held;
}

DesktopLibraryReader::HeldRead::~HeldRead() {
    if (mTransaction) {
        mReader.mHolder.store(std::thread::id(), std::memory_order_relaxed);
        mReader.mHeld = nullptr;
    }
}

// Derived maps -------------------------------------------------------------------------------

std::string DesktopLibraryReader::currentLoudnessColumns(bool hasLoudness) {
    if (!hasLoudness) {
        return {};
    }
    const std::string current = LoudnessSteps::currentLoudnessSQL();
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
    const std::string current = LoudnessSteps::currentLoudnessSQL();
    auto statement = tx.cached("SELECT albumId, durationMs,\n       CASE WHEN " + current +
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

std::vector<Track> DesktopLibraryReader::songList(ReadTransaction& tx, std::string_view table,
                                                  std::string_view from,
                                                  std::string_view loudnessCondition,
                                                  const std::string& argument) {
    // One probe serves the columns and the album map: the read sees one snapshot.
    const SongSelect select = songSelect(tx, table);
    // The album map comes first so that each row becomes its Track at once.
    auto albums = albumLoudnessMap(tx, select.hasLoudness, loudnessCondition, argument);
    auto statement = tx.cached("SELECT " + select.columns +
                               currentLoudnessColumns(select.hasLoudness) + std::string(from));
    statement.bindAll(argument);
    std::vector<Track> tracks;
    std::optional<TrackColumns> columns; // after the first step, which may recompile
    while (statement.step()) {
        if (!columns) {
            columns.emplace(statement);
        }
        Track& track = tracks.emplace_back(trackFromSongRow(statement.row(), *columns));
        if (auto album = albums.find(track.albumId); album != albums.end()) {
            track.albumLoudnessLufs = album->second.lufs;
            track.albumPeakDb = album->second.peakDb;
        }
    }
    return tracks;
}

std::vector<Track> DesktopLibraryReader::allSongs(ReadTransaction& tx) {
    const SongSelect select = songSelect(tx, "");

    // The order comes from the title index alone; the rows are then read in storage order,
    // which spares every song a look-up in a random place of the file. Both reads see the same
    // snapshot, so they meet the same rows, and equal titles keep the index's order.
    std::vector<std::pair<int64_t, size_t>> places; // rowid, place in the list
    {
        auto order = tx.cached("SELECT rowid FROM songs ORDER BY title COLLATE NOCASE");
        while (order.step()) {
            places.emplace_back(order.row().get<int64_t>(0), places.size());
        }
    }
    std::sort(places.begin(), places.end());

    // Every song is read here anyway, so the album loudness comes from the same rows instead
    // of a second pass over the whole table.
    struct AlbumSongs {
        std::vector<LoudnessSample> samples;
        std::vector<size_t> places;
    };
    std::unordered_map<std::string, AlbumSongs, TextHash, std::equal_to<>> albums;

    const std::string current = LoudnessSteps::currentLoudnessSQL();
    auto rows = tx.cached("SELECT rowid AS songRowid, " + select.columns +
                          currentLoudnessColumns(select.hasLoudness) +
                          (select.hasLoudness ? ", " + current + " AS measured" : "") +
                          " FROM songs ORDER BY rowid");
    std::vector<Track> tracks(places.size());
    std::optional<TrackColumns> columns; // after the first step, which may recompile
    size_t next = 0;
    while (rows.step()) {
        Row row = rows.row();
        if (!columns) {
            columns.emplace(rows);
        }
        if (next == places.size() || row.get<int64_t>("songRowid") != places[next].first) {
            throw titleIndexMismatch();
        }
        const size_t place = places[next++].second;
        Track& track = tracks[place] = trackFromSongRow(row, *columns);
        if (select.hasLoudness) {
            auto album = albums.find(track.albumId);
            if (album == albums.end()) {
                album = albums.emplace(track.albumId, AlbumSongs{}).first;
            }
            album->second.samples.push_back(LoudnessSample{
                .lufs = track.loudnessLufs,
                .peakDb = track.truePeakDb,
                .durationMs = track.durationMs,
                .measured = row.optional<int64_t>("measured") == 1,
            });
            album->second.places.push_back(place);
        }
    }
    if (next != places.size()) {
        throw titleIndexMismatch();
    }
    for (const auto& [albumId, album] : albums) {
        if (auto loudness = Normalization::albumLoudness(album.samples)) {
            for (size_t place : album.places) {
                tracks[place].albumLoudnessLufs = loudness->lufs;
                tracks[place].albumPeakDb = loudness->peakDb;
            }
        }
    }
    return tracks;
}

std::vector<Album> DesktopLibraryReader::albumList(Statement& statement,
                                                   const SongTallies& tallies) {
    std::vector<Album> albums;
    while (statement.step()) {
        auto row = AlbumRow::decode(statement.row());
        std::string artistId = tallies.albumArtistId(row.id);
        const int64_t trackCount = tallies.albumSongCount(row.id);
        albums.push_back(Album{
            .id = std::move(row.id),
            .name = std::move(row.name),
            .artistName = std::move(row.artistName),
            .artistId = std::move(artistId),
            .year = row.year,
            .trackCount = trackCount,
            .artPath = std::move(row.artPath),
        });
    }
    return albums;
}

std::vector<Artist> DesktopLibraryReader::artistList(Statement& statement,
                                                     const SongTallies& tallies) {
    std::vector<Artist> artists;
    while (statement.step()) {
        auto row = ArtistRow::decode(statement.row());
        const int64_t albumCount = tallies.artistAlbumCount(row.id);
        const int64_t trackCount = tallies.artistSongCount(row.id);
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

std::vector<Playlist> DesktopLibraryReader::playlistList(std::vector<PlaylistRow> rows,
                                                         const PlaylistTallies& tallies) {
    std::vector<Playlist> playlists;
    playlists.reserve(rows.size());
    for (auto& row : rows) {
        auto trackArtPaths = tallies.artPaths(row.id, row.isAuto.value_or(false));
        const int64_t trackCount = tallies.songCount(row.id);
        playlists.push_back(Playlist{
            .id = std::move(row.id),
            .name = std::move(row.name),
            .trackCount = trackCount,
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

namespace {

std::string activePlaylistsSql(ReadTransaction& tx) {
    return "SELECT * FROM playlists " + archivedFilter(tx, "WHERE archivedAt IS NULL") +
           "\nORDER BY isAuto DESC, name COLLATE NOCASE";
}

constexpr const char* kArchivedPlaylistsSql =
    "SELECT * FROM playlists WHERE archivedAt IS NOT NULL ORDER BY archivedAt DESC";

std::string recentPlaylistsSql(ReadTransaction& tx) {
    return "SELECT * FROM playlists WHERE lastPlayed > 0 " +
           archivedFilter(tx, "AND archivedAt IS NULL") + "\nORDER BY lastPlayed DESC LIMIT ?";
}

constexpr const char* kAlbumsSql = "SELECT * FROM albums ORDER BY name COLLATE NOCASE";
constexpr const char* kRecentAlbumsSql = "SELECT * FROM albums WHERE lastPlayed > 0\n"
                                         "ORDER BY lastPlayed DESC LIMIT ?";
constexpr const char* kArtistsSql = "SELECT * FROM artists ORDER BY name COLLATE NOCASE";
constexpr const char* kRecentArtistsSql = "SELECT * FROM artists WHERE lastPlayed > 0\n"
                                          "ORDER BY lastPlayed DESC LIMIT ?";

} // namespace

std::vector<Playlist> DesktopLibraryReader::playlistListOf(ReadTransaction& tx,
                                                           Statement& statement) {
    auto rows = playlistRows(statement);
    auto tallies = playlistTallies(tx, rows);
    return playlistList(std::move(rows), tallies);
}

std::vector<Playlist> DesktopLibraryReader::playlists() {
    return read([](ReadTransaction& tx) {
        auto statement = tx.prepare(activePlaylistsSql(tx));
        return playlistListOf(tx, statement);
    });
}

std::vector<Album> DesktopLibraryReader::albums() {
    return read([](ReadTransaction& tx) {
        auto statement = tx.prepare(kAlbumsSql);
        return albumList(statement, songTallies(tx));
    });
}

std::vector<Artist> DesktopLibraryReader::artists() {
    return read([](ReadTransaction& tx) {
        auto statement = tx.prepare(kArtistsSql);
        return artistList(statement, songTallies(tx));
    });
}

std::vector<Track> DesktopLibraryReader::songs() {
    return read([](ReadTransaction& tx) { return allSongs(tx); });
}

std::vector<Playlist> DesktopLibraryReader::archivedPlaylists() {
    return read([](ReadTransaction& tx) -> std::vector<Playlist> {
        if (!LibrarySchema::hasArchivedAtColumn(tx)) {
            return {};
        }
        auto statement = tx.prepare(kArchivedPlaylistsSql);
        return playlistListOf(tx, statement);
    });
}

std::vector<Album> DesktopLibraryReader::recentAlbums(int64_t limit) {
    return read([&](ReadTransaction& tx) {
        auto statement = tx.prepare(kRecentAlbumsSql);
        statement.bindAll(limit);
        return albumList(statement, songTallies(tx));
    });
}

std::vector<Artist> DesktopLibraryReader::recentArtists(int64_t limit) {
    return read([&](ReadTransaction& tx) {
        auto statement = tx.prepare(kRecentArtistsSql);
        statement.bindAll(limit);
        return artistList(statement, songTallies(tx));
    });
}

std::vector<Playlist> DesktopLibraryReader::recentPlaylists(int64_t limit) {
    return read([&](ReadTransaction& tx) {
        auto statement = tx.prepare(recentPlaylistsSql(tx));
        statement.bindAll(limit);
        return playlistListOf(tx, statement);
    });
}

LibraryLists DesktopLibraryReader::reload(int64_t recentLimit) {
    return read([&](ReadTransaction& tx) {
        LibraryLists lists;
        lists.songs = allSongs(tx);

        // The counts, album artists and cover art all follow from the songs just read and
        // the playlist members, so no list pays for its own pass over the songs.
        SongTallies songs;
        std::unordered_map<std::string_view, const std::optional<std::string>*> artOfSong;
        artOfSong.reserve(lists.songs.size());
        for (const auto& track : lists.songs) {
            songs.add(track.albumId, track.artistId);
            artOfSong.emplace(track.id, &track.albumArtPath);
        }
        PlaylistTallies members;
        {
            auto statement = tx.prepare("SELECT playlistId, songId, position FROM playlist_songs");
            const std::optional<std::string> noArt;
            while (statement.step()) {
                Row row = statement.row();
                auto playlistId = row.optional<std::string>("playlistId");
                if (!playlistId) {
                    continue;
                }
                auto songId = row.optional<std::string>("songId");
                auto art = songId ? artOfSong.find(*songId) : artOfSong.end();
                members.add(*playlistId, row.get<int64_t>("position"),
                            art == artOfSong.end() ? noArt : *art->second);
            }
        }

        auto active = tx.prepare(activePlaylistsSql(tx));
        lists.playlists = playlistList(playlistRows(active), members);
        auto albums = tx.prepare(kAlbumsSql);
        lists.albums = albumList(albums, songs);
        auto artists = tx.prepare(kArtistsSql);
        lists.artists = artistList(artists, songs);
        if (LibrarySchema::hasArchivedAtColumn(tx)) {
            auto archived = tx.prepare(kArchivedPlaylistsSql);
            lists.archivedPlaylists = playlistList(playlistRows(archived), members);
        }
        auto recentAlbums = tx.prepare(kRecentAlbumsSql);
        recentAlbums.bindAll(recentLimit);
        lists.recentAlbums = albumList(recentAlbums, songs);
        auto recentArtists = tx.prepare(kRecentArtistsSql);
        recentArtists.bindAll(recentLimit);
        lists.recentArtists = artistList(recentArtists, songs);
        auto recentPlaylists = tx.prepare(recentPlaylistsSql(tx));
        recentPlaylists.bindAll(std::max<int64_t>(1, static_cast<int64_t>(lists.playlists.size())));
        lists.recentPlaylists = playlistList(playlistRows(recentPlaylists), members);
        return lists;
    });
}

std::vector<Track> DesktopLibraryReader::albumSongs(const std::string& albumId) {
    return read([&](ReadTransaction& tx) {
        return songList(tx, "",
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
        return albumList(statement, songTallies(tx));
    });
}

std::vector<Track> DesktopLibraryReader::playlistSongs(const std::string& playlistId) {
    return read([&](ReadTransaction& tx) {
        return songList(tx, "s.",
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

void DesktopLibraryReader::unmapFile() {
    std::lock_guard lock(mMutex);
    mConnection.exec("PRAGMA mmap_size = 0");
}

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

std::optional<MetadataEdit> DesktopLibraryReader::songTags(const std::string& songId) {
    return read([&](ReadTransaction& tx) -> std::optional<MetadataEdit> {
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
        return MetadataEdit{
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

std::optional<AlbumMetadataEdit> DesktopLibraryReader::albumInfo(const std::string& albumId) {
    return read([&](ReadTransaction& tx) -> std::optional<AlbumMetadataEdit> {
        auto statement =
            tx.prepare("SELECT name, artistName, genre, year FROM albums WHERE id = ?");
        statement.bindAll(albumId);
        if (!statement.step()) {
            return std::nullopt;
        }
        Row row = statement.row();
        AlbumMetadataEdit info{
            .albumName = row.optional<std::string>("name").value_or(std::string()),
            .albumArtist = row.optional<std::string>("artistName").value_or(std::string()),
            .genre = row.optional<std::string>("genre").value_or(std::string()),
            .year = row.optional<int64_t>("year"),
        };
        // A scan fills the songs' genres, not the album's: when every song carries the same
        // one, that is the album's genre, as the bulk edit shows a shared value.
        auto shared =
            tx.prepare("SELECT CASE WHEN COUNT(*) > 0 AND COUNT(NULLIF(genre, '')) = COUNT(*)\n"
                       "    AND MIN(genre) = MAX(genre) THEN MIN(genre) END AS genre\n"
                       "FROM songs WHERE albumId = ?");
        shared.bindAll(albumId);
        if (shared.step()) {
            if (auto genre = shared.row().optional<std::string>("genre")) {
                info.genre = std::move(*genre);
            }
        }
        return info;
    });
}

std::optional<TrackLoudness> DesktopLibraryReader::albumLoudness(const std::string& songId) {
    return read([&](ReadTransaction& tx) -> std::optional<TrackLoudness> {
        if (!LibrarySchema::hasLoudnessColumns(tx)) {
            return std::nullopt;
        }
        const std::string current = LoudnessSteps::currentLoudnessSQL();
        auto statement = tx.cached("SELECT albumId,\n       CASE WHEN " + current +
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

std::vector<WishlistItem> DesktopLibraryReader::wishlist() {
    return read([](ReadTransaction& tx) {
        std::vector<WishlistItem> items;
        if (!LibrarySchema::hasTable(tx, "wishlist")) {
            return items;
        }
        auto statement =
            tx.prepare("SELECT id, source, title, artist, album, artUrl, addedAt, serverSeq\n"
                       "FROM wishlist ORDER BY addedAt DESC");
        while (statement.step()) {
            Row row = statement.row();
            items.push_back(WishlistItem{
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
