/*
 * Checks the lists of songs, artists, albums and playlists that ManifestReadStore gives for a
 * library file. The tests either fill a new library through ManifestFile, or build a file of an
 * earlier layout with earlierFile, and open a DesktopLibraryReader on its path once the data is
 * in. The lists are compared with fixed values, and in one test also with what plain SQL reads
 * from the same file. Together they fix how missing columns, NULLs and outdated measurements come
 * out.
 */
#include "database/DatabaseOwner.h"
#include "database/DesktopLibraryReader.h"
#include "database/LibraryDatabase.h"
#include "database/LibrarySchema.h"
#include "database/ManifestReadStore.h"

#include "support/SqliteText.h"

#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace vorrata {
namespace {

// A library file of an earlier layout from before layouts were numbered, with songs of the
// given ids and favourite flags, then `sql` run on it; nothing migrated it.
std::string earlierFile(const std::vector<std::pair<std::string, int64_t>>& songs,
                        const std::string& sql) {
    return test::earlierLibrary(1, [&](WriteTransaction& tx) {
        for (const auto& [id, isFavorite] : songs) {
            test::insertSong(tx, {.id = id, .isFavorite = isFavorite});
        }
        // Runs after the songs are in, so an UPDATE in the text reaches them; several statements
        // may stand in it, parted by semicolons.
        tx.exec(sql);
    });
}

// A new library kept open by its owner for the length of a test. The path is declared first
// because the owner is built from it, and the reference to the database last because it comes from
// the owner.
struct ManifestFile {
    std::string path = test::newLibraryPath();
    DatabaseOwner owner{path};
    LibraryDatabase& database = owner.database();

    void exec(const std::string& sql) {
        database.write([&](WriteTransaction& tx) { tx.exec(sql); });
    }

    void song(const std::string& id, int64_t isFavorite = 0) {
        test::SongFixture fixture;
        fixture.id = id;
        fixture.isFavorite = isFavorite;
        database.write([&](WriteTransaction& tx) { test::insertSong(tx, fixture); });
    }

    // The songs as a reader opened now reads them.
    std::vector<ManifestSongRow> songs() const {
        DesktopLibraryReader reader(DesktopLibraryReader::unowned, path);
        return ManifestReadStore(reader).manifestSongs();
    }

