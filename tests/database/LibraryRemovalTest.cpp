/*
 * Checks what the removal of songs, albums and artists leaves in the library and hands back to the
 * caller. The fixture scans four songs into a new library and adds playlist and lyrics rows with
 * plain SQL; the tests then remove through the writer and read the tables back. The flag of a
 * removal picks the outcome: with true the paths come back for trashing and nothing is recorded,
 * with false the paths go into removed_files, which later scans respect. The last two tests use
 * triggers to fail one step each, separating the removal, which is undone as a whole, from the
 * Recently Added refill, whose failure is only logged.
 */
#include "database/DesktopLibraryWriter.h"

#include "base/Log.h"
#include "database/RemovalSteps.h"
#include "lib/sqlite/SqliteError.h"

#include "LibraryTestSupport.h"
#include "ScanTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vorrata {
namespace {

using test::execute;
using test::integerAt;
using test::scannedSong;
using test::scanOf;
using test::texts;

// Lets results be compared without regard to row order, as the queries here have no ORDER BY. The
// list is taken by value, so the caller's own stays as it was.
std::vector<std::string> sorted(std::vector<std::string> values) {
    std::sort(values.begin(), values.end());
    return values;
}

// Two albums by one artist and a third by another, each song in a playlist, with lyrics
// and an exclusion from Recently Added.
class LibraryRemoval : public testing::Test {
protected:
    DesktopLibraryWriter writer{test::newLibraryPath()};
    ScannedSong a1 = scannedSong("/m/a1.mp3", "A1", "Artist", "First", 1000);
    ScannedSong a2 = scannedSong("/m/a2.mp3", "A2", "Artist", "First", 2000);
    ScannedSong b1 = scannedSong("/m/b1.mp3", "B1", "Artist", "Second", 3000);
    ScannedSong c1 = scannedSong("/m/c1.mp3", "C1", "Other", "Third", 4000);

    void SetUp() override {
        // The scan comes first, so the playlist and lyrics rows below name songs that are already
        // in the library.
        writer.applyScan(scanOf({a1, a2, b1, c1}));
        std::string sql = "INSERT INTO playlists (id, name, isAuto) VALUES ('p', 'Mine', 0);";
        // Goes up once per song, so a1, a2, b1 and c1 get positions 0, 1, 2 and 3.
        int position = 0;
        for (const auto* song : {&a1, &a2, &b1, &c1}) {
            sql += "INSERT INTO playlist_songs (playlistId, songId, position) VALUES ('p', '" +
                   song->id + "', " + std::to_string(position++) + ");";
            sql +=
                "INSERT INTO song_lyrics (songId, status, source, checkedAt, version) VALUES ('" +
                song->id + "', 'found', 'user', 1, 'v1');";
        }
        // One write runs all nine statements: the playlist, then two rows for each of the four
        // songs.
        execute(writer, sql);
    }

