/*
 * Applies scan results to a library and reads the tables back with SQL. Most tests scan once to
 * fill the library, change rows with SQL, then scan again to see which rows are kept, updated,
 * moved to a new path or deleted. Songs reach `applyScan` inside a ScanResult or through a
 * StagedSongs, which is staged, finished and passed along in that order, with `stagedCount` set.
 * Each `scannedSong` call gives a new id, so a stored id tells whether a row was carried over or
 * inserted.
 */
#include "database/DesktopLibraryWriter.h"

#include "database/LibraryIds.h"
#include "database/StagedSongs.h"
#include "lib/sqlite/SqliteError.h"

#include "LibraryTestSupport.h"
#include "ScanTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

namespace vorrata {
namespace {

using test::execute;
using test::integerAt;
using test::scannedSong;
using test::scanOf;
using test::texts;

// googletest builds a new fixture object for each test, so no rows pass from one test to the next.
// The helpers paste paths and column names into the SQL unescaped; a test path with a single quote
// in it would break the statement.
class ScanApply : public testing::Test {
protected:
    std::unique_ptr<DesktopLibraryWriter> db =
        std::make_unique<DesktopLibraryWriter>(test::newLibraryPath());

    // The new writer is opened before the assignment destroys the old one. The library is empty
    // only because `newLibraryPath` gives another path than before.
    void reopenEmpty() { db = std::make_unique<DesktopLibraryWriter>(test::newLibraryPath()); }