    // What a bare connection reads from the file, past the program's stores, as the
    // independent witness of its contents.
    std::string sqlite3(const std::string& sql, std::initializer_list<test::SqlValue> values = {}) {
        return test::sqlValue(path, sql, values);
    }
};

std::map<std::string, ManifestSongRow> byId(std::vector<ManifestSongRow> rows) {
    std::map<std::string, ManifestSongRow> map;
    for (auto& row : rows) {
        // The map entry builds its key, a copy of row.id, before it moves the row into the value,
        // so the id is still there to copy. Of two rows with the same id the first would stay, as
        // emplace does not overwrite.
        map.emplace(row.id, std::move(row));
    }
    return map;
}

TEST(ManifestRows, EveryRowOfEveryTableWithPlaylistSongsInOrder) {
    ManifestFile file;
    file.database.write([](WriteTransaction& tx) {
        for (int i = 0; i < 40; ++i) {
            test::SongFixture song;
            song.id = "s" + std::to_string(i);
            // The remainders spread the 40 songs over 7 albums and 3 artists: s3 gets al3 and ar0,
            // s30 gets al2 and ar0.
            song.albumId = "al" + std::to_string(i % 7);
            song.artistId = "ar" + std::to_string(i % 3);
            test::insertSong(tx, song);
        }
        for (int i = 0; i < 7; ++i) {
            test::insertAlbum(tx, "al" + std::to_string(i), "Album " + std::to_string(i), 1999);
        }
        for (int i = 0; i < 3; ++i) {
            test::insertArtist(tx, "ar" + std::to_string(i), "Artist", "/art/" + std::to_string(i));
        }
        test::insertPlaylist(tx, "p1", "First");
        test::insertPlaylist(tx, "p2", "Empty");
        test::insertPlaylist(tx, "auto_favorites", "Favorites", 1);
        test::appendToPlaylist(tx, "p1", {"s5", "s1", "s30", "s2"});
        test::appendToPlaylist(tx, "auto_favorites", {"s9"});
        // Positions written out of order must come back sorted by position.
        tx.exec("INSERT INTO playlist_songs (playlistId, songId, position) VALUES "
                "('p3', 's12', 2), ('p3', 's10', 0), ('p3', 's11', 1)");
        test::insertPlaylist(tx, "p3", "Shuffled");
    });
    DesktopLibraryReader reader(DesktopLibraryReader::unowned, file.path);

    const auto songs = ManifestReadStore(reader).manifestSongs();
    const auto artists = ManifestReadStore(reader).manifestArtists();
    const auto albums = ManifestReadStore(reader).manifestAlbums();
    const auto playlists = ManifestReadStore(reader).manifestPlaylists();
    EXPECT_EQ(std::to_string(songs.size()), file.sqlite3("SELECT COUNT(*) FROM songs"));
    EXPECT_EQ(std::to_string(artists.size()), file.sqlite3("SELECT COUNT(*) FROM artists"));
    EXPECT_EQ(std::to_string(albums.size()), file.sqlite3("SELECT COUNT(*) FROM albums"));
    EXPECT_EQ(std::to_string(playlists.size()), file.sqlite3("SELECT COUNT(*) FROM playlists"));

    for (const auto& playlist : playlists) {
        SCOPED_TRACE(playlist.id);
        std::string joined;
        for (const auto& id : playlist.trackIds) {
            joined += (joined.empty() ? "" : ",") + id;
        }
        // The inner SELECT sorts before group_concat joins, giving "s5,s1,s30,s2" for p1. For p2
        // there are no rows and group_concat yields NULL, which has to arrive as an empty string
        // to equal the empty join.
        EXPECT_EQ(joined, file.sqlite3("SELECT group_concat(songId) FROM (SELECT songId FROM "
                                       "playlist_songs WHERE playlistId = ? ORDER BY position)",
                                       {playlist.id}));
        EXPECT_EQ(playlist.isAuto, playlist.id == "auto_favorites");
    }
    for (const auto& playlist : playlists) {
        if (playlist.id == "p3") {
            EXPECT_EQ(playlist.trackIds, (std::vector<std::string>{"s10", "s11", "s12"}));
        }
        if (playlist.id == "p2") {
            EXPECT_TRUE(playlist.trackIds.empty());
        }
    }

    const auto song = byId(songs).at("s3");
    EXPECT_EQ(song.albumId, "al3");
    EXPECT_EQ(song.filePath, "/music/s3.mp3");
    EXPECT_EQ(song.fileSize, 4000000);
    EXPECT_EQ(song.lastModified, 1700000000);
    for (const auto& artist : artists) {
        EXPECT_EQ(artist.albumCount, 99) << "the stored counts are passed on";
        EXPECT_EQ(artist.artUri, "/art/" + artist.id.substr(2));
    }
    for (const auto& album : albums) {
        // Counting the songs would give 5 or 6 for an album (40 songs over 7), so 99 can come from
        // the stored column alone.
        EXPECT_EQ(album.trackCount, 99);
        EXPECT_EQ(album.year, 1999);
        EXPECT_EQ(album.artistName, "Stored Artist");
    }
}

TEST(ManifestRows, EmptyLibraryGivesEmptyLists) {
    ManifestFile file;
    DesktopLibraryReader reader(DesktopLibraryReader::unowned, file.path);
    EXPECT_TRUE(ManifestReadStore(reader).manifestSongs().empty());
    EXPECT_TRUE(ManifestReadStore(reader).manifestArtists().empty());
    EXPECT_TRUE(ManifestReadStore(reader).manifestAlbums().empty());
    EXPECT_TRUE(ManifestReadStore(reader).manifestPlaylists().empty());
}

// A file from before favourite times, loudness, lyrics, archiving and cover title styles.
TEST(ManifestRows, OldFileReadsAddedColumnsAsAbsent) {
    DesktopLibraryReader reader(
        DesktopLibraryReader::unowned,
        earlierFile({{"fav", 1}, {"two", 2}},
                    "INSERT INTO playlists (id, name, isAuto, coverShadow) VALUES "
                    "('one', 'One', 1, 1), ('two', 'Two', 2, 2), ('null', 'Null', NULL, NULL)"));

    // Of the stored flags, 1 reads as true, while 2 reads as false, and so does NULL among the
    // playlists below. Testing for nonzero would turn "two" into a favourite.
    auto songs = byId(ManifestReadStore(reader).manifestSongs());
    EXPECT_TRUE(songs.at("fav").isFavorite);
    EXPECT_FALSE(songs.at("two").isFavorite);
    for (const auto& [id, song] : songs) {
        SCOPED_TRACE(id);
        EXPECT_EQ(song.favoritedAt, std::nullopt);
        EXPECT_EQ(song.loudnessLufs, std::nullopt);
        EXPECT_EQ(song.truePeakDb, std::nullopt);
        EXPECT_FALSE(song.loudnessMeasured);
        EXPECT_EQ(song.lyricsState, std::nullopt);
    }
    std::map<std::string, std::pair<bool, bool>> flags;
    for (const auto& playlist : ManifestReadStore(reader).manifestPlaylists()) {
        EXPECT_EQ(playlist.archivedAt, std::nullopt);
        EXPECT_EQ(playlist.coverTitleStyle, std::nullopt);
        flags[playlist.id] = {playlist.isAuto, playlist.coverShadow};
    }
    EXPECT_EQ(flags,
              (std::map<std::string, std::pair<bool, bool>>{
                  {"one", {true, true}}, {"two", {false, false}}, {"null", {false, false}}}));
}

// The columns are added by hand to the earlier layout, so the file has these three but not the
// other later ones, such as the loudness columns. The reader has to cope with such a mixture
// rather than take a file as wholly old or wholly new.
TEST(ManifestRows, AddedPlaylistAndFavouriteColumnsComeThrough) {
    DesktopLibraryReader reader(
        DesktopLibraryReader::unowned,
        earlierFile({{"s", 1}},
                    "ALTER TABLE songs ADD COLUMN favoritedAt INTEGER;"
                    "ALTER TABLE playlists ADD COLUMN archivedAt INTEGER;"
                    "ALTER TABLE playlists ADD COLUMN coverTitleStyle TEXT;"
                    "UPDATE songs SET favoritedAt = 777;"
                    "INSERT INTO playlists (id, name, coverTitleStyle, archivedAt) VALUES "
                    "('a', 'Archived', '{\"align\":\"left\",\"x\":[1]}', 55), "
                    "('b', 'Active', NULL, NULL)"));
    EXPECT_EQ(ManifestReadStore(reader).manifestSongs().at(0).favoritedAt, 777);
    for (const auto& playlist : ManifestReadStore(reader).manifestPlaylists()) {
        SCOPED_TRACE(playlist.id);
        if (playlist.id == "a") {
            EXPECT_EQ(playlist.archivedAt, 55);
            EXPECT_EQ(playlist.coverTitleStyle, R"({"align":"left","x":[1]})");
        } else {
            EXPECT_EQ(playlist.archivedAt, std::nullopt);
            EXPECT_EQ(playlist.coverTitleStyle, std::nullopt);
        }
    }
}

// A measurement counts while its version is current and the size and modification time stored with
// it still match the song's own. If one of them differs, both values are withheld along with the
// flag.
TEST(ManifestRows, LoudnessOnlyWhileItBelongsToTheFile) {
    // Two NULL sizes count as equal and keep the measurement, whereas one NULL against a known
    // size drops it. A plain = in SQL would not do for this, as it gives NULL in both cases.
    static const struct {
        const char* id;
        const char* update; // applied after a measurement of -9 LUFS, -1 dB
        // Separate from the values: a valid measurement without a loudness stays measured and
        // still gives its peak of -1. 1e999 is too large for a double and is read by SQLite as
        // infinity, which comes out as absent while the flag stays true.
        bool measured;
        std::optional<double> lufs;
        std::optional<double> peak;
    } rows[] = {
        {"current", "", true, -9.0, -1.0},
        {"resized", "fileSize = fileSize + 1", false, {}, {}},
        {"touched", "lastModified = lastModified + 1", false, {}, {}},
        {"old version", "loudnessVersion = 0", false, {}, {}},
        {"no version", "loudnessVersion = NULL", false, {}, {}},
        {"both sizes unknown", "fileSize = NULL, loudnessSize = NULL", true, -9.0, -1.0},
        {"one size unknown", "loudnessSize = NULL", false, {}, {}},
        {"measured without value", "loudnessLufs = NULL", true, {}, -1.0},
        {"infinite value", "loudnessLufs = -1e999, truePeakDb = 1e999", true, {}, {}},
        {"never measured",
         "loudnessLufs = NULL, truePeakDb = NULL, loudnessVersion = NULL, "
         "loudnessSize = NULL, loudnessMtime = NULL",
         false,
         {},
         {}},
    };
    ManifestFile file;
    for (const auto& row : rows) {
        file.song(row.id);
        file.database.write([&](WriteTransaction& tx) {
            test::measure(tx, row.id, -9.0, -1.0);
            // An empty text would leave "SET" without an assignment, which is a syntax error, so
            // "current" keeps the measurement just as test::measure wrote it.
            if (*row.update) {
                // The assignment is joined into the statement because a parameter can stand for a
                // value but not for a column; the id is bound.
                tx.prepare(std::string("UPDATE songs SET ") + row.update + " WHERE id = ?")
                    .bindAll(row.id)
                    .run();
            }
        });
    }
    DesktopLibraryReader reader(DesktopLibraryReader::unowned, file.path);
    auto songs = byId(ManifestReadStore(reader).manifestSongs());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const auto& song = songs.at(row.id);
        EXPECT_EQ(song.loudnessMeasured, row.measured);
        EXPECT_EQ(song.loudnessLufs, row.lufs);
        EXPECT_EQ(song.truePeakDb, row.peak);
    }
}

