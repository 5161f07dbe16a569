// The library lists are computed in one pass over the songs and playlist members instead of a
// grouped statement per count. These tests hold them to the grouped statements' answers on a
// random library full of ties, and the one-read reload to the single lists.

#include "database/DesktopLibraryReader.h"

#include "database/DatabaseOwner.h"
#include "database/LibraryDatabase.h"
#include "lib/sqlite/Connection.h"
#include "lib/sqlite/Row.h"
#include "lib/sqlite/SqliteError.h"

#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace vorrata {
namespace {

using Ids = std::vector<std::string>;

template <class T> Ids idsOf(const std::vector<T>& items) {
    Ids ids;
    for (const auto& item : items) {
        ids.push_back(item.id);
    }
    return ids;
}

// Songs spread over few albums and artists, so that albums share artists with equal song
// counts; titles that differ only in case; playlists holding missing songs, songs without
// art and equal positions; stale and missing loudness; archived and played playlists.
void fillRandomLibrary(WriteTransaction& tx, unsigned seed, int songs = 160) {
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const char* titles[] = {"abc", "ABC", "Abc", "b", "B", "é", "É", "", "zeta", "Zeta"};
    for (int a = 0; a < 12; ++a) {
        test::insertAlbum(tx, "al" + std::to_string(a), "album " + std::to_string(pick(5)),
                          pick(3) ? std::optional<int64_t>(1990 + pick(4)) : std::nullopt,
                          pick(2) ? std::optional<int64_t>(pick(3)) : std::nullopt);
    }
    for (int r = 0; r < 6; ++r) {
        test::insertArtist(tx, "ar" + std::to_string(r), "artist " + std::to_string(pick(3)),
                           std::nullopt, pick(2) ? std::optional<int64_t>(pick(4)) : std::nullopt);
    }
    Ids songIds;
    for (int s = 0; s < songs; ++s) {
        std::string id = "s" + std::to_string(s);
        // Album 11 has no songs; artist ids "ar6" and "ar7" have songs but no artists row.
        test::insertSong(tx, {
                                 .id = id,
                                 .title = titles[pick(10)],
                                 .albumId = "al" + std::to_string(pick(11)),
                                 .artistId = "ar" + std::to_string(pick(8)),
                                 .durationMs = pick(4) * 1000,
                                 .albumArtPath = pick(4) ? std::optional<std::string>(
                                                               "/art/" + std::to_string(pick(20)))
                                                         : std::nullopt,
                             });
        if (pick(5)) {
            test::measure(tx, id, -5.0 - pick(20),
                          pick(2) ? std::optional<double>(-pick(3)) : std::nullopt);
        }
        songIds.push_back(id);
    }
    // Songs changed after they were measured.
    tx.exec("UPDATE songs SET lastModified = lastModified + 1 WHERE rowid % 23 = 0");
    auto member = tx.prepare(
        "INSERT OR IGNORE INTO playlist_songs (playlistId, songId, position) VALUES (?, ?, ?)");
    for (int p = 0; p < 14; ++p) {
        std::string id = "p" + std::to_string(p);
        test::insertPlaylist(tx, id, "list " + std::to_string(pick(4)),
                             pick(3) ? std::optional<int64_t>(pick(3)) : std::nullopt);
        tx.prepare("UPDATE playlists SET archivedAt = ?, lastPlayed = ? WHERE id = ?")
            .bindAll(pick(4) ? std::nullopt : std::optional<int64_t>(pick(3)),
                     pick(2) ? std::optional<int64_t>(pick(5)) : std::nullopt, id)
            .run();
        for (int k = pick(40); k > 0; --k) {
            member.reset();
            member.bindAll(id, pick(12) ? songIds[pick(songs)] : "gone" + std::to_string(k),
                           pick(25));
            member.run();
        }
    }
}

// The grouped statements the lists used to run, read straight from the file.
class GroupedStatements {
public:
    explicit GroupedStatements(const std::string& path) : mConnection(path, OpenMode::ReadOnly) {}