    // An empty string stands for a missing row, so a comparison with a real id fails with a
    // message instead of calling `front()` on an empty vector.
    std::string idAt(const std::string& path) {
        auto ids = texts(*db, "SELECT id FROM songs WHERE filePath = '" + path + "'");
        return ids.empty() ? std::string() : ids.front();
    }
    std::string column(const std::string& path, const std::string& name) {
        auto values = texts(*db, "SELECT " + name + " FROM songs WHERE filePath = '" + path + "'");
        return values.empty() ? "<no row>" : values.front();
    }
    // -1 stands for a missing row. The tests expect zero or positive numbers here, so a missing
    // row cannot pass as a right answer.
    int64_t number(const std::string& path, const std::string& name) {
        return integerAt(*db, "SELECT " + name + " FROM songs WHERE filePath = '" + path + "'")
            .value_or(-1);
    }
    // COUNT(*) returns a row even for an empty table, so the optional can be dereferenced without
    // a check.
    int64_t songCount() { return *integerAt(*db, "SELECT COUNT(*) FROM songs"); }
    // The song has to be stored first: `idAt` gives an empty id for an unknown path, and the
    // lyrics would then belong to no song. `source` tells a looked-up text ('lrclib') from one of
    // the user's ('user').
    void storeLookupLyrics(const std::string& path, const std::string& source = "lrclib") {
        execute(*db, "INSERT INTO song_lyrics (songId, status, source, checkedAt, version) "
                     "VALUES ('" +
                         idAt(path) + "', 'found', '" + source + "', 1, 'v1')");
    }
    // Counts the lyrics of the whole table, also those whose songId matches no stored song.
    int64_t lyricsRows() { return *integerAt(*db, "SELECT COUNT(*) FROM song_lyrics"); }
};

TEST_F(ScanApply, FirstScanInsertsEachPathOnceAsUneditedSongs) {
    auto a = scannedSong("/m/A/a.mp3", "A");
    a.trackNumber = 1;
    a.lyrics = "words";
    a.albumArtist = "Band";
    // Assigning `albumArtist` leaves the id as it was, so the id is set again by hand. The album
    // artist, not the track's artist, is the name it is made from when there is one.
    a.artistId = artistId("Band");
    auto duplicate = scannedSong("/m/A/a.mp3", "A again"); // overlapping music folders
    auto b = scannedSong("/m/B/b.flac", "B", "Other", "Second");
    b.mimeType = "audio/flac";
    db->applyScan(scanOf({a, duplicate, b}));

    EXPECT_EQ(songCount(), 2);
    // The first delivery of a path wins. The duplicate has an id of its own, so this would fail if
    // the later song had replaced the earlier one, and the track counts below stay at 1 rather
    // than 2.
    EXPECT_EQ(idAt("/m/A/a.mp3"), a.id);
    EXPECT_EQ(column("/m/A/a.mp3", "title"), "A");
    EXPECT_EQ(column("/m/A/a.mp3", "lyrics"), "words");
    EXPECT_EQ(column("/m/A/a.mp3", "albumArtist"), "Band");
    EXPECT_EQ(column("/m/A/a.mp3", "metadataSource"), "file_tag");
    EXPECT_EQ(number("/m/A/a.mp3", "isFavorite"), 0);
    EXPECT_EQ(number("/m/A/a.mp3", "pendingTagWrite"), 0);
    EXPECT_EQ(number("/m/A/a.mp3", "trackNumber"), 1);
    EXPECT_EQ(number("/m/A/a.mp3", "dateAdded"), 1700000000000);
    EXPECT_EQ(number("/m/A/a.mp3", "fileSize"), 1000);
    EXPECT_EQ(column("/m/B/b.flac", "mimeType"), "audio/flac");
    EXPECT_EQ(*integerAt(*db, "SELECT COUNT(*) FROM albums"), 2);
    EXPECT_EQ(*integerAt(*db, "SELECT trackCount FROM albums WHERE id = '" + a.albumId + "'"), 1);
    EXPECT_EQ(*integerAt(*db, "SELECT trackCount FROM artists WHERE id = '" + a.artistId + "'"), 1);
    // The Recently Added and Favorites upkeep ran after the rows were stored.
    EXPECT_EQ(*integerAt(*db, "SELECT COUNT(*) FROM playlists WHERE id = 'auto_favorites'"), 1);
    EXPECT_EQ(*integerAt(*db, "SELECT COUNT(*) FROM playlist_songs "
                              "WHERE playlistId = 'auto_recently_added'"),
              2);
}

TEST_F(ScanApply, EmptyScanChangesNothing) {
    db->applyScan(scanOf({scannedSong("/m/a.mp3", "A")}));
    // An empty result could also be read as "every file has vanished", which would delete the
    // whole library. It is taken as nothing to apply.
    db->applyScan(ScanResult{});
    EXPECT_EQ(songCount(), 1);
}

TEST_F(ScanApply, UntouchedFileKeepsItsRowAndId) {
    auto first = scannedSong("/m/a.mp3", "A");
    db->applyScan(scanOf({first}));
    // Both values differ from what an insert stores (0 and 1700000000000), so a row that was
    // deleted and inserted again would show even if its title were the same.
    execute(*db, "UPDATE songs SET isFavorite = 1, dateAdded = 5");
    auto again = scannedSong("/m/a.mp3", "A"); // a new scan gives a new id
    again.title = "Not looked at: the stamp is the same";
    db->applyScan(scanOf({again}));

    EXPECT_EQ(idAt("/m/a.mp3"), first.id);
    EXPECT_EQ(column("/m/a.mp3", "title"), "A");
    EXPECT_EQ(number("/m/a.mp3", "isFavorite"), 1);
    EXPECT_EQ(number("/m/a.mp3", "dateAdded"), 5);
}

TEST_F(ScanApply, RenameWithinAFolderKeepsTheRow) {
    auto old = scannedSong("/m/A/old.mp3", "Old", "Artist", "Album", 1700000000000, 4242);
    auto other = scannedSong("/m/A/other.mp3", "Other");
    db->applyScan(scanOf({old, other}));
    // The playlist entry refers to the song by id. It outlives the rename only if the row keeps
    // its id, which makes it a second witness beside `idAt`.
    execute(*db, "UPDATE songs SET isFavorite = 1, dateAdded = 7 WHERE filePath = '/m/A/old.mp3';"
                 "INSERT INTO playlists (id, name, isAuto) VALUES ('p', 'Mine', 0);"
                 "INSERT INTO playlist_songs (playlistId, songId, position) VALUES ('p', '" +
                     old.id + "', 0)");

    // Folder and size (4242) are what ties the new path to the vanished one; the time and the
    // title differ and do not stand in the way. One vanished and one new file of that size leave
    // no doubt, so the row moves to the new path. `other` is delivered again so that it does not
    // vanish too.
    auto renamed = scannedSong("/m/A/new.mp3", "New title", "Artist", "Album", 1800000000000, 4242);
    db->applyScan(scanOf({renamed, other}));

    EXPECT_EQ(songCount(), 2);
    EXPECT_EQ(idAt("/m/A/new.mp3"), old.id);
    EXPECT_EQ(number("/m/A/new.mp3", "isFavorite"), 1);
    EXPECT_EQ(number("/m/A/new.mp3", "dateAdded"), 7);
    EXPECT_EQ(column("/m/A/new.mp3", "title"), "Old"); // compared again only on a later scan
    EXPECT_EQ(texts(*db, "SELECT songId FROM playlist_songs WHERE playlistId = 'p'"),
              std::vector<std::string>{old.id});
}

// A match by folder and size needs exactly one candidate on each side. With two vanished files of
// 10 bytes and one new one, either row could be the right one, so neither is taken over; with
// sizes 10 and 11 there is no candidate at all.
TEST_F(ScanApply, AmbiguousOrCrossFolderMovesBecomeDeleteAndInsert) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, int64_t>> before;
        std::vector<std::pair<std::string, int64_t>> after;
    } rows[] = {
        {"two vanish, one new, same size",
         {{"/m/A/1.mp3", 10}, {"/m/A/2.mp3", 10}},
         {{"/m/A/3.mp3", 10}}},
        {"one vanishes, two new, same size",
         {{"/m/A/1.mp3", 10}},
         {{"/m/A/2.mp3", 10}, {"/m/A/3.mp3", 10}}},
        {"moved to another folder", {{"/m/A/1.mp3", 10}}, {{"/m/B/1.mp3", 10}}},
        {"same folder, other size", {{"/m/A/1.mp3", 10}}, {{"/m/A/2.mp3", 11}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DesktopLibraryWriter fresh(test::newLibraryPath());
        std::vector<ScannedSong> before;
        for (const auto& [path, size] : row.before) {
            // The path doubles as the title, so no two files here look like the same recording.
            // That keeps the match across folders, which goes by tags, out of these cases.
            before.push_back(scannedSong(path, path, "Artist", "Album", 1, size));
        }
        fresh.applyScan(scanOf(before));
        std::vector<ScannedSong> after;
        for (const auto& [path, size] : row.after) {
            after.push_back(scannedSong(path, path, "Artist", "Album", 1, size));
        }
        fresh.applyScan(scanOf(after));

        std::vector<std::string> ids = texts(fresh, "SELECT id FROM songs ORDER BY filePath");
        std::vector<std::string> expected;
        for (const auto& song : after) {
            // These are the ids of the second scan. A row carried over would still have its id
            // from `before` and so be missing from this list.
            expected.push_back(song.id);
        }
        std::sort(expected.begin(), expected.end());
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, expected); // every row new, none carried over
    }
}

// A file that turns up elsewhere (its folder renamed, a music folder spelled anew) while its
// path vanished keeps its row when size, length, title, artist and album are the same. Where
// copies of one recording tie, only their file names pair them; nothing is guessed.
TEST_F(ScanApply, RecordingsMovedBeyondTheirFolderKeepTheirRows) {
    // The defaults let a table row name only what matters to it: files count as equal in size (10)
    // and length (200000 ms) unless it says otherwise. Artist and album are the same for all
    // files.
    struct File {
        std::string path;
        std::string title;
        int64_t size = 10;
        int64_t durationMs = 200000;
    };
    // Copies are paired by file name first, then by what is left. In "one copy left once the names
    // paired", x.mp3 takes the row of x.mp3, after which y.mp3 and z.mp3 are the only two
    // remaining and belong together. When both old and both new files are called x.mp3, names
    // decide nothing and both files get new rows. Lengths of 200100 and 200000 ms still match;
    // 200000 and 203000 do not.
    const struct {
        const char* name;
        std::vector<File> before;
        std::vector<File> after;
        std::map<std::string, std::string> carried; // new path to the old path whose row it has
    } rows[] = {
        {"folder renamed",
         {{"/m/Field Recordings/a.mp3", "A"}, {"/m/Field Recordings/b.mp3", "B"}},
         {{"/m/Field Recs/a.mp3", "A"}, {"/m/Field Recs/b.mp3", "B"}},
         {{"/m/Field Recs/a.mp3", "/m/Field Recordings/a.mp3"},
          {"/m/Field Recs/b.mp3", "/m/Field Recordings/b.mp3"}}},
        {"another music folder and another name",
         {{"/m/A/x.mp3", "X"}},
         {{"/n/B/y.mp3", "X"}},
         {{"/n/B/y.mp3", "/m/A/x.mp3"}}},
        {"length within the second",
         {{"/m/A/x.mp3", "X", 10, 200100}},
         {{"/m/B/x.mp3", "X"}},
         {{"/m/B/x.mp3", "/m/A/x.mp3"}}},
        {"copies told apart by their names",
         {{"/m/A/x.mp3", "S"}, {"/m/B/y.mp3", "S"}},
         {{"/m/C/y.mp3", "S"}, {"/m/D/x.mp3", "S"}},
         {{"/m/C/y.mp3", "/m/B/y.mp3"}, {"/m/D/x.mp3", "/m/A/x.mp3"}}},
        {"one copy left once the names paired",
         {{"/m/A/x.mp3", "S"}, {"/m/B/y.mp3", "S"}},
         {{"/m/C/x.mp3", "S"}, {"/m/D/z.mp3", "S"}},
         {{"/m/C/x.mp3", "/m/A/x.mp3"}, {"/m/D/z.mp3", "/m/B/y.mp3"}}},
        {"copies under one name: no guess",
         {{"/m/A/x.mp3", "S"}, {"/m/B/x.mp3", "S"}},
         {{"/m/C/x.mp3", "S"}, {"/m/D/x.mp3", "S"}},
         {}},
        {"other title", {{"/m/A/x.mp3", "S"}}, {{"/m/B/x.mp3", "T"}}, {}},
        {"other size", {{"/m/A/x.mp3", "S", 10}}, {{"/m/B/x.mp3", "S", 11}}, {}},
        {"other length", {{"/m/A/x.mp3", "S", 10, 200000}}, {{"/m/B/x.mp3", "S", 10, 203000}}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DesktopLibraryWriter fresh(test::newLibraryPath());
        auto songsOf = [](const std::vector<File>& files) {
            std::vector<ScannedSong> songs;
            for (const File& file : files) {
                songs.push_back(
                    scannedSong(file.path, file.title, "Artist", "Album", 1, file.size));
                // `scannedSong` is given no length, so it is set afterwards on the song just
                // added.
                songs.back().durationMs = file.durationMs;
            }
            return songs;
        };
        const std::vector<ScannedSong> before = songsOf(row.before);
        fresh.applyScan(scanOf(before));
        // Marks the rows with state that no file holds, to be looked for after the second scan.
        execute(fresh, "UPDATE songs SET isFavorite = 1, lastPlayed = 5");
        const std::vector<ScannedSong> after = songsOf(row.after);
        fresh.applyScan(scanOf(after));

        // Vanished rows have to be gone as well: each old row was either taken over by a new path
        // or deleted, so only the files of the second scan remain.
        ASSERT_EQ(*integerAt(fresh, "SELECT COUNT(*) FROM songs"),
                  static_cast<int64_t>(after.size()));
        for (const ScannedSong& song : after) {
            SCOPED_TRACE(song.filePath);
            const auto ids =
                texts(fresh, "SELECT id FROM songs WHERE filePath = '" + song.filePath + "'");
            // This has to be an ASSERT, as `ids[0]` below would read past the end of an empty
            // vector.
            ASSERT_EQ(ids.size(), 1u);
            auto carried = row.carried.find(song.filePath);
            if (carried == row.carried.end()) {
                EXPECT_EQ(ids[0], song.id) << "a new row";
                continue;
            }
            // Each old path named in `carried` must also appear in the row's `before` list;
            // otherwise the search returns `end()` and the next line dereferences it. Keep to that
            // when adding cases.
            auto old = std::find_if(before.begin(), before.end(), [&](const ScannedSong& s) {
                return s.filePath == carried->second;
            });
            EXPECT_EQ(ids[0], old->id);
            // 1 + 5 from the UPDATE after the first scan. The id alone could also come from a new
            // row inserted under the old id; the sum shows that the row itself was kept with the
            // user's state.
            EXPECT_EQ(*integerAt(fresh, "SELECT isFavorite + lastPlayed FROM songs WHERE id = '" +
                                            ids[0] + "'"),
                      6);
        }
    }
}

TEST_F(ScanApply, VanishedFileTakesItsLyricsPlaylistEntriesAndAlbumAlong) {
    auto keep = scannedSong("/m/keep.mp3", "Keep", "Artist", "Kept");
    auto gone = scannedSong("/m/gone.mp3", "Gone", "Gone Artist", "Gone Album", 1, 77);
    db->applyScan(scanOf({keep, gone}));
    // Even lyrics marked 'user' go when their song goes. The second scan brings no new file, so
    // there is nothing the vanished row could be paired with instead.
    storeLookupLyrics("/m/gone.mp3", "user");
    execute(*db, "INSERT INTO playlists (id, name, isAuto) VALUES ('p', 'Mine', 0);"
                 "INSERT INTO playlist_songs (playlistId, songId, position) VALUES ('p', '" +
                     gone.id + "', 0)");

    db->applyScan(scanOf({keep}));

    EXPECT_EQ(songCount(), 1);
    EXPECT_EQ(lyricsRows(), 0);
    EXPECT_EQ(*integerAt(*db, "SELECT COUNT(*) FROM playlist_songs WHERE playlistId = 'p'"), 0);
    EXPECT_EQ(texts(*db, "SELECT name FROM albums"), std::vector<std::string>{"Kept"});
    EXPECT_EQ(texts(*db, "SELECT name FROM artists"), std::vector<std::string>{"Artist"});
}

// What a changed file (new stamp) does to its row, by protection, length and tags.
TEST_F(ScanApply, ChangedFilesFollowTheDecisionTable) {
    // An unedited row takes the file's tags and drops its looked-up lyrics if tags or length
    // changed; an edited or synced row keeps its tags and drops the lyrics only for a new length.
    // Lengths behave as seconds rounded to the nearest: 1499 ms is 1 s and 1500 ms is 2 s, a
    // change, while 200000 and 200400 ms are both 200 s. Blanks around a text do not count, so
    // "la\n" equals "  la".
    const struct {
        const char* name;
        const char* source;
        int64_t storedMs, scannedMs;
        const char* storedLyrics;
        const char* scannedTitle;
        const char* scannedLyrics;
        const char* titleAfter;
        // True means that the stored lookup result must be deleted, which leaves the song open for
        // another lookup.
        bool lyricsLookedUpAgain;
    } rows[] = {
        {"unedited, new tags", "file_tag", 200000, 200000, nullptr, "New", nullptr, "New", true},
        {"unedited, same tags apart from blanks", "file_tag", 200000, 200400, "la\n", "Old", "  la",
         "Old", false},
        {"unedited, length 1499 to 1500 ms", "file_tag", 1499, 1500, nullptr, "Old", nullptr, "Old",
         true},
        {"edited, new tags, same length", "user_edit", 200000, 200000, nullptr, "New", nullptr,
         "Old", false},
        {"synced, new tags, same length", "sync", 200000, 200000, nullptr, "New", nullptr, "Old",
         false},
        {"edited, length changed", "user_edit", 1499, 1500, nullptr, "New", nullptr, "Old", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        reopenEmpty();
        auto stored = scannedSong("/m/s.mp3", "Old", "Artist", "Album", 1000, 100);
        stored.durationMs = row.storedMs;
        // nullptr in the table means that the file has no lyrics tag, which is not the same as an
        // empty text, so the field is left unset.
        if (row.storedLyrics) {
            stored.lyrics = row.storedLyrics;
        }
        db->applyScan(scanOf({stored}));
        // An edit waits for its write here: one written into its file is a file's like any other.
        execute(*db, std::string("UPDATE songs SET metadataSource = '") + row.source +
                         "', pendingTagWrite = " +
                         (std::string_view(row.source) == "file_tag" ? "0" : "1"));
        storeLookupLyrics("/m/s.mp3");
        // A second lyrics row that the scan must leave alone, although its songId matches no
        // stored song. Without it, a delete that emptied the whole table would look just like one
        // aimed at the changed song.
        execute(*db, "INSERT INTO song_lyrics (songId, status, source, checkedAt, version) "
                     "VALUES ('other-user-song', 'found', 'user', 1, 'v1')");

        // Time (1000 to 2000) and size (100 to 101) both differ from the stored stamp, so the file
        // counts as changed and the row is compared with it.
        auto scanned = scannedSong("/m/s.mp3", row.scannedTitle, "Artist", "Album", 2000, 101);
        scanned.durationMs = row.scannedMs;
        if (row.scannedLyrics) {
            scanned.lyrics = row.scannedLyrics;
        }
        scanned.bitrate = 128000;
        db->applyScan(scanOf({scanned}));

        EXPECT_EQ(idAt("/m/s.mp3"), stored.id);
        EXPECT_EQ(column("/m/s.mp3", "title"), row.titleAfter);
        EXPECT_EQ(column("/m/s.mp3", "metadataSource"), row.source);
        // The technical columns follow the file in every case.
        EXPECT_EQ(number("/m/s.mp3", "durationMs"), row.scannedMs);
        EXPECT_EQ(number("/m/s.mp3", "bitrate"), 128000);
        EXPECT_EQ(number("/m/s.mp3", "fileSize"), 101);
        EXPECT_EQ(number("/m/s.mp3", "lastModified"), 2000);
        // The unrelated user row is always one of those counted: 1 means that the looked-up lyrics
        // were dropped, 2 that they were kept.
        EXPECT_EQ(lyricsRows(), row.lyricsLookedUpAgain ? 1 : 2);
    }
}

TEST_F(ScanApply, EditedRowKeepsItsTagsLyricsAndArtist) {
    auto stored = scannedSong("/m/s.mp3", "Title", "Tag Artist", "Album", 1000, 100);
    stored.lyrics = "typed by hand";
    db->applyScan(scanOf({stored}));
    // Ids are computed from names, so an edit that changes the album artist has to change
    // `albumId` and `artistId` with it. Were the old artist id left in place, the scan would
    // correct it and the checks below could not tell a kept id from a repaired one.
    const std::string edited = albumId("Album", "Edited Band");
    execute(*db, "UPDATE songs SET metadataSource = 'user_edit', pendingTagWrite = 1, "
                 "albumArtist = 'Edited Band', "
                 "albumId = '" +
                     edited + "', artistId = '" + artistId("Edited Band") + "'");

    auto retagged = scannedSong("/m/s.mp3", "Other", "Someone Else", "Other Album", 2000, 100);
    db->applyScan(scanOf({retagged}));
    EXPECT_EQ(column("/m/s.mp3", "title"), "Title");
    EXPECT_EQ(column("/m/s.mp3", "lyrics"), "typed by hand");
    EXPECT_EQ(column("/m/s.mp3", "albumId"), edited);
    // The artist id follows the row's own album artist, not the file's tags.
    EXPECT_EQ(column("/m/s.mp3", "artistId"), artistId("Edited Band"));

    // A stored artist id that disagrees with the row's own names is put right, edited or not.
    execute(*db, "UPDATE songs SET artistId = 'stale'");
    // The scan before stored this file's time and size, so the stamp now matches and the tags are
    // not compared again. The artist id is checked all the same.
    db->applyScan(scanOf({retagged}));
    EXPECT_EQ(column("/m/s.mp3", "artistId"), artistId("Edited Band"));
    execute(*db, "UPDATE songs SET metadataSource = 'file_tag', artistId = 'stale'");
    db->applyScan(scanOf({retagged}));
    // For a row marked 'file_tag' the expected id is the one the scan brings. For 'user_edit'
    // above it was the one made from the row's own album artist.
    EXPECT_EQ(column("/m/s.mp3", "artistId"), retagged.artistId);
}

TEST_F(ScanApply, RemovedPathsStayOutButStoredRowsStillUpdate) {
    auto kept = scannedSong("/m/kept.mp3", "Kept", "Artist", "Album", 1000, 100);
    db->applyScan(scanOf({kept}));
    // A listed path is kept from coming in as a new song; it does not freeze a row that exists
    // already, which is why the kept file is listed too. The INSERT names no columns, so it
    // depends on the table having exactly two, the path first.
    execute(*db, "INSERT INTO removed_files VALUES ('/m/out.mp3', 1), ('/m/kept.mp3', 1)");

    auto out = scannedSong("/m/out.mp3", "Out", "Removed Artist", "Removed Album");
    // Only the time differs (1000 to 2000) while the size stays at 100. One changed half of the
    // stamp is enough for the row to be updated.
    auto changed = scannedSong("/m/kept.mp3", "Kept v2", "Artist", "Album", 2000, 100);
    db->applyScan(scanOf({out, changed}));

    EXPECT_EQ(songCount(), 1);
    EXPECT_EQ(column("/m/kept.mp3", "title"), "Kept v2");
    // The scan result also lists the album of the song that stays out. It must not be stored, or
    // the library would show an album without songs.
    EXPECT_EQ(texts(*db, "SELECT name FROM albums"), std::vector<std::string>{"Album"});
    EXPECT_EQ(texts(*db, "SELECT name FROM artists"), std::vector<std::string>{"Artist"});
}

TEST_F(ScanApply, SongGetsItsAlbumsArtBackAfterAnUpdateWithout) {
    auto withArt = scannedSong("/m/a.mp3", "A", "Artist", "Album", 1000, 100);
    withArt.albumArtPath = "/art/x.jpg";
    db->applyScan(scanOf({withArt}));

    // The new time makes the row follow the file, which now brings no cover. A scan without a
    // cover must not clear a known one: song and album both have to end with the path from the
    // first scan.
    auto without = scannedSong("/m/a.mp3", "A", "Artist", "Album", 2000, 100);
    db->applyScan(scanOf({without}));
    EXPECT_EQ(column("/m/a.mp3", "albumArtPath"), "/art/x.jpg");
    EXPECT_EQ(texts(*db, "SELECT artPath FROM albums"), std::vector<std::string>{"/art/x.jpg"});
}

// An edit waiting for its write, or one its file cannot take (a WAV), keeps the file out of the
// record, so it is read at every scan; an edit written into its file does not.
TEST_F(ScanApply, RecordHoldsWhatTheScanStoredForRowsWhoseFilesHoldThem) {
    auto plain = scannedSong("/m/plain.mp3", "Plain");
    plain.albumArtist = "Band";
    plain.trackNumber = 4;
    plain.genre = "Jazz";
    plain.lyrics = "words";
    plain.albumArtPath = "/art/a.jpg";
    auto edited = scannedSong("/m/edited.mp3", "Edited");
    auto synced = scannedSong("/m/synced.wav", "Synced");
    auto pending = scannedSong("/m/pending.mp3", "Pending");
    auto written = scannedSong("/m/written.flac", "Written");
    db->applyScan(scanOf({plain, edited, synced, pending, written}));
    // Leaves two files for the record. 'Plain' is as the scan stored it, and 'Written' is an edit
    // with no write pending. 'Edited' and 'Pending' still wait for a write, whatever their source
    // says. 'Synced' has no pending write either but is a WAV, so its file does not hold what the
    // row says.
    execute(*db, "UPDATE songs SET metadataSource = 'user_edit', pendingTagWrite = 1 "
                 "WHERE title = 'Edited';"
                 "UPDATE songs SET metadataSource = 'sync' WHERE title = 'Synced';"
                 "UPDATE songs SET pendingTagWrite = 1 WHERE title = 'Pending';"
                 "UPDATE songs SET metadataSource = 'user_edit' WHERE title = 'Written'");

    ScanRecord record = db->scanRecord();
    ASSERT_EQ(record.files.size(), 2u);
    EXPECT_TRUE(record.files.contains("/m/written.flac"));
    const RecordedFile& file = record.files.at("/m/plain.mp3");
    EXPECT_EQ(file.fileSize, plain.fileSize);
    EXPECT_EQ(file.lastModified, plain.lastModified);
    // `placement` is an index into `record.placements`. The range is asserted first, since
    // `operator[]` on a vector does not check it.
    ASSERT_LT(file.placement, record.placements.size());
    // The second value is the album artist, which goes before the track's own artist. Track
    // number, genre and lyrics were set on the song but are not part of a placement, so files that
    // differ only in these can share one.
    EXPECT_EQ(record.placements[file.placement],
              (RecordedPlacement{"Album", "Band", std::nullopt, "/art/a.jpg"}));
}

// Files of one album share one placement; a file of another album artist gets its own.
TEST_F(ScanApply, RecordHoldsEachPlacementOnce) {
    auto a = scannedSong("/m/a.mp3", "A");
    auto b = scannedSong("/m/b.mp3", "B");
    auto c = scannedSong("/m/c.mp3", "C");
    // The album name is the same for all three files, so the artist key alone sets this one apart:
    // a and b point to one index, c to another, which makes two placements for three files.
    c.albumArtist = "Other";
    db->applyScan(scanOf({a, b, c}));

    ScanRecord record = db->scanRecord();
    ASSERT_EQ(record.files.size(), 3u);
    EXPECT_EQ(record.placements.size(), 2u);
    EXPECT_EQ(record.files.at("/m/a.mp3").placement, record.files.at("/m/b.mp3").placement);
    EXPECT_EQ(record.placements[record.files.at("/m/c.mp3").placement].artistKey, "Other");
}

// A file the scan found unchanged keeps its row as it is and is never taken for vanished; only
// a stale artist id is put right, and only while the row is still the one the record saw.
TEST_F(ScanApply, UnchangedFilesKeepTheirRows) {
    // In a case that leaves one row the kept file has no row to look at, so its `artistId` is not
    // compared and is left empty.
    struct Case {
        const char* name;
        const char* beforeApply; // SQL run between the first scan and the re-scan
        int64_t stampShift;      // the unchanged file's stamp against the stored one
        std::string artistId;    // the row's artist id after the re-scan
        int64_t rows;
    };
    const std::string band = artistId("Artist");
    // The shift of 5 makes the file's stamp differ from the stored one, as if the row had been
    // rewritten after the record was read; the scan's artist id is then out of date and 'stale'
    // has to stay. In the edited case only `albumArtist` is changed, so the expected id must be
    // computed from 'Mine' and not taken from the scan.
    const Case cases[] = {
        {"as stored", "", 0, band, 2},
        {"stale artist id", "UPDATE songs SET artistId = 'stale'", 0, band, 2},
        {"row rewritten since the record was read", "UPDATE songs SET artistId = 'stale'", 5,
         "stale", 2},
        {"edited row keeps its own artist",
         "UPDATE songs SET metadataSource = 'user_edit', albumArtist = 'Mine'", 0, artistId("Mine"),
         2},
        {"row gone is not brought back", "DELETE FROM songs WHERE title = 'Kept'", 0, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reopenEmpty();
        auto kept = scannedSong("/m/kept.mp3", "Kept");
        kept.genre = "Jazz";
        auto other = scannedSong("/m/other.mp3", "Other");
        db->applyScan(scanOf({kept, other}));
        const std::string id = idAt("/m/kept.mp3");
        // An empty string means that nothing happens between the two scans, so no statement is
        // run.
        if (*c.beforeApply != '\0') {
            execute(*db, c.beforeApply);
        }

        // The kept file is missing from the songs on purpose. Its entry in `unchanged` is all that
        // keeps its row from being deleted as vanished. That entry holds only path, artist id,
        // size and time, so there are no tags from which a deleted row could be inserted again.
        ScanResult rescan = scanOf({other});
        rescan.unchanged.push_back(
            {"/m/kept.mp3", kept.artistId, kept.fileSize, kept.lastModified + c.stampShift});
        db->applyScan(rescan);

        EXPECT_EQ(songCount(), c.rows);
        if (c.rows == 2) {
            EXPECT_EQ(idAt("/m/kept.mp3"), id);
            EXPECT_EQ(column("/m/kept.mp3", "title"), "Kept");
            EXPECT_EQ(column("/m/kept.mp3", "genre"), "Jazz");
            EXPECT_EQ(column("/m/kept.mp3", "artistId"), c.artistId);
        }
    }
}

// Thousands of paths, many sharing a folder: each file is matched to its own row, a path
// delivered twice is stored once (the first), and a re-scan tells unchanged, rewritten, new and
// vanished files apart.
TEST_F(ScanApply, ALargeScanMatchesEveryPathToItsOwnRow) {
    constexpr int kFiles = 3000;
    // Spreads the files over 40 folders with 75 files each, so that a lookup by folder has many
    // neighbours to keep apart.
    auto pathOf = [](int i) {
        return "/m/" + std::to_string(i % 40) + "/" + std::to_string(i) + ".mp3";
    };
    auto title = [](const char* prefix, int i) { return prefix + std::to_string(i); };
    std::vector<ScannedSong> first;
    for (int i = 0; i < kFiles; ++i) {
        // Each file has a size of its own (100 + i), so a mismatch between path and row would also
        // show as a changed stamp.
        first.push_back(scannedSong(pathOf(i), title("T", i), "Artist", "Album", 1000, 100 + i));
        if (i % 7 == 0) { // overlapping music folders deliver an earlier path again
            // `i / 2` is at most `i`, so this path is in the list already: i = 7 delivers file 3
            // again. The copy is titled 'again' and has to lose to the first.
            first.push_back(scannedSong(pathOf(i / 2), "again", "Artist", "Album", 1000, 100));
        }
    }
    db->applyScan(scanOf(first));
    ASSERT_EQ(songCount(), kFiles);
    EXPECT_EQ(*integerAt(*db, "SELECT COUNT(*) FROM songs WHERE title = 'again'"), 0);

    std::vector<ScannedSong> read;
    std::vector<UnchangedFile> unchanged;
    std::vector<std::string> expected;
    for (int i = 0; i < kFiles; ++i) {
        switch (i % 4) {
        case 0: // as recorded: not read
            // The size and time are those stored by the first scan. All songs have the same
            // artist, so the first one's id fits every file.
            unchanged.push_back({pathOf(i), first.front().artistId, 100 + i, 1000});
            expected.push_back(pathOf(i) + "=" + title("T", i));
            break;
        case 1: // read, stamp as stored: the row stands
            // Title 'X' differs from the stored 'T', but the stamp is the same, so the new title
            // must not reach the row.
            read.push_back(scannedSong(pathOf(i), title("X", i), "Artist", "Album", 1000, 100 + i));
            expected.push_back(pathOf(i) + "=" + title("T", i));
            break;
        case 2: // rewritten since
            read.push_back(scannedSong(pathOf(i), title("U", i), "Artist", "Album", 2000, 100 + i));
            expected.push_back(pathOf(i) + "=" + title("U", i));
            break;
        default: // gone
            break;
        }
    }
    // Sizes from 50000 up lie beyond those of the first scan (at most 3099), and the titles differ
    // too, so none of these files can be taken for one of the 750 that vanished. They must come in
    // as new rows.
    for (int i = 0; i < kFiles / 10; ++i) {
        const std::string path = "/n/" + std::to_string(i) + ".flac";
        read.push_back(scannedSong(path, title("N", i), "Artist", "Album", 3000, 50000 + i));
        expected.push_back(path + "=" + title("N", i));
    }
    ScanResult rescan = scanOf(read);
    rescan.unchanged = unchanged;
    db->applyScan(rescan);

    // Sorting the joined strings gives the order of the paths, because no path is the beginning of
    // another and so the comparison is settled before the '=' is reached.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(texts(*db, "SELECT filePath || '=' || title FROM songs ORDER BY filePath"), expected);
}

// An unchanged library still counts as found: the re-scan must not be taken for an empty one.
TEST_F(ScanApply, AScanOfOnlyUnchangedFilesStillRemovesVanishedOnes) {
    auto kept = scannedSong("/m/kept.mp3", "Kept");
    auto gone = scannedSong("/m/gone.mp3", "Gone", "Artist", "Other Album", 1, 7);
    db->applyScan(scanOf({kept, gone}));

    // `songs` stays empty here, so the check for an empty scan has to count the unchanged files as
    // well. If it did not, the scan would change nothing and the vanished file would stay.
    ScanResult rescan;
    rescan.unchanged.push_back({"/m/kept.mp3", kept.artistId, kept.fileSize, kept.lastModified});
    // The album and artist lists describe the whole library, unchanged files included. `scanOf`
    // builds them from songs that were read, and there are none, so they are written by hand with
    // a track count of 1.
    rescan.albums.push_back({kept.albumId, "Album", "Artist", std::nullopt, 1, std::nullopt});
    rescan.artists.push_back({kept.artistId, "Artist", 1, 1});
    db->applyScan(rescan);

    EXPECT_EQ(texts(*db, "SELECT filePath FROM songs"), std::vector<std::string>{"/m/kept.mp3"});
    EXPECT_EQ(texts(*db, "SELECT name FROM albums"), std::vector<std::string>{"Album"});
}

// A refresh that finds every file as stored still repairs the system playlists, whatever
// emptied or removed them since.
TEST_F(ScanApply, AScanThatChangesNoRowStillRefillsTheSystemPlaylists) {
    auto a = scannedSong("/m/a.mp3", "A", "Artist", "Album", 1000, 1);
    auto b = scannedSong("/m/b.mp3", "B", "Artist", "Album", 1000, 2);
    db->applyScan(scanOf({a, b}));
    const std::string recent = "SELECT COUNT(*) FROM playlist_songs "
                               "WHERE playlistId = 'auto_recently_added'";
    const std::string favorites = "SELECT COUNT(*) FROM playlists WHERE id = 'auto_favorites'";
    ASSERT_EQ(*integerAt(*db, recent), 2);
    ASSERT_EQ(*integerAt(*db, favorites), 1);
    // Damages the two playlists in different ways: one loses its entries, the other its own row.
    // The upkeep therefore has to create a missing playlist as well as fill an empty one.
    execute(*db, "DELETE FROM playlist_songs WHERE playlistId = 'auto_recently_added';"
                 "DELETE FROM playlists WHERE id = 'auto_favorites'");

    // With no songs and with stamps equal to the stored ones, no song row needs a change. The
    // upkeep must not depend on whether the scan stored anything.
    ScanResult rescan;
    for (const auto& song : {a, b}) {
        rescan.unchanged.push_back(
            {song.filePath, song.artistId, song.fileSize, song.lastModified});
    }
    rescan.albums.push_back({a.albumId, "Album", "Artist", std::nullopt, 2, std::nullopt});
    rescan.artists.push_back({a.artistId, "Artist", 1, 2});
    db->applyScan(rescan);

    EXPECT_EQ(songCount(), 2);
    EXPECT_EQ(*integerAt(*db, recent), 2);
    EXPECT_EQ(*integerAt(*db, favorites), 1);
}

// Every stored row of the library, each column quoted, in a fixed order.
std::vector<std::string> libraryRows(DesktopLibraryWriter& library) {
    std::vector<std::string> rows;
    // `quote` turns NULL into the text NULL and puts strings in quotes. Without it a single NULL
    // would make the whole joined row NULL, and an empty string could not be told from a missing
    // value. A column not named here is not compared: playlist entries, for one, are listed
    // without their position.
    for (const char* sql :
         {"SELECT 'song ' || quote(id) || quote(title) || quote(artistName) || quote(albumName) || "
          "quote(albumId) || quote(artistId) || quote(albumArtist) || quote(trackNumber) || "
          "quote(discNumber) || quote(durationMs) || quote(filePath) || quote(albumArtPath) || "
          "quote(dateAdded) || quote(lastModified) || quote(isFavorite) || quote(mimeType) || "
          "quote(bitrate) || quote(genre) || quote(composer) || quote(year) || "
          "quote(sampleRate) || quote(fileSize) || quote(lyrics) || quote(metadataSource) || "
          "quote(pendingTagWrite) FROM songs ORDER BY filePath, id",
          "SELECT 'album ' || quote(id) || quote(name) || quote(artistName) || quote(artPath) || "
          "quote(trackCount) || quote(year) FROM albums ORDER BY id",
          "SELECT 'artist ' || quote(id) || quote(name) || quote(albumCount) || "
          "quote(trackCount) FROM artists ORDER BY id",
          "SELECT 'entry ' || quote(playlistId) || quote(songId) FROM playlist_songs "
          "ORDER BY playlistId, songId"}) {
        auto part = texts(library, sql);
        rows.insert(rows.end(), part.begin(), part.end());
    }
    return rows;
}

// Applies `scan` as a scan with a sink does: the songs at `stagedPaths` are staged first, in
// order, and the rest stay in the result.
void applyStaged(DesktopLibraryWriter& library, ScanResult scan,
                 const std::set<std::string>& stagedPaths) {
    StagedSongs staged(library);
    std::vector<ScannedSong> kept;
    std::vector<ScannedSong> batch;
    // The choice goes by path, so two songs with the same path land on the same side, in their old
    // order. That matters because the first delivery of a path is the one stored.
    for (auto& song : scan.songs) {
        (stagedPaths.count(song.filePath) ? batch : kept).push_back(std::move(song));
    }
    // Staged songs are no longer part of the result, so this count tells `applyScan` about them.
    // It is read before `stage` gets the vector and so holds whatever becomes of the batch.
    scan.stagedCount = static_cast<int64_t>(batch.size());
    staged.stage(batch);
    // Ends the staging after the last batch. It has to come before the staged songs are applied.
    staged.finish();
    scan.songs = std::move(kept);
    library.applyScan(scan, staged);
}

// Staged songs are matched with the library like songs kept in the result: a new one is
// inserted once, one at an edited row's path updates that row, one where a file of its folder
// and size vanished takes that row over, a removed path stays out. Both ways of applying the same
// scans leave the same library, row for row.
TEST_F(ScanApply, StagedSongsLeaveTheSameLibraryAsSongsInTheResult) {
    auto a1 = scannedSong("/m/A/a1.mp3", "A1", "Artist", "Album A", 1000, 1);
    auto a2 = scannedSong("/m/A/a2.mp3", "A2", "Artist", "Album A", 1000, 2);
    auto b = scannedSong("/m/B/b.mp3", "B", "Artist", "Album B", 1000, 3);
    auto gone = scannedSong("/m/C/gone.mp3", "Gone", "Artist", "Album C", 1000, 7);
    auto kept = scannedSong("/m/D/kept.mp3", "Kept", "Other", "Album D", 1000, 8);
    // Both libraries are filled from this one result and so store the same ids. With songs made
    // separately for each library the ids would differ, and the row-for-row comparison could not
    // hold.
    const ScanResult first = scanOf({a1, a2, b, gone, kept});
    auto prepare = [&](DesktopLibraryWriter& library) {
        library.applyScan(first);
        // Sets up two rules the staged songs have to obey: b.mp3 becomes an edited row whose title
        // must survive the file's, and out.mp3 is a path that must not come in.
        execute(library, "UPDATE songs SET metadataSource = 'user_edit', pendingTagWrite = 1, "
                         "title = 'Mine' "
                         "WHERE filePath = '/m/B/b.mp3';"
                         "INSERT INTO removed_files VALUES ('/m/E/out.mp3', 1)");
    };
    auto staging = std::make_unique<DesktopLibraryWriter>(test::newLibraryPath());
    prepare(*db);
    prepare(*staging);

    auto a2Changed = scannedSong("/m/A/a2.mp3", "A2 v2", "Artist", "Album A", 2000, 2);
    auto bRead = scannedSong("/m/B/b.mp3", "From File", "Artist", "Album B", 2000, 3);
    // Same folder and size (7) as the vanished gone.mp3, so it should take over that row although
    // it arrives by way of the staging.
    auto renamed = scannedSong("/m/C/renamed.mp3", "Gone", "Artist", "Album C", 1000, 7);
    auto out = scannedSong("/m/E/out.mp3", "Out", "Artist", "Album E");
    auto new1 = scannedSong("/m/F/new1.mp3", "New 1", "Artist", "Album F");
    // Size 2 is also the size of a2.mp3, but that file is still there and lies in another folder,
    // so this one has to get a new row.
    auto new2 = scannedSong("/m/F/new2.mp3", "New 2", "Artist", "Album F", 1000, 2);
    auto again = scannedSong("/m/F/new1.mp3", "Again", "Artist", "Album F");
    ScanResult rescan = scanOf({a2Changed, bRead, renamed, out, new1, new2, again});
    rescan.unchanged.push_back({a1.filePath, a1.artistId, a1.fileSize, a1.lastModified});
    // `scanOf` counted only a2 for Album A; a1 was found unchanged and is added by hand. This
    // relies on Album A being the first album in the list, as a2 is the first song.
    ++rescan.albums.front().trackCount;
    // The album's cover came with a song read after new1.
    for (auto& album : rescan.albums) {
        if (album.id == new1.albumId) {
            album.artPath = "/art/f.jpg";
        }
    }

    db->applyScan(rescan);
    // a2.mp3 is left out of the set, so one scan brings songs by both routes at once.
    // `applyStaged` works on a copy, so `rescan` is not emptied by it.
    applyStaged(*staging, rescan,
                {bRead.filePath, renamed.filePath, out.filePath, new1.filePath, new2.filePath});

    const auto rows = libraryRows(*staging);
    EXPECT_EQ(rows, libraryRows(*db));
    // What the rows say, in short.
    EXPECT_EQ(texts(*staging, "SELECT filePath || ' ' || title FROM songs ORDER BY filePath"),
              (std::vector<std::string>{"/m/A/a1.mp3 A1", "/m/A/a2.mp3 A2 v2", "/m/B/b.mp3 Mine",
                                        "/m/C/renamed.mp3 Gone", "/m/F/new1.mp3 New 1",
                                        "/m/F/new2.mp3 New 2"}));
    // The staged file had an id of its own; the row must show that of the vanished file.
    EXPECT_EQ(texts(*staging, "SELECT id FROM songs WHERE filePath = '/m/C/renamed.mp3'"),
              std::vector<std::string>{gone.id});
    // Neither new1 nor new2 was read with a cover, so the path in the song's row can only come
    // from its album.
    EXPECT_EQ(texts(*staging, "SELECT albumArtPath FROM songs WHERE filePath = '/m/F/new1.mp3'"),
              std::vector<std::string>{"/art/f.jpg"});
}

// Another writer may add a column to the songs table while a scan reads (a newer program
// migrating the library): the staged songs still reach the library, row for row.
TEST_F(ScanApply, StagedSongsReachASongsTableThatChangedMeanwhile) {
    auto a = scannedSong("/m/a.mp3", "A");
    auto b = scannedSong("/m/b.mp3", "B", "Artist", "Album", 1000, 2);
    b.lyrics = "words";
    StagedSongs staged(*db);
    std::vector<ScannedSong> batch{a, b};
    staged.stage(batch);
    staged.finish();
    // The staged rows were written before this column existed. Copying them by position would now
    // find one column too many in the target; what is expected is that known columns keep their
    // values and the new one gets its default 'x'.
    execute(*db, "ALTER TABLE songs ADD COLUMN later TEXT DEFAULT 'x'");
    ScanResult scan = scanOf({a, b});
    // The songs are dropped only after `scanOf` has counted them, so the album and artist lists
    // still cover both, and the track count of 2 below depends on that.
    scan.songs.clear();
    scan.stagedCount = 2;
    db->applyScan(scan, staged);

    EXPECT_EQ(texts(*db, "SELECT id || ' ' || title || ' ' || COALESCE(lyrics, '-') || ' ' || "
                         "later FROM songs ORDER BY filePath"),
              (std::vector<std::string>{a.id + " A - x", b.id + " B words x"}));
    EXPECT_EQ(*integerAt(*db, "SELECT trackCount FROM albums"), 2);

    // The writer lets go of the scratch file: its next staged scan attaches its own.
    auto c = scannedSong("/m/c.mp3", "C", "Artist", "Album", 1000, 3);
    StagedSongs next(*db);
    std::vector<ScannedSong> more{c};
    next.stage(more);
    next.finish();
    ScanResult again = scanOf({c});
    again.songs.clear();
    again.stagedCount = 1;
    // Files a and b were not read again. Listed here, they keep their rows; without this they
    // would count as vanished and one song would be left instead of three.
    again.unchanged = {{a.filePath, a.artistId, a.fileSize, a.lastModified},
                       {b.filePath, b.artistId, b.fileSize, b.lastModified}};
    db->applyScan(again, next);
    EXPECT_EQ(songCount(), 3);
}

// A scratch file of a staging that is not applied, or that a killed process left, does not stay.
TEST_F(ScanApply, StagingFilesDoNotOutliveTheirScan) {
    std::string file;
    {
        StagedSongs staged(*db);
        EXPECT_EQ(staged.file(), ""); // none until there is something to keep
        std::vector<ScannedSong> batch{scannedSong("/m/a.mp3", "A")};
        staged.stage(batch);
        staged.finish();
        // Copied out, because the object that owns the path is gone when the file is looked for
        // again.
        file = staged.file();
        EXPECT_TRUE(std::filesystem::exists(file));
    }
    EXPECT_FALSE(std::filesystem::exists(file));
    // `finish` ends the staging but stores nothing in the library; only `applyScan` does that.
    EXPECT_EQ(songCount(), 0);
}

// A scan killed at any moment, while staging or while applying, leaves the library as it was
// or with the whole scan stored, consistent either way; its scratch file goes with the next
// scan.
TEST_F(ScanApply, AKilledScanLeavesTheLibraryWholeAndItsScratchGoesLater) {
    // The child process needs the path to open a writer of its own, and the parent needs it to
    // reopen the library and to find scratch files beside it.
    const std::string path = texts(*db, "SELECT file FROM pragma_database_list "
                                        "WHERE name = 'main'")
                                 .front();
    db->applyScan(scanOf({scannedSong("/m/old/a.mp3", "Old A"),
                          scannedSong("/m/old/b.mp3", "Old B", "Artist", "Album", 1000, 2)}));
    constexpr int kNew = 3000;
    auto newScan = [] {
        std::vector<ScannedSong> songs;
        for (int i = 0; i < kNew; ++i) {
            // Size 1 matches neither old file (1000 and 2), so no old row can be carried over and
            // the two outcomes stay easy to tell apart. 9 and 40 share no factor, so the songs
            // spread over 360 pairs of band and album, which gives the count checks below many
            // groups.
            songs.push_back(scannedSong("/m/new/" + std::to_string(i) + ".mp3",
                                        "N" + std::to_string(i), "Band " + std::to_string(i % 9),
                                        "Album " + std::to_string(i % 40), 1000, 1));
        }
        return scanOf(std::move(songs));
    };
    // The child says how far it got, a byte at a time: staging, applying, done.
    for (char killAt : {'s', 'a', 'd'}) {
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeEnds[0]);
            // No exception may leave this block: the child would go on into the test program and
            // run the remaining tests a second time. It ends with `_exit`, which runs no
            // destructors and so does not touch what it inherited from the parent, `db` included.
            try {
                // Opens its own connection, since an SQLite connection must not be used across a
                // fork.
                DesktopLibraryWriter library(path);
                ScanResult scan = newScan();
                StagedSongs staged(library);
                std::vector<ScannedSong> all = std::move(scan.songs);
                // 3000 songs make eleven batches of 256 and a last one of 184, which is why the
                // end is capped with `min`. The first byte is sent after the first batch, while
                // most of the staging is still to come.
                for (size_t start = 0; start < all.size(); start += 256) {
                    std::vector<ScannedSong> batch(
                        all.begin() + static_cast<std::ptrdiff_t>(start),
                        all.begin() +
                            static_cast<std::ptrdiff_t>(std::min(all.size(), start + 256)));
                    staged.stage(batch);
                    if (start == 0) {
                        (void)!::write(pipeEnds[1], "s", 1);
                    }
                }
                staged.finish();
                // The songs were moved out above, and a moved-from vector has no promised content.
                // Clearing it makes sure that they reach `applyScan` only through the staging.
                scan.songs.clear();
                scan.stagedCount = kNew;
                (void)!::write(pipeEnds[1], "a", 1);
                library.applyScan(scan, staged);
                (void)!::write(pipeEnds[1], "d", 1);
                ::pause(); // killed here at the latest, its scratch file still there
            } catch (...) {
            }
            ::_exit(1);
        }
        ::close(pipeEnds[1]);
        char got = 0;
        // Reads past the earlier steps until the wanted one is reported. As the parent has closed
        // its own write end, a child that fails early makes `read` return 0; the loop then ends
        // and the assert below fails instead of the test hanging.
        while (::read(pipeEnds[0], &got, 1) == 1 && got != killAt) {
        }
        ASSERT_EQ(got, killAt);
        ::kill(child, SIGKILL);
        // Waiting for the child makes sure that it is gone and its locks released before the
        // library is opened again.
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(pipeEnds[0]);

        // Opens the library anew, as the next start of a program would. SQLite discards what the
        // killed process had not committed.
        db = std::make_unique<DesktopLibraryWriter>(path);
        EXPECT_EQ(texts(*db, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
        // The scan found none of the old files: stored whole, it replaced them.
        const int64_t songs = songCount();
        const int64_t old = *integerAt(*db, "SELECT COUNT(*) FROM songs WHERE title LIKE 'Old%'");
        // Both outcomes are allowed because the kill arrives some time after the byte: a child
        // that reported 's' may have finished applying by then. A mixture, such as old songs next
        // to new ones, is not allowed.
        EXPECT_TRUE((songs == 2 && old == 2) || (songs == kNew && old == 0))
            << killAt << ": " << songs;
        // This byte is sent only after `applyScan` has returned, so here the scan must be stored
        // in full.
        if (killAt == 'd') {
            EXPECT_EQ(songs, kNew);
        }
        // Every song has its album and artist, and every count is right.
        EXPECT_EQ(*integerAt(*db, "SELECT COUNT(*) FROM songs WHERE albumId NOT IN "
                                  "(SELECT id FROM albums) OR artistId NOT IN "
                                  "(SELECT id FROM artists)"),
                  0);
        EXPECT_EQ(*integerAt(*db, "SELECT COUNT(*) FROM albums WHERE trackCount <> "
                                  "(SELECT COUNT(*) FROM songs WHERE albumId = albums.id)"),
                  0);

        // The scratch file is left over; one old enough, and unlocked, goes with the next scan.
        const auto folder = std::filesystem::path(path).parent_path();
        std::vector<std::filesystem::path> leftovers;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().filename().string().starts_with(
                    std::filesystem::path(path).filename().string() + "-scan-")) {
                leftovers.push_back(entry.path());
                std::filesystem::last_write_time(entry.path(),
                                                 std::filesystem::file_time_type::clock::now() -
                                                     std::chrono::minutes(5));
            }
        }
        // One file and not more: each round removes the leftover of the round before, through the
        // StagedSongs created below.
        EXPECT_EQ(leftovers.size(), 1u) << killAt;
        {
            // Nothing is staged here. Creating the object is enough to clear the old scratch
            // files.
            StagedSongs next(*db);
            for (const auto& leftover : leftovers) {
                EXPECT_FALSE(std::filesystem::exists(leftover)) << leftover;
            }
        }
        if (songs == kNew) {
            break; // the library holds the scan; a later kill has nothing left to show
        }
    }
}

TEST_F(ScanApply, AFailingStatementLeavesTheLibraryAsItWas) {
    auto a = scannedSong("/m/A/a.mp3", "A", "Artist", "Album", 1000, 1);
    auto b = scannedSong("/m/B/b.mp3", "B", "Artist", "Album", 1000, 2);
    db->applyScan(scanOf({a, b}));
    execute(*db, "CREATE TRIGGER refuse BEFORE INSERT ON songs WHEN NEW.title = 'Bad' "
                 "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // Empties the playlists so that upkeep would be visible: had it run, it would have filled the
    // recently added songs again.
    execute(*db, "DELETE FROM playlist_songs");

    // The scan holds a rename, an update and a refused insert. The first two would succeed by
    // themselves, so the checks below show that they are undone, or not begun, when another row of
    // the same scan fails.
    auto moved = scannedSong("/m/A/renamed.mp3", "A", "Artist", "Album", 1000, 1);
    auto changed = scannedSong("/m/B/b.mp3", "B2", "Artist", "Album", 3000, 2);
    auto bad = scannedSong("/m/C/c.mp3", "Bad");
    EXPECT_THROW(db->applyScan(scanOf({moved, changed, bad})), SqliteError);

    EXPECT_EQ(texts(*db, "SELECT filePath FROM songs ORDER BY filePath"),
              (std::vector<std::string>{"/m/A/a.mp3", "/m/B/b.mp3"}));
    EXPECT_EQ(column("/m/B/b.mp3", "title"), "B");
    // The follow-up upkeep did not run either.
    EXPECT_EQ(*integerAt(*db, "SELECT COUNT(*) FROM playlist_songs"), 0);
}

} // namespace
} // namespace vorrata