    // Kept out of SetUp because one test needs the exclusions table to start empty, to see that a
    // removal adds nothing to it.
    void addExclusions() {
        execute(writer, "INSERT INTO auto_playlist_exclusions VALUES ('auto_recently_added', '" +
                            a1.id + "'), ('auto_recently_added', '" + c1.id + "')");
    }
    // No row and NULL both become -1, which no COUNT can give, so a missing value cannot pass for
    // a real zero.
    int64_t count(const std::string& sql) { return integerAt(writer, sql).value_or(-1); }
    std::vector<std::string> members(const std::string& playlistId) {
        return sorted(texts(writer, "SELECT songId FROM playlist_songs WHERE playlistId = '" +
                                        playlistId + "'"));
    }
    int64_t recorded() { return count("SELECT COUNT(*) FROM removed_files"); }
};

TEST_F(LibraryRemoval, TrashingReturnsThePathsAndLeavesNoTrace) {
    addExclusions();
    // The unknown id stands between two real ones to show that it neither stops the removal nor
    // adds a path.
    auto paths = writer.removeSongs({a1.id, "no-such-id", a2.id}, true);

    EXPECT_EQ(sorted(paths), (std::vector<std::string>{"/m/a1.mp3", "/m/a2.mp3"}));
    EXPECT_EQ(sorted(texts(writer, "SELECT id FROM songs")), sorted({b1.id, c1.id}));
    EXPECT_EQ(members("p"), sorted({b1.id, c1.id}));
    EXPECT_EQ(members("auto_recently_added"), std::vector<std::string>{b1.id}); // c1 excluded
    // The exclusion of a1 went with its song, while that of c1, which is still in the library, has
    // to stay.
    EXPECT_EQ(texts(writer, "SELECT songId FROM auto_playlist_exclusions"),
              std::vector<std::string>{c1.id});
    EXPECT_EQ(sorted(texts(writer, "SELECT songId FROM song_lyrics")), sorted({b1.id, c1.id}));
    EXPECT_EQ(recorded(), 0);
    // The album lost its last song; the artist keeps its row with fresh counts.
    EXPECT_EQ(sorted(texts(writer, "SELECT name FROM albums")),
              (std::vector<std::string>{"Second", "Third"}));
    // The artist had three songs on two albums; without a1 and a2 one song on one album is left,
    // so both counts are 1.
    EXPECT_EQ(count("SELECT trackCount FROM artists WHERE name = 'Artist'"), 1);
    EXPECT_EQ(count("SELECT albumCount FROM artists WHERE name = 'Artist'"), 1);
}

TEST_F(LibraryRemoval, KeepingTheFileRecordsItSoNoScanBringsItBack) {
    // The removal itself excludes nothing from Recently Added.
    auto found = writer.write(
        [&](WriteTransaction& tx) { return RemovalSteps::removeSongRows(tx, {c1.id}, false); });
    // This step returns the path even though the file is kept. The whole operation below, called
    // with the same flag, returns none.
    EXPECT_EQ(found, std::vector<std::string>{"/m/c1.mp3"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM auto_playlist_exclusions"), 0);
    EXPECT_EQ(texts(writer, "SELECT filePath FROM removed_files"),
              std::vector<std::string>{"/m/c1.mp3"});

    // Removed again through the whole operation: nothing comes back for trashing.
    EXPECT_TRUE(writer.removeSongs({c1.id, b1.id}, false).empty());
    // The row of c1 was already gone at the second removal, so its earlier record must survive
    // while b1 is added.
    EXPECT_EQ(writer.removedFilePaths(),
              (std::unordered_set<std::string>{"/m/c1.mp3", "/m/b1.mp3"}));

    // The file is still in the folder on the next scan.
    writer.applyScan(scanOf({a1, a2, scannedSong("/m/b1.mp3", "B1", "Artist", "Second"),
                             scannedSong("/m/c1.mp3", "C1", "Other", "Third")}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM songs WHERE filePath IN ('/m/c1.mp3', '/m/b1.mp3')"), 0);
    // c1 was the only song of this artist, so a row here would mean the scan had taken in
    // something of the skipped file.
    EXPECT_EQ(count("SELECT COUNT(*) FROM artists WHERE name = 'Other'"), 0);
}

TEST_F(LibraryRemoval, NothingToRemoveTouchesNothing) {
    // With this playlist deleted, a refill shows itself by bringing the row back: 0 below means
    // that none ran, 1 that one did.
    execute(writer, "DELETE FROM playlists WHERE id = 'auto_recently_added'");
    EXPECT_TRUE(writer.removeSongs({}, false).empty());
    EXPECT_TRUE(writer.removeAlbum("no-such-album", false).empty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM playlists WHERE id = 'auto_recently_added'"), 0);
    EXPECT_EQ(recorded(), 0);

    // Ids without rows still run the clean-up and the refill, but record nothing.
    EXPECT_TRUE(writer.removeSongs({"no-such-id"}, false).empty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM songs"), 4);
    EXPECT_EQ(count("SELECT COUNT(*) FROM playlists WHERE id = 'auto_recently_added'"), 1);
    EXPECT_EQ(recorded(), 0);
}

TEST_F(LibraryRemoval, AlbumAndArtistTakeTheirSongs) {
    EXPECT_EQ(sorted(writer.songIdsOfAlbum(a1.albumId)), sorted({a1.id, a2.id}));
    EXPECT_EQ(sorted(writer.removeAlbum(a1.albumId, true)),
              (std::vector<std::string>{"/m/a1.mp3", "/m/a2.mp3"}));
    // The album removal above already took a1 and a2, so b1 is the only song this artist has left
    // to give.
    EXPECT_EQ(sorted(writer.removeArtist(b1.artistId, true)),
              std::vector<std::string>{"/m/b1.mp3"});
    EXPECT_EQ(texts(writer, "SELECT id FROM songs"), std::vector<std::string>{c1.id});
    EXPECT_EQ(texts(writer, "SELECT name FROM artists"), std::vector<std::string>{"Other"});
}

TEST_F(LibraryRemoval, FailedRemovalRemovesAndRecordsNothing) {
    // The trigger stops the first delete from songs. Playlist, lyrics and removed_files are
    // checked as well, because changes made to them earlier in the same write must be undone with
    // it.
    execute(writer, "CREATE TRIGGER refuse BEFORE DELETE ON songs "
                    "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW((void)writer.removeSongs({a1.id, c1.id}, false), SqliteError);
    EXPECT_EQ(count("SELECT COUNT(*) FROM songs"), 4);
    EXPECT_EQ(members("p").size(), 4u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM song_lyrics"), 4);
    EXPECT_EQ(recorded(), 0);
}

TEST_F(LibraryRemoval, PathsReachTheCallerWhenTheRecentlyAddedRefillFails) {
    // The WHEN clause limits the refusal to the automatic playlist, so the deletes succeed and
    // only the refill fails.
    execute(writer, "CREATE TRIGGER refuse BEFORE INSERT ON playlist_songs "
                    "WHEN NEW.playlistId = 'auto_recently_added' "
                    "BEGIN SELECT RAISE(ABORT, 'refill refused'); END");
    // Has to exist before the removal, or the message would be logged with nothing capturing it.
    LogCapture logs;
    auto paths = writer.removeSongs({a1.id}, true);

    // The song's row is already gone at this point, so without the returned path the caller could
    // no longer tell which file to trash.
    EXPECT_EQ(paths, std::vector<std::string>{"/m/a1.mp3"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM songs WHERE id = '" + a1.id + "'"), 0);
    EXPECT_TRUE(logs.contains("refill refused"));
}

} // namespace
} // namespace vorrata