    std::map<std::string, int64_t> counts(const char* sql) {
        std::map<std::string, int64_t> counts;
        auto statement = mConnection.prepare(sql);
        while (statement.step()) {
            Row row = statement.row();
            if (auto key = row.optional<std::string>("k")) {
                counts[*key] = row.get<int64_t>("n");
            }
        }
        return counts;
    }

    std::map<std::string, std::string> albumArtists() {
        std::map<std::string, std::string> artists;
        auto statement = mConnection.prepare("SELECT albumId AS k, artistId AS v, COUNT(*) AS n\n"
                                             "FROM songs GROUP BY albumId, artistId\n"
                                             "ORDER BY n ASC, v ASC");
        while (statement.step()) {
            Row row = statement.row();
            artists[row.get<std::string>("k")] = row.get<std::string>("v");
        }
        return artists;
    }

    Ids artPaths(const std::string& playlistId, bool automatic) {
        auto statement = mConnection.prepare(
            std::string("SELECT s.albumArtPath FROM playlist_songs ps\n"
                        "JOIN songs s ON s.id = ps.songId\n"
                        "WHERE ps.playlistId = ? AND s.albumArtPath IS NOT NULL\n"
                        "GROUP BY s.albumArtPath\n"
                        "ORDER BY ") +
            (automatic ? "MIN(ps.position) ASC" : "MAX(ps.position) DESC") + " LIMIT 16");
        statement.bindAll(playlistId);
        Ids paths;
        while (statement.step()) {
            paths.push_back(statement.row().get<std::string>("albumArtPath"));
        }
        return paths;
    }

    Ids songOrder() {
        auto statement = mConnection.prepare("SELECT id FROM songs ORDER BY title COLLATE NOCASE");
        Ids ids;
        while (statement.step()) {
            ids.push_back(statement.row().get<std::string>("id"));
        }
        return ids;
    }

private:
    Connection mConnection;
};

template <class Map> typename Map::mapped_type valueOr(const Map& map, const std::string& key) {
    auto found = map.find(key);
    return found == map.end() ? typename Map::mapped_type{} : found->second;
}

void expectSameLists(const LibraryLists& lists, const LibraryLists& expected) {
    EXPECT_EQ(lists.songs, expected.songs);
    EXPECT_EQ(lists.albums, expected.albums);
    EXPECT_EQ(lists.artists, expected.artists);
    EXPECT_EQ(lists.playlists, expected.playlists);
    EXPECT_EQ(lists.archivedPlaylists, expected.archivedPlaylists);
    EXPECT_EQ(lists.recentAlbums, expected.recentAlbums);
    EXPECT_EQ(lists.recentArtists, expected.recentArtists);
    EXPECT_EQ(lists.recentPlaylists, expected.recentPlaylists);
}

class LibraryListsTest : public testing::TestWithParam<unsigned> {
protected:
    void SetUp() override {
        DatabaseOwner owner(mPath);
        LibraryDatabase& database = owner.database();
        database.write([](WriteTransaction& tx) { fillRandomLibrary(tx, GetParam()); });
    }

