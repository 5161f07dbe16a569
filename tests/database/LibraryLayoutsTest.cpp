// Library files as every earlier program left them, opened by this one: each is brought to the
// program's layout in one step and keeps every row it held.

#include "database/LibrarySchema.h"

#include "base/Log.h"
#include "database/DatabaseOwner.h"
#include "database/DesktopLibraryReader.h"
#include "database/LibraryDatabase.h"
#include "database/UnsavedEditJournal.h"
#include "lib/sqlite/Connection.h"
#include "lib/sqlite/SqliteError.h"
#include "lib/sqlite/Transaction.h"

#include "LibraryTestSupport.h"
#include "support/FileBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vorrata {
namespace {

// Every table's column names, sorted: a file migrated from additions made out of their order
// holds the same columns in another order.
using Layout = std::map<std::string, std::set<std::string>>;
// Every table's rows, each as its columns' text, in row order.
using Rows = std::map<std::string, std::vector<std::string>>;

std::vector<std::string> tables(Transaction& tx) {
    auto statement =
        tx.prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    std::vector<std::string> names;
    while (statement.step()) {
        names.push_back(statement.row().get<std::string>("name"));
    }
    return names;
}

Layout layoutOf(Transaction& tx) {
    Layout layout;
    for (const std::string& table : tables(tx)) {
        const auto columns = LibrarySchema::columns(tx, table);
        layout[table] = {columns.begin(), columns.end()};
    }
    auto indexes = tx.prepare("SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT "
                              "LIKE 'sqlite_%' ORDER BY name");
    while (indexes.step()) {
        layout["index " + indexes.row().get<std::string>("name")] = {};
    }
    return layout;
}

// The sync_state row of a file whose keys from before phones paired by one code were dropped,
// as the rows below give it.
constexpr const char* kKeysDroppedRow = "'one_qr_keys_reset'|'1'";

// Two rows in every table, a value of its column's kind in every column, and where the file has
// sync_state and `keysDropped`, the row saying the keys from before one-code pairing went.
void fillEveryTable(WriteTransaction& tx, bool keysDropped) {
    if (keysDropped && LibrarySchema::hasTable(tx, "sync_state")) {
        // A file of the layout that drops them holds it already.
        tx.exec("INSERT OR IGNORE INTO sync_state (key, value) VALUES ('one_qr_keys_reset', '1')");
    }
    for (const std::string& table : tables(tx)) {
        auto info = tx.prepare("SELECT name, type FROM pragma_table_info(?) ORDER BY cid");
        info.bindAll(table);
        std::string names;
        std::vector<std::string> columnNames;
        std::vector<std::string> types;
        while (info.step()) {
            columnNames.push_back(info.row().get<std::string>("name"));
            names += (names.empty() ? "" : ", ") + columnNames.back();
            types.push_back(info.row().get<std::string>("type"));
        }
        for (int row = 1; row <= 2; ++row) {
            std::string values;
            for (size_t i = 0; i < types.size(); ++i) {
                const std::string n = std::to_string(row * 10 + static_cast<int>(i));
                // A key's permissions in their written form, choose among them, so that the
                // one-time grant of choose leaves the row as it was.
                const std::string value = table == "device_keys" && columnNames[i] == "permissions"
                                              ? "'sync,choose'"
                                          : types[i] == "INTEGER" ? n
                                          : types[i] == "REAL"    ? n + ".5"
                                                                  : "'" + table + "-" + n + "'";
                values += (values.empty() ? "" : ", ") + value;
            }
            tx.exec("INSERT INTO " + table + " (" + names + ") VALUES (" + values + ")");
        }
    }
}

// The rows of the tables `before` has, in its columns only: what a migration must keep.
Rows rowsOf(Transaction& tx, const Layout& before) {
    Rows rows;
    for (const auto& [table, columns] : before) {
        if (table.rfind("index ", 0) == 0) {
            continue;
        }
        std::string list;
        for (const std::string& column : columns) {
            list += (list.empty() ? "" : " || '|' || ") + ("quote(" + column + ")");
        }
        auto statement =
            tx.prepare("SELECT " + list + " AS line FROM " + table + " ORDER BY rowid");
        while (statement.step()) {
            rows[table].push_back(statement.row().get<std::string>("line"));
        }
    }
    return rows;
}

Layout currentLayout() {
    DatabaseOwner owner(test::newLibraryPath());
    LibraryDatabase& database = owner.database();
    EXPECT_EQ(database.migrate(), 0) << "a new file";
    return database.read(layoutOf);
}

struct Earlier {
    Layout layout;
    Rows rows;
};

// What the file at `path` holds before anything of this program opened it.
Earlier earlierContent(const std::string& path, bool keysDropped = false) {
    Connection connection(path, OpenMode::ReadWriteCreate);
    Earlier earlier;
    {
        WriteTransaction tx(connection);
        fillEveryTable(tx, keysDropped);
        tx.commit();
    }
    ReadTransaction tx(connection);
    earlier.layout = layoutOf(tx);
    earlier.rows = rowsOf(tx, earlier.layout);
    return earlier;
}

// The rows a migration leaves of `earlier`: every one, but that a file whose keys from before
// one-code pairing were not dropped yet loses its keys and says in sync_state that they went.
Rows migratedRows(Rows rows) {
    const auto state = rows.find("sync_state");
    if (state != rows.end() &&
        std::find(state->second.begin(), state->second.end(), kKeysDroppedRow) !=
            state->second.end()) {
        return rows;
    }
    rows.erase("device_keys");
    if (state != rows.end()) {
        state->second.push_back(kKeysDroppedRow);
    }
    return rows;
}

void expectMigratedKeepingRows(const std::string& path, int layout, bool keysDropped = false) {
    const Earlier earlier = earlierContent(path, keysDropped);
    DatabaseOwner owner(path);
    LibraryDatabase& database = owner.database();
    EXPECT_EQ(database.migrate(), layout);
    database.read([&](ReadTransaction& tx) {
        EXPECT_EQ(LibrarySchema::layout(tx), LibrarySchema::kLayout);
        EXPECT_EQ(layoutOf(tx), currentLayout());
        EXPECT_EQ(rowsOf(tx, earlier.layout), migratedRows(earlier.rows));
    });
    // Opened again, it is left as it is.
    DatabaseOwner againOwner(path);
    LibraryDatabase& again = againOwner.database();
    EXPECT_EQ(again.migrate(), LibrarySchema::kLayout);
}

TEST(LibraryLayouts, AFileOfEveryEarlierLayoutMigratesAndKeepsEveryRow) {
    // A file whose keys from before one-code pairing were dropped keeps every row; one whose
    // keys were not loses those alone.
    for (const bool keysDropped : {true, false}) {
        SCOPED_TRACE(keysDropped ? "keys from before one-code pairing dropped" : "not dropped");
        // As the programs before numbered layouts left them, the additions made in their order…
        for (int layout = 1; layout <= LibrarySchema::kLayout; ++layout) {
            SCOPED_TRACE("unnumbered layout " + std::to_string(layout));
            expectMigratedKeepingRows(test::earlierLibrary(layout), 0, keysDropped);
        }
        // …and numbered, as later programs leave them.
        for (int layout = 1; layout < LibrarySchema::kLayout; ++layout) {
            SCOPED_TRACE("layout " + std::to_string(layout));
            expectMigratedKeepingRows(test::earlierLibrary(layout, "", true), layout, keysDropped);
        }
    }
}

TEST(LibraryLayouts, AFileWhoseAdditionsCameOutOfOrderMigratesAndKeepsEveryRow) {
    // Each addition was made by the first write that needed it, so a file shows the features
    // that were used: the wishlist without the edit log, lyrics before the server's keys.
    const struct {
        const char* name;
        const char* made;
    } cases[] = {
        {"only the wishlist",
         "CREATE TABLE wishlist (id TEXT PRIMARY KEY, source TEXT NOT NULL, title TEXT NOT NULL,"
         " artist TEXT NOT NULL, album TEXT, artUrl TEXT, addedAt INTEGER NOT NULL,"
         " serverSeq INTEGER NOT NULL DEFAULT 0)"},
        {"playlist details before the archive", "ALTER TABLE playlists ADD COLUMN description TEXT;"
                                                "ALTER TABLE playlists ADD COLUMN tags TEXT"},
        {"two of the five loudness columns", "ALTER TABLE songs ADD COLUMN loudnessLufs REAL;"
                                             "ALTER TABLE songs ADD COLUMN loudnessMtime INTEGER"},
        {"favoritedAt without its indexes", "ALTER TABLE songs ADD COLUMN favoritedAt INTEGER"},
        {"devices approval and keys without the edit log",
         "ALTER TABLE devices ADD COLUMN approval TEXT NOT NULL DEFAULT 'approved';"
         "CREATE TABLE device_keys (device_id TEXT PRIMARY KEY, key_hash TEXT NOT NULL UNIQUE,"
         " permissions TEXT NOT NULL, created_at INTEGER NOT NULL)"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        expectMigratedKeepingRows(test::earlierLibrary(1, row.made), 0);
    }
}

TEST(LibraryLayouts, ANewFileStartsAtTheProgramsLayout) {
    DatabaseOwner owner(test::newLibraryPath());
    LibraryDatabase& database = owner.database();
    (void)database.migrate();
    EXPECT_EQ(database.read(LibrarySchema::layout), LibrarySchema::kLayout);
    // The same tables as a file of the first layout brought up to this one, step by step.
    DatabaseOwner migratedOwner(test::earlierLibrary(1, "", true));
    LibraryDatabase& migrated = migratedOwner.database();
    EXPECT_EQ(migrated.migrate(), 1);
    EXPECT_EQ(database.read(layoutOf), migrated.read(layoutOf));
}

// An older file the opening cannot migrate (here a step fails; a full disk fails them all) is
// read as it stands, a write on it fails as the migration fails and stores nothing, and once
// the file can take the migration the next write makes it first, in its own transaction.
TEST(LibraryLayouts, AnOlderFileThatCannotBeMigratedYetIsReadAsItStandsUntilAWriteCan) {
    const std::string path = test::earlierLibrary(
        2, "DROP TABLE playlists; INSERT INTO settings VALUES ('kept', 'v')", true);
    const auto setting = [](LibraryDatabase& database, const char* key) {
        return database.read([&](ReadTransaction& tx) {
            auto statement = tx.prepare("SELECT value FROM settings WHERE key = ?");
            statement.bindAll(std::string(key));
            return statement.step() ? statement.row().get<std::string>("value") : "<none>";
        });
    };
    const auto store = [](WriteTransaction& tx) {
        tx.exec("INSERT INTO settings VALUES ('written', 'w')");
    };
    DatabaseOwner owner(path);
    LibraryDatabase* opened = nullptr;
    {
        LogCapture log;
        opened = &owner.database();
        EXPECT_TRUE(log.contains("[LibraryDatabase] the library at " + path +
                                 " stays at layout 2 for now: "));
    }
    LibraryDatabase& database = *opened;
    EXPECT_EQ(database.read(LibrarySchema::layout), 2);
    EXPECT_EQ(setting(database, "kept"), "v");
    EXPECT_THROW(database.write(store), SqliteError);
    EXPECT_EQ(setting(database, "written"), "<none>");
    EXPECT_EQ(database.read(LibrarySchema::layout), 2);

    {
        Connection repair(path, OpenMode::ReadWriteCreate);
        repair.exec("CREATE TABLE playlists (id TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL,"
                    " isAuto INTEGER, artPath TEXT, coverBgPath TEXT, coverFont TEXT,"
                    " coverFontColor TEXT, coverShadow INTEGER, lastPlayed INTEGER)");
    }
    database.write(store);
    EXPECT_EQ(setting(database, "written"), "w");
    database.read([](ReadTransaction& tx) {
        EXPECT_EQ(LibrarySchema::layout(tx), LibrarySchema::kLayout);
        EXPECT_EQ(layoutOf(tx), currentLayout());
    });
    EXPECT_EQ(database.migrate(), 2) << "the layout the file had when it was opened";
}

// The steps run in one transaction: a migration that fails part way leaves the file as it was,
// never half migrated under its old number.
TEST(LibraryLayouts, AMigrationThatFailsPartWayLeavesTheFileAsItWas) {
    // Without the devices table, the five steps before the devices' approval column run, then
    // that one fails.
    const std::string path = test::earlierLibrary(2, "DROP TABLE devices", true);
    const Earlier earlier = earlierContent(path);
    LogCapture log;
    DatabaseOwner owner(path);
    LibraryDatabase& database = owner.database();
    EXPECT_TRUE(log.contains("stays at layout 2 for now: "));
    database.read([&](ReadTransaction& tx) {
        EXPECT_EQ(LibrarySchema::layout(tx), 2);
        EXPECT_EQ(layoutOf(tx), earlier.layout);
        EXPECT_EQ(rowsOf(tx, earlier.layout), earlier.rows);
    });
}

// A file a newer version wrote is refused by the writer, the reader and the journal of unsaved
// edits, and left as it is with nothing made beside it: in WAL mode, as this program and a newer
// one write it, and in rollback mode, which only a writer's open changes.
TEST(LibraryLayouts, AFileOfANewerLayoutIsRefusedAndLeftAsItIs) {
    struct Journal {
        const char* mode;
        std::string header; // the file format's read and write versions, bytes 18 and 19
    };
    for (const Journal& journal : {Journal{"WAL", std::string("\x02\x02", 2)},
                                   Journal{"DELETE", std::string("\x01\x01", 2)}}) {
        SCOPED_TRACE(journal.mode);
        const std::string path = test::earlierLibrary(
            LibrarySchema::kLayout,
            "PRAGMA user_version = " + std::to_string(LibrarySchema::kLayout + 1) +
                "; CREATE TABLE from_the_future (id TEXT)",
            true);
        {
            Connection(path, OpenMode::ReadWriteCreate)
                .exec(std::string("PRAGMA journal_mode = ") + journal.mode);
        }
        const std::string before = test::readBytes(path);
        ASSERT_EQ(before.substr(18, 2), journal.header);
        for (const char* beside : {"-wal", "-shm", "-journal"}) {
            ASSERT_FALSE(std::filesystem::exists(path + beside)) << beside;
        }
        const auto expectRefused = [](auto open) {
            try {
                open();
                ADD_FAILURE() << "opened";
            } catch (const LibrarySchema::NewerLayoutError& error) {
                EXPECT_EQ(error.layout(), LibrarySchema::kLayout + 1);
                EXPECT_EQ(std::string(error.what()),
                          "the library was written by a newer version of Vorrata (layout " +
                              std::to_string(LibrarySchema::kLayout + 1) +
                              "; this version knows layouts up to " +
                              std::to_string(LibrarySchema::kLayout) +
                              "); open it with that version, or a later one");
            }
        };
        expectRefused([&] { (void)DatabaseOwner(path).database(); });
        expectRefused([&] { (void)DatabaseOwner(path).reader(); });
        expectRefused([&] { DesktopLibraryReader reader(DesktopLibraryReader::unowned, path); });
        EXPECT_EQ(LibraryDatabase::layoutOnDisk(path), LibrarySchema::kLayout + 1);
        UnsavedEditJournal edits(path);
        edits.reserve();
        EXPECT_FALSE(std::filesystem::exists(edits.reservePath()));
        EXPECT_TRUE(test::readBytes(path) == before) << "the refused file was changed";
        for (const char* beside : {"-wal", "-shm", "-journal"}) {
            EXPECT_FALSE(std::filesystem::exists(path + beside)) << beside;
        }
        {
            Connection connection(path, OpenMode::ReadOnly);
            ReadTransaction tx(connection);
            EXPECT_EQ(LibrarySchema::layout(tx), LibrarySchema::kLayout + 1);
            EXPECT_TRUE(LibrarySchema::hasTable(tx, "from_the_future"));
        }
    }
}

// While a newer program has the file open, its latest commits may still be in the log beside
// it: those are what the layout is read from.
TEST(LibraryLayouts, ANewerLayoutStillInTheLogIsRefused) {
    const std::string path = test::earlierLibrary(LibrarySchema::kLayout, "", true);
    { (void)DatabaseOwner(path).database(); }
    Connection newer(path, OpenMode::ReadWriteCreate);
    newer.exec("PRAGMA wal_autocheckpoint = 0; PRAGMA user_version = " +
               std::to_string(LibrarySchema::kLayout + 1));
    ASSERT_GT(std::filesystem::file_size(path + "-wal"), 0u);
    EXPECT_EQ(LibraryDatabase::layoutOnDisk(path), LibrarySchema::kLayout + 1);
    EXPECT_THROW((void)DatabaseOwner(path).database(), LibrarySchema::NewerLayoutError);
}

} // namespace
} // namespace vorrata
