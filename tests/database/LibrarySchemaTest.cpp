/*
 * Checks how the schema code finds out what a library file contains and how opening a file brings
 * it up to date. The probe tests build a file of an early layout, add pieces to it with SQL and
 * open it with a plain reader, so it is seen just as it was built. The index test opens such files
 * through a DatabaseOwner instead, which migrates them, and then opens them a second time to show
 * that the repair is not repeated. Names passed to the probes are checked too, as malformed ones
 * must be refused.
 */
#include "database/LibrarySchema.h"

#include "database/DatabaseOwner.h"
#include "database/DesktopLibraryReader.h"
#include "database/LibraryDatabase.h"

#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vorrata {
namespace {

// The answers of the four probes, compared as one value. The cases fill it by position, so the
// order of the fields must match both the braces in the table and those in probe().
struct Probes {
    bool archivedAt;
    bool loudness;
    bool favoritedAt;
    bool wishlist;
    bool operator==(const Probes&) const = default;
};

// GoogleTest finds this through the namespace of Probes and uses it in failure messages; without
// it a mismatch would be printed as raw bytes.
void PrintTo(const Probes& p, std::ostream* os) {
    *os << "{archivedAt " << p.archivedAt << ", loudness " << p.loudness << ", favoritedAt "
        << p.favoritedAt << ", wishlist " << p.wishlist << "}";
}

// Takes only the transaction, so it can be handed to read() as it is and all four answers come
// from the same read.
Probes probe(ReadTransaction& tx) {
    return {LibrarySchema::hasArchivedAtColumn(tx), LibrarySchema::hasLoudnessColumns(tx),
            LibrarySchema::hasFavoritedAtColumn(tx), LibrarySchema::hasTable(tx, "wishlist")};
}

TEST(LibrarySchema, ProbesTellWhatAnOlderFileLacks) {
    const struct {
        const char* name;
        // Run on a file of layout 1 before the reader opens it; the empty string adds nothing to
        // the base tables.
        const char* upgrade;
        Probes expected;
    } cases[] = {
        {"base tables only", "", {false, false, false, false}},
        {"every addition",
         "ALTER TABLE playlists ADD COLUMN archivedAt INTEGER;"
         "ALTER TABLE songs ADD COLUMN favoritedAt INTEGER;"
         "ALTER TABLE songs ADD COLUMN loudnessLufs REAL;"
         "ALTER TABLE songs ADD COLUMN truePeakDb REAL;"
         "ALTER TABLE songs ADD COLUMN loudnessVersion INTEGER;"
         "ALTER TABLE songs ADD COLUMN loudnessSize INTEGER;"
         "ALTER TABLE songs ADD COLUMN loudnessMtime INTEGER;"
         "CREATE TABLE wishlist (id TEXT PRIMARY KEY)",
         {true, true, true, true}},
        {"four of the five loudness columns count as none",
         "ALTER TABLE songs ADD COLUMN loudnessLufs REAL;"
         "ALTER TABLE songs ADD COLUMN truePeakDb REAL;"
         "ALTER TABLE songs ADD COLUMN loudnessVersion INTEGER;"
         "ALTER TABLE songs ADD COLUMN loudnessMtime INTEGER",
         {false, false, false, false}},
        {"letter case of a column name matters",
         "ALTER TABLE playlists ADD COLUMN ArchivedAt INTEGER;"
         "ALTER TABLE songs ADD COLUMN favoritedat INTEGER",
         {false, false, false, false}},
        {"a view of the probed name is not a table",
         "CREATE VIEW wishlist AS SELECT 1",
         {false, false, false, false}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A reader leaves the file as it is. Opening it through a DatabaseOwner would migrate it
        // first and so add what the probes should find missing.
        DesktopLibraryReader reader(DesktopLibraryReader::unowned,
                                    test::earlierLibrary(1, row.upgrade));
        EXPECT_EQ(reader.read(probe), row.expected);
    }
}

TEST(LibrarySchema, ColumnProbeKeepsTableOrderAndRefusesSpliceableNames) {
    DatabaseOwner owner(test::newLibraryPath());
    LibraryDatabase& database = owner.database();
    database.read([](ReadTransaction& tx) {
        EXPECT_EQ(LibrarySchema::columns(tx, "settings"),
                  (std::vector<std::string>{"key", "value"}));
        // A well-formed name of an absent table gives an empty list, unlike the malformed names
        // below, which throw.
        EXPECT_TRUE(LibrarySchema::columns(tx, "no_such_table").empty());
        EXPECT_TRUE(LibrarySchema::columnNames(tx, "songs", "lastPlayed"));
        // SQLite itself ignores letter case in column names, so this probe is stricter than a
        // query would be.
        EXPECT_FALSE(LibrarySchema::columnNames(tx, "songs", "lastplayed"));
        // One name for each way to be malformed: empty, a bracket, a statement separator, a
        // leading digit and a space.
        for (const char* name : {"", "songs)", "songs; DROP TABLE songs", "1songs", "so ngs"}) {
            SCOPED_TRACE(name);
            EXPECT_THROW((void)LibrarySchema::columns(tx, name), std::invalid_argument);
            EXPECT_THROW((void)LibrarySchema::hasTable(tx, name), std::invalid_argument);
        }
    });
}

// Lists which of the three favourite indexes exist. Indexes of other names are left out, and the
// sort by name gives a fixed order to compare with.
std::vector<std::string> favoriteIndexes(Transaction& tx) {
    auto statement = tx.prepare("SELECT name FROM sqlite_master WHERE type = 'index' AND name IN "
                                "('songs_favorites', 'songs_untimed_favorites', "
                                "'songs_favorites_by_time') ORDER BY name");
    std::vector<std::string> names;
    while (statement.step()) {
        names.push_back(statement.row().get<std::string>("name"));
    }
    return names;
}

// The favourite indexes come with favoritedAt, and a library from before numbered layouts that
// has the column without them (made before they existed, or after one was dropped) gets them
// back as it is migrated.
TEST(LibrarySchema, FavoriteIndexesComeWithFavoritedAtAndAreRestoredOnce) {
    // In the order of the query's ORDER BY: songs_favorites is a prefix of songs_favorites_by_time
    // and so comes first.
    const std::vector<std::string> all{"songs_favorites", "songs_favorites_by_time",
                                       "songs_untimed_favorites"};
    const struct {
        const char* name;
        const char* before;
    } cases[] = {
        {"base tables only", ""},
        {"favoritedAt without indexes", "ALTER TABLE songs ADD COLUMN favoritedAt INTEGER"},
        {"favoritedAt with one index dropped",
         "ALTER TABLE songs ADD COLUMN favoritedAt INTEGER;"
         "CREATE INDEX songs_favorites ON songs (id) WHERE isFavorite = 1"},
        {"favoritedAt with the indexes from before the ranking one",
         "ALTER TABLE songs ADD COLUMN favoritedAt INTEGER;"
         "CREATE INDEX songs_favorites ON songs (id) WHERE isFavorite = 1;"
         "CREATE INDEX songs_untimed_favorites ON songs (id)"
         " WHERE isFavorite = 1 AND favoritedAt IS NULL"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The path is kept because the same file is opened twice. The file is unnumbered, as a
        // library from before numbered layouts is.
        const std::string path = test::earlierLibrary(1, row.before);
        DatabaseOwner owner(path);
        LibraryDatabase& database = owner.database();
        // Opening the file was enough to complete the set, whichever of the indexes it had before.
        EXPECT_EQ(database.read(favoriteIndexes), all);
        // A file that was migrated is left alone: opening it again makes nothing again.
        database.write([](WriteTransaction& tx) { tx.exec("DROP INDEX songs_favorites"); });
        DatabaseOwner againOwner(path);
        LibraryDatabase& again = againOwner.database();
        // The dropped index stays away and the other two remain. Had the second opening repeated
        // the repair, all three would be listed.
        EXPECT_EQ(again.read(favoriteIndexes),
                  (std::vector<std::string>{"songs_favorites_by_time", "songs_untimed_favorites"}));
    }
}

} // namespace
} // namespace vorrata