    std::string mPath = test::newLibraryPath();
};

TEST_P(LibraryListsTest, CountsArtistsArtAndOrderMatchTheGroupedStatements) {
    DesktopLibraryReader reader(DesktopLibraryReader::unowned, mPath);
    GroupedStatements grouped(mPath);

    auto albumSongs =
        grouped.counts("SELECT albumId AS k, COUNT(*) AS n FROM songs GROUP BY albumId");
    auto albumArtists = grouped.albumArtists();
    auto albums = reader.albums();
    ASSERT_EQ(albums.size(), 12u);
    for (const auto& album : albums) {
        SCOPED_TRACE(album.id);
        EXPECT_EQ(album.trackCount, valueOr(albumSongs, album.id));
        EXPECT_EQ(album.artistId, valueOr(albumArtists, album.id));
    }

    auto artistAlbums = grouped.counts(
        "SELECT artistId AS k, COUNT(DISTINCT albumId) AS n FROM songs GROUP BY artistId");
    auto artistSongs =
        grouped.counts("SELECT artistId AS k, COUNT(*) AS n FROM songs GROUP BY artistId");
    for (const auto& artist : reader.artists()) {
        SCOPED_TRACE(artist.id);
        EXPECT_EQ(artist.albumCount, valueOr(artistAlbums, artist.id));
        EXPECT_EQ(artist.trackCount, valueOr(artistSongs, artist.id));
    }

    auto playlistSongs = grouped.counts(
        "SELECT playlistId AS k, COUNT(*) AS n FROM playlist_songs GROUP BY playlistId");
    auto playlists = reader.playlists();
    auto archived = reader.archivedPlaylists();
    playlists.insert(playlists.end(), archived.begin(), archived.end());
    ASSERT_EQ(playlists.size(), 14u);
    for (const auto& playlist : playlists) {
        SCOPED_TRACE(playlist.id);
        EXPECT_EQ(playlist.trackCount, valueOr(playlistSongs, playlist.id));
        // Whether a playlist is automatic is not part of the value; both orders must match
        // one of the statements, and the order decides which.
        auto first = grouped.artPaths(playlist.id, true);
        auto latest = grouped.artPaths(playlist.id, false);
        EXPECT_TRUE(playlist.trackArtPaths == first || playlist.trackArtPaths == latest);
    }

    EXPECT_EQ(idsOf(reader.songs()), grouped.songOrder())
        << "equal titles keep the title index's order";
}

TEST_P(LibraryListsTest, AutomaticAndOrdinaryArtOrdersMatchTheStatement) {
    // The same members read once as an ordinary and once as an automatic playlist.
    {
        DatabaseOwner owner(mPath);
        LibraryDatabase& database = owner.database();
        test::execute(database, "UPDATE playlists SET isAuto = 0, archivedAt = NULL");
    }
    DesktopLibraryReader reader(DesktopLibraryReader::unowned, mPath);
    GroupedStatements grouped(mPath);
    for (const auto& playlist : reader.playlists()) {
        EXPECT_EQ(playlist.trackArtPaths, grouped.artPaths(playlist.id, false)) << playlist.id;
    }
    {
        DatabaseOwner owner(mPath);
        LibraryDatabase& database = owner.database();
        test::execute(database, "UPDATE playlists SET isAuto = 1");
    }
    for (const auto& playlist : reader.playlists()) {
        EXPECT_EQ(playlist.trackArtPaths, grouped.artPaths(playlist.id, true)) << playlist.id;
    }
}

TEST_P(LibraryListsTest, ReloadGivesWhatEachListGives) {
    DesktopLibraryReader reader(DesktopLibraryReader::unowned, mPath);
    const LibraryLists lists = reader.reload();
    const auto playlists = reader.playlists();
    EXPECT_EQ(lists.playlists, playlists);
    EXPECT_EQ(lists.albums, reader.albums());
    EXPECT_EQ(lists.artists, reader.artists());
    EXPECT_EQ(lists.songs, reader.songs());
    EXPECT_EQ(lists.archivedPlaylists, reader.archivedPlaylists());
    EXPECT_EQ(lists.recentAlbums, reader.recentAlbums(20));
    EXPECT_EQ(lists.recentArtists, reader.recentArtists(20));
    EXPECT_EQ(lists.recentPlaylists,
              reader.recentPlaylists(std::max<int64_t>(1, static_cast<int64_t>(playlists.size()))));
    EXPECT_EQ(reader.reload(3).recentAlbums, reader.recentAlbums(3));

    // Album loudness in the whole list agrees with the album's own list.
    for (const auto& album : lists.albums) {
        for (const auto& track : reader.albumSongs(album.id)) {
            auto inList = std::find_if(lists.songs.begin(), lists.songs.end(),
                                       [&](const Track& t) { return t.id == track.id; });
            ASSERT_NE(inList, lists.songs.end());
            EXPECT_EQ(*inList, track);
        }
    }
}

// The model lends a replaced song list's memory to the next reload. Songs read into it must be
// what a read into nothing gives, whatever it held (here a value in every field that no song of
// the library has) and whether it is shorter or longer than the library.
TEST_P(LibraryListsTest, SongsReadIntoAnEarlierListAreWhatAFreshReadGives) {
    const Track junk{
        .id = "junk id that is longer than any short text",
        .title = "junk title",
        .artistName = "junk artist",
        .albumName = "junk album",
        .albumId = "junk album id",
        .artistId = "junk artist id",
        .albumArtist = "junk album artist",
        .trackNumber = 99,
        .discNumber = 98,
        .durationMs = 97,
        .filePath = "/junk/path/that/is/longer/than/any/short/text.mp3",
        .albumArtPath = "/junk/art.jpg",
        .isFavorite = true,
        .year = 1901,
        .mimeType = "audio/junk",
        .bitrate = 96,
        .loudnessLufs = 1.5,
        .truePeakDb = 2.5,
        .albumLoudnessLufs = 3.5,
        .albumPeakDb = 4.5,
    };
    DesktopLibraryReader reader(DesktopLibraryReader::unowned, mPath);
    const LibraryLists fresh = reader.reload();
    const size_t count = fresh.songs.size();
    ASSERT_EQ(count, 160u);
    for (const size_t held : {count / 2, count, count + 7}) {
        SCOPED_TRACE(held);
        const LibraryLists reused = reader.reload(20, std::vector<Track>(held, junk));
        EXPECT_EQ(reused.songs, fresh.songs);
        EXPECT_EQ(reused.albums, fresh.albums);
        EXPECT_EQ(reused.playlists, fresh.playlists);
    }
    // A list just read lends itself to the next read of a changed library.
    {
        DatabaseOwner owner(mPath);
        LibraryDatabase& database = owner.database();
        test::execute(database, "UPDATE songs SET title = title || ' again', isFavorite = 1"
                                " WHERE rowid % 3 = 0;"
                                "DELETE FROM songs WHERE rowid % 7 = 0");
    }
    const LibraryLists changed = reader.reload(20, reader.reload().songs);
    EXPECT_EQ(changed.songs,
              DesktopLibraryReader(DesktopLibraryReader::unowned, mPath).reload().songs);
}

// Whether the process maps the file at `path` (its WAL index aside).
bool isMapped(const std::string& path) {
    std::ifstream maps("/proc/self/maps");
    const std::string suffix = " " + std::filesystem::canonical(path).string();
    for (std::string line; std::getline(maps, line);) {
        if (line.size() >= suffix.size() &&
            line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0) {
            return true;
        }
    }
    return false;
}

// After a whole read the reader lets go of the file's mapping and reads the same through it.
TEST_P(LibraryListsTest, AnUnmappedReaderReadsTheSameLists) {
    DesktopLibraryReader reader(DesktopLibraryReader::unowned, mPath);
    const LibraryLists mapped = reader.reload();
    ASSERT_TRUE(isMapped(mPath)) << "a reader maps the file it reads";
    reader.unmapFile();
    EXPECT_FALSE(isMapped(mPath));
    const LibraryLists unmapped = reader.reload();
    EXPECT_FALSE(isMapped(mPath));
    expectSameLists(unmapped, mapped);
    reader.mapFile();
    EXPECT_EQ(reader.reload().songs, mapped.songs);
    EXPECT_TRUE(isMapped(mPath)) << "mapped again for the next whole read";
}

INSTANTIATE_TEST_SUITE_P(Seeds, LibraryListsTest, testing::Range(1u, 7u));

// A library large enough that a reload given a helper reads half of its songs on the helper's
// thread (on a machine of more than one core): every album and artist has songs in both halves.
class LibraryListsWithHelperTest : public testing::TestWithParam<unsigned> {
protected:
    static constexpr int kSongs = 2400;

