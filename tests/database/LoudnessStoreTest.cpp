/*
 * Checks how the loudness store decides which songs still need measuring. loudnessWork lists songs
 * together with a stamp of file size and modification time, saveLoudness stores the values under
 * the stamp it is given, and loudnessCounts tells how many songs are measured and how many are
 * pending. A measurement counts only while its stamp and version match the song's row, so most
 * cases save one and then change the row. Two tests cover the columns that opening an older file
 * adds, and the last ones cover rows with missing values.
 */
#include "database/LoudnessStore.h"

#include "database/DatabaseOwner.h"
#include "database/LibraryDatabase.h"
#include "database/LibrarySchema.h"

#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorrata {
namespace {

// Keeps the order of the items, so the tests can check the order of the list as well as its
// content.
std::vector<std::string> ids(const std::vector<LoudnessJobItem>& items) {
    std::vector<std::string> result;
    for (const auto& item : items) {
        result.push_back(item.id);
    }
    return result;
}

void execute(LibraryDatabase& database, const std::string& sql) {
    database.write([&](WriteTransaction& tx) { tx.exec(sql); });
}

void addSongs(LibraryDatabase& database, const std::vector<test::SongFixture>& songs) {
    database.write([&](WriteTransaction& tx) {
        for (const auto& song : songs) {
            test::insertSong(tx, song);
        }
    });
}

// Saves under the very stamp the item was listed with, an absent size or time included, so the
// measurement is current until the row changes.
void saveAsListed(LoudnessStore& loudness, const LoudnessJobItem& item,
                  std::optional<double> lufs = -14.0, std::optional<double> peak = -1.0) {
    loudness.saveLoudness(item.id, lufs, peak, item.fileSize, item.lastModified);
}

TEST(LoudnessStore, AddsTheMissingColumnsInOrderAndListsEverySong) {
    // A file of the layout before the loudness columns, with songs in it.
    DatabaseOwner owner(test::earlierLibrary(
        6,
        [](WriteTransaction& tx) {
            // Inserted out of order, so that a, b, c in the result shows sorting by id and not the
            // order of insertion.
            for (const char* id : {"b", "a", "c"}) {
                test::insertSong(tx, {.id = id});
            }
        },
        true));
    LibraryDatabase& database = owner.database();
    LoudnessStore loudness(database);

    auto items = loudness.loudnessWork();

    EXPECT_EQ(ids(items), (std::vector<std::string>{"a", "b", "c"}));
    // Only the id was given above; the path, size and time are the defaults of the song fixture.
    EXPECT_EQ(items[0], (LoudnessJobItem{"a", "/music/a.mp3", 4000000, 1700000000}));
    auto columns =
        database.read([](ReadTransaction& tx) { return LibrarySchema::columns(tx, "songs"); });
    // Stops the test here if the list is too short, as end() - 5 below would then lie before its
    // beginning.
    ASSERT_GE(columns.size(), 5u);
    // ADD COLUMN puts a column at the end of the table, so the last five names show the order in
    // which they were added.
    EXPECT_EQ(std::vector<std::string>(columns.end() - 5, columns.end()),
              (std::vector<std::string>{"loudnessLufs", "truePeakDb", "loudnessVersion",
                                        "loudnessSize", "loudnessMtime"}));
}

TEST(LoudnessStore, AddsOnlyTheColumnsThatAreMissing) {
    // A file from before numbered layouts that was given two of the five columns.
    const std::string path =
        test::earlierLibrary(6, "ALTER TABLE songs ADD COLUMN loudnessLufs REAL;"
                                "ALTER TABLE songs ADD COLUMN loudnessSize INTEGER");
    (void)DatabaseOwner(path).database();
    // Opened again, it is left as the first opening made it.
    DatabaseOwner owner(path);
    LibraryDatabase& database = owner.database();

    auto columns =
        database.read([](ReadTransaction& tx) { return LibrarySchema::columns(tx, "songs"); });
    // The two columns given beforehand keep their places in front, and the three missing ones
    // follow in their usual order: peak, version, modification time.
    EXPECT_EQ(std::vector<std::string>(columns.end() - 5, columns.end()),
              (std::vector<std::string>{"loudnessLufs", "loudnessSize", "truePeakDb",
                                        "loudnessVersion", "loudnessMtime"}));
}

// What makes a stored measurement current: saved under the stamp it was listed with, and
// nothing in the stamp changed since.
TEST(LoudnessStore, CountsAMeasurementOnlyWhileItsStampMatches) {
    const struct {
        const char* name;
        // One case has no file size. Its absent size must match the absent size in the saved
        // stamp, although a plain = in SQL is not true for two NULLs.
        test::SongFixture song;
        // Used for both loudness and peak. A save without values still counts as a measurement, so
        // the song is not listed again.
        std::optional<double> lufs;
        std::string afterSave; // SQL run after the save; empty for none
        bool listedAgain;
    } rows[] = {
        {"unchanged", {.id = "s"}, -14.0, "", false},
        {"saved without values", {.id = "s"}, std::nullopt, "", false},
        {"no file size", {.id = "s", .fileSize = std::nullopt}, -14.0, "", false},
        {"new modification time",
         {.id = "s"},
         -14.0,
         "UPDATE songs SET lastModified = 1800000000",
         true},
        {"new file size", {.id = "s"}, -14.0, "UPDATE songs SET fileSize = 123", true},
        {"size became unknown", {.id = "s"}, -14.0, "UPDATE songs SET fileSize = NULL", true},
        {"older measurement version",
         {.id = "s"},
         -14.0,
         "UPDATE songs SET loudnessVersion = 0",
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new library for each case, so a song and its measurement from one row cannot affect
        // the counts of the next.
        DatabaseOwner owner(test::newLibraryPath());
        LibraryDatabase& database = owner.database();
        LoudnessStore loudness(database);
        addSongs(database, {row.song});
        auto items = loudness.loudnessWork();
        // The next line reads items[0], so the case must stop here if the song was not listed.
        ASSERT_EQ(items.size(), 1u);
        saveAsListed(loudness, items[0], row.lufs, row.lufs);
        if (!row.afterSave.empty()) {
            execute(database, row.afterSave);
        }

        EXPECT_EQ(loudness.loudnessWork().size(), row.listedAgain ? 1u : 0u);
        // With a single song the counts are {1, 0} while the measurement holds and {0, 1} once it
        // does not, in step with the length of the work list.
        EXPECT_EQ(loudness.loudnessCounts(),
                  (LoudnessCounts{row.listedAgain ? 0 : 1, row.listedAgain ? 1 : 0}));
    }
}

TEST(LoudnessStore, SavesValuesAndStampAsGiven) {
    DatabaseOwner owner(test::newLibraryPath());
    LibraryDatabase& database = owner.database();
    LoudnessStore loudness(database);
    addSongs(database, {{.id = "s", .fileSize = 10, .lastModified = 20}, {.id = "other"}});

    // The stamp 11 and 21 differs on purpose from the row's 10 and 20: it must be stored as given,
    // not replaced by what the row holds.
    loudness.saveLoudness("s", -9.5, -0.25, 11, 21);
    // No song has this id. The call must neither throw nor add a row, which the last step() below
    // confirms by finding nothing after two songs.
    loudness.saveLoudness("unknown", -1.0, -1.0, 1, 1);

    database.read([](ReadTransaction& tx) {
        auto statement = tx.prepare("SELECT id, loudnessLufs, truePeakDb, loudnessVersion,"
                                    " loudnessSize, loudnessMtime FROM songs ORDER BY id");
        // A failed ASSERT returns from the function it stands in, which is this lambda, so it
        // works only because the lambda returns nothing.
        ASSERT_TRUE(statement.step());
        // This song sorts before "s" and was never saved, so its version must still be NULL.
        EXPECT_EQ(statement.row().get<std::string>("id"), "other");
        EXPECT_TRUE(statement.row().isNull("loudnessVersion"));
        ASSERT_TRUE(statement.step());
        auto row = statement.row();
        EXPECT_EQ(row.get<double>("loudnessLufs"), -9.5);
        EXPECT_EQ(row.get<double>("truePeakDb"), -0.25);
        EXPECT_EQ(row.get<int64_t>("loudnessVersion"), 1);
        EXPECT_EQ(row.get<int64_t>("loudnessSize"), 11);
        EXPECT_EQ(row.get<int64_t>("loudnessMtime"), 21);
        EXPECT_FALSE(statement.step());
    });
    // Saved under a stamp the row does not have: still pending.
    EXPECT_EQ(loudness.loudnessCounts(), (LoudnessCounts{0, 2}));
}

TEST(LoudnessStore, EmptyLibraryHasNothingToDo) {
    DatabaseOwner owner(test::newLibraryPath());
    LibraryDatabase& database = owner.database();
    LoudnessStore loudness(database);
    EXPECT_TRUE(loudness.loudnessWork().empty());
    EXPECT_EQ(loudness.loudnessCounts(), (LoudnessCounts{0, 0}));
}

// One damaged row must not stop the whole library from being measured.
TEST(LoudnessStore, ListsSongsWithoutAModificationTimeAndKeepsTheirMeasurement) {
    DatabaseOwner owner(test::newLibraryPath());
    LibraryDatabase& database = owner.database();
    LoudnessStore loudness(database);
    addSongs(database, {{.id = "a"}, {.id = "b"}, {.id = "c"}});
    // Cleared with SQL after the insert, so that b is the one song of the three with no
    // modification time.
    execute(database, "UPDATE songs SET lastModified = NULL WHERE id = 'b'");

    auto items = loudness.loudnessWork();
    ASSERT_EQ(ids(items), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(items[1].lastModified, std::nullopt);

    saveAsListed(loudness, items[1]);
    // The missing time was saved as part of the stamp and matches the row's missing time, so b
    // leaves the list and the counts become one measured and two pending.
    EXPECT_EQ(ids(loudness.loudnessWork()), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(loudness.loudnessCounts(), (LoudnessCounts{1, 2}));
}

TEST(LoudnessStore, LeavesOutRowsWithoutAnIdOrAFile) {
    // An older library may lack the constraints of a fresh one.
    DatabaseOwner owner(test::earlierLibrary(
        6,
        "DROP TABLE songs;"
        "CREATE TABLE songs (id TEXT, filePath TEXT, fileSize INTEGER, lastModified INTEGER);"
        "INSERT INTO songs VALUES ('a', '/a.mp3', 1, 1), (NULL, '/b.mp3', 1, 1),"
        " ('c', NULL, 1, 1), ('d', '/d.mp3', NULL, NULL)",
        true));
    LibraryDatabase& database = owner.database();
    LoudnessStore loudness(database);

    // The row without an id and the one without a path are skipped, while d stays although both
    // its size and its time are NULL.
    EXPECT_EQ(ids(loudness.loudnessWork()), (std::vector<std::string>{"a", "d"}));
    // The counts take in all four rows, so the pending number can be larger than the work list: 4
    // here against 2 listed songs.
    EXPECT_EQ(loudness.loudnessCounts(), (LoudnessCounts{0, 4}));
}

} // namespace
} // namespace vorrata