// The one left out is loudnessMtime. Without it the reader cannot tell whether the file was
// changed since it was measured, so the stored values of -9 and -1 are not passed on.
TEST(ManifestRows, FourOfTheFiveLoudnessColumnsCountAsNone) {
    DesktopLibraryReader reader(DesktopLibraryReader::unowned,
                                earlierFile({{"s", 0}},
                                            "ALTER TABLE songs ADD COLUMN loudnessLufs REAL;"
                                            "ALTER TABLE songs ADD COLUMN truePeakDb REAL;"
                                            "ALTER TABLE songs ADD COLUMN loudnessVersion INTEGER;"
                                            "ALTER TABLE songs ADD COLUMN loudnessSize INTEGER;"
                                            "UPDATE songs SET loudnessLufs = -9, truePeakDb = -1, "
                                            "loudnessVersion = 1, loudnessSize = fileSize"));
    const auto song = ManifestReadStore(reader).manifestSongs().at(0);
    EXPECT_FALSE(song.loudnessMeasured);
    EXPECT_EQ(song.loudnessLufs, std::nullopt);
    EXPECT_EQ(song.truePeakDb, std::nullopt);
}

TEST(ManifestRows, LyricsStatePerSong) {
    ManifestFile file;
    for (const char* id : {"found", "instrumental", "notFound", "none", "odd", "no row"}) {
        file.song(id);
    }
    // IF NOT EXISTS lets the INSERT below rely on the table whether or not the library was created
    // with it.
    file.exec("CREATE TABLE IF NOT EXISTS song_lyrics (\n    songId TEXT PRIMARY KEY,\n    status "
              "TEXT NOT NULL,\n    synced TEXT,\n    plain TEXT,\n    source TEXT NOT NULL,\n    "
              "lrclibId INTEGER,\n    checkedAt INTEGER NOT NULL,\n    version TEXT NOT NULL\n)");
    file.exec("INSERT INTO song_lyrics (songId, status, source, checkedAt, version) VALUES "
              "('found', 'found', 'lrclib', 1, '3'), ('instrumental', 'instrumental', 'lrclib', 1, "
              "'3'), ('notFound', 'notFound', 'lrclib', 1, '3'), ('none', 'none', 'user', 1, '3'), "
              "('odd', 'Found', 'file', 1, '3')");
    // A found row gives its version, here "3", and an instrumental one gives its status. The other
    // statuses give "none", also "Found", as the match is by exact case. A song without a row
    // gives no state at all, which keeps it apart from one whose row says there is nothing.
    const std::map<std::string, std::optional<std::string>> expected{
        {"found", "3"},  {"instrumental", "instrumental"}, {"notFound", "none"}, {"none", "none"},
        {"odd", "none"}, {"no row", std::nullopt},
    };
    for (const auto& [id, song] : byId(file.songs())) {
        SCOPED_TRACE(id);
        EXPECT_EQ(song.lyricsState, expected.at(id));
    }
}

// A song the scan never stamped must not keep every phone from syncing.
TEST(ManifestRows, SongWithoutModificationTimeStillListed) {
    ManifestFile file;
    file.song("s");
    file.exec("UPDATE songs SET lastModified = NULL");
    const auto songs = file.songs();
    // Stops the test here if the song was dropped, as songs[0] on an empty vector is undefined. A
    // NULL time is given as 0.
    ASSERT_EQ(songs.size(), 1u);
    EXPECT_EQ(songs[0].lastModified, 0);
}

} // namespace
} // namespace vorrata