    void SetUp() override {
        DatabaseOwner owner(mPath);
        LibraryDatabase& database = owner.database();
        database.write([](WriteTransaction& tx) { fillRandomLibrary(tx, GetParam(), kSongs); });
    }

    std::string mPath = test::newLibraryPath();
};

// The halves' album loudness, album artists and counts add up to what one read finds, whether
// the helper reads, declines (its version is not the file's any more) or is the reader itself.
TEST_P(LibraryListsWithHelperTest, AReloadWithAHelperGivesWhatOneReaderGives) {
    DesktopLibraryReader reader(DesktopLibraryReader::unowned, mPath);
    const LibraryLists alone = reader.reload();
    ASSERT_EQ(alone.songs.size(), static_cast<size_t>(kSongs));
    DesktopLibraryReader helper(DesktopLibraryReader::unowned, mPath);
    helper.unmapFile();
    const struct {
        const char* name;
        DesktopLibraryReader* reader;
        int64_t versionLag;
    } cases[] = {
        {"a helper that reads", &helper, 0},
        {"a helper whose version has passed", &helper, 1},
        {"the reader as its own helper", &reader, 0},
    };
    for (const auto& helping : cases) {
        SCOPED_TRACE(helping.name);
        const ReloadHelper lent{helping.reader, helping.reader->dataVersion() - helping.versionLag};
        expectSameLists(reader.reload(20, {}, lent), alone);
    }
    // Into the memory of an earlier list, as the library model reads.
    const LibraryLists again = reader.reload(20, reader.reload().songs,
                                             ReloadHelper{&helper, helper.dataVersion()});
    expectSameLists(again, alone);
}

// A commit after the reload's read began is not in its lists, not even in the half the helper
// would read: the helper then sees another snapshot, so the reader reads that half itself.
TEST_P(LibraryListsWithHelperTest, ACommitAfterTheReadBeganStaysOutOfTheHelpersHalf) {
    DesktopLibraryReader reader(DesktopLibraryReader::unowned, mPath);
    DesktopLibraryReader helper(DesktopLibraryReader::unowned, mPath);
    const int64_t helperVersion = helper.dataVersion();
    auto held = reader.holdRead();
    ASSERT_TRUE(held);
    const LibraryLists before = reader.reload();
    {
        DatabaseOwner owner(mPath);
        LibraryDatabase& database = owner.database();
        test::execute(database, "UPDATE songs SET title = 'changed ' || title,"
                                " albumId = 'al0', isFavorite = 1 - isFavorite");
    }
    expectSameLists(reader.reload(20, {}, ReloadHelper{&helper, helperVersion}), before);
    held.reset();
    const LibraryLists after = reader.reload(20, {}, ReloadHelper{&helper, helper.dataVersion()});
    const auto al0 = std::find_if(after.albums.begin(), after.albums.end(),
                                  [](const Album& album) { return album.id == "al0"; });
    ASSERT_NE(al0, after.albums.end());
    EXPECT_EQ(al0->trackCount, kSongs);
    expectSameLists(after, DesktopLibraryReader(DesktopLibraryReader::unowned, mPath).reload());
}

INSTANTIATE_TEST_SUITE_P(Seeds, LibraryListsWithHelperTest, testing::Range(1u, 4u));

// A library large enough that a reload reads its songs in stretches on readers of the file it
// opens itself (where the test may run on four cores or more), beside a lent helper or without
// one; not inside a read the thread holds, whose snapshot began before any reader it could open.
TEST(LibraryListsLargeTest, AReloadReadingOnReadersOfItsOwnGivesWhatEachListGives) {
    const std::string path = test::newLibraryPath();
    {
        DatabaseOwner owner(path);
        owner.database().write([](WriteTransaction& tx) { fillRandomLibrary(tx, 5, 12000); });
    }
    ASSERT_GE(std::filesystem::file_size(path), uintmax_t{1} << 20)
        << "a file this small is read by the reload's reader alone";
    DesktopLibraryReader reader(DesktopLibraryReader::unowned, path);
    const auto playlists = reader.playlists();
    const LibraryLists each{
        playlists,
        reader.albums(),
        reader.artists(),
        reader.songs(),
        reader.archivedPlaylists(),
        reader.recentAlbums(20),
        reader.recentArtists(20),
        reader.recentPlaylists(std::max<int64_t>(1, static_cast<int64_t>(playlists.size()))),
    };
    ASSERT_EQ(each.songs.size(), 12000U);
    {
        SCOPED_TRACE("readers of its own");
        expectSameLists(reader.reload(), each);
    }
    DesktopLibraryReader helper(DesktopLibraryReader::unowned, path);
    {
        SCOPED_TRACE("a lent helper and a reader of its own");
        expectSameLists(reader.reload(20, {}, ReloadHelper{&helper, helper.dataVersion()}), each);
    }
    {
        SCOPED_TRACE("inside a held read");
        auto held = reader.holdRead();
        ASSERT_TRUE(held);
        expectSameLists(reader.reload(), each);
    }
}

// A file made elsewhere may lack columns the lists read: optional ones read as absent,
// a missing required one fails the read, as when every column was taken.
TEST(LibraryListsOldFileTest, MissingSongColumnsReadAsAbsentOrFailTheRead) {
    const std::string path = test::newLibraryPath();
    {
        Connection connection(path, OpenMode::ReadWriteCreate);
        connection.exec(
            "CREATE TABLE songs (id TEXT PRIMARY KEY, title TEXT, artistName TEXT,"
            " albumName TEXT, albumId TEXT, artistId TEXT, trackNumber INTEGER,"
            " discNumber INTEGER, durationMs INTEGER, filePath TEXT, isFavorite INTEGER);"
            "INSERT INTO songs VALUES ('s1', 'One', 'A', 'B', 'b', 'a', 1, 1, 1000, '/m/1.mp3',"
            " 0);"
            "CREATE TABLE playlist_songs (playlistId TEXT, songId TEXT, position INTEGER)");
    }
    DesktopLibraryReader reader(DesktopLibraryReader::unowned, path);
    auto songs = reader.songs();
    ASSERT_EQ(songs.size(), 1u);
    EXPECT_EQ(songs[0].title, "One");
    EXPECT_FALSE(songs[0].mimeType);
    EXPECT_FALSE(songs[0].bitrate);
    EXPECT_FALSE(songs[0].albumArtPath);
    EXPECT_EQ(reader.albumSongs("b").size(), 1u);

    {
        Connection connection(path, OpenMode::ReadWriteCreate);
        connection.exec("ALTER TABLE songs DROP COLUMN filePath");
    }
    // A reader takes the file's layout when it opens.
    DesktopLibraryReader without(DesktopLibraryReader::unowned, path);
    EXPECT_THROW((void)without.songs(), RowDecodeError);
    EXPECT_THROW((void)without.albumSongs("b"), RowDecodeError);
}

// The song list takes its order from the title index and its rows from the table; a file
// whose index no longer matches its table fails the read instead of giving a wrong list.
TEST(LibraryListsOldFileTest, TitleIndexThatDisagreesWithItsTableFailsTheSongList) {
    const std::string path = test::newLibraryPath();
    {
        Connection connection(path, OpenMode::ReadWriteCreate);
        connection.exec(
            "CREATE TABLE songs (id TEXT PRIMARY KEY, title TEXT, artistName TEXT,"
            " albumName TEXT, albumId TEXT, artistId TEXT, durationMs INTEGER, filePath TEXT,"
            " isFavorite INTEGER);"
            "INSERT INTO songs VALUES ('s1', 'One', 'A', 'B', 'b', 'a', 1000, '/m/1.mp3', 0);"
            "CREATE INDEX songs_title ON songs (title COLLATE NOCASE);"
            "CREATE TABLE decoy (title TEXT);"
            "INSERT INTO decoy VALUES ('x'), ('y'), ('z');"
            "CREATE INDEX decoy_title ON decoy (title COLLATE NOCASE);"
            "PRAGMA writable_schema = ON;"
            "UPDATE sqlite_master SET rootpage ="
            " (SELECT rootpage FROM sqlite_master WHERE name = 'decoy_title')"
            " WHERE name = 'songs_title';");
    }
    DesktopLibraryReader reader(DesktopLibraryReader::unowned, path);
    try {
        (void)reader.songs();
        FAIL() << "a damaged index gave a list";
    } catch (const SqliteError& error) {
        EXPECT_NE(std::string(error.what()).find("title index"), std::string::npos) << error.what();
    }
}

} // namespace
} // namespace vorrata
