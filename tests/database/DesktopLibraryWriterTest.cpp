/*
 * Checks the schema a DesktopLibraryWriter leaves in a file and how two writers on one file share
 * SQLite's single write lock. A new path must end up with the full set of tables and keys, while a
 * file that already holds a table is opened with what it has. The helpers look at the result
 * through the writer's own read transactions. For the lock tests, BlockingWrite parks an open
 * transaction on another thread, so the test thread decides when it commits and can watch a second
 * writer wait or fail meanwhile.
 */
#include "database/DesktopLibraryWriter.h"

#include "database/DesktopLibraryReader.h"
#include "lib/sqlite/SqliteError.h"

#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vorrata {
namespace {

using namespace std::chrono_literals;

// Returns a set, so comparisons ignore the order in which SQLite lists its objects. For 'index'
// the result also holds the sqlite_autoindex entries SQLite makes for primary and unique keys, so
// look for single names there instead of comparing the whole set.
std::set<std::string> schemaObjects(DesktopLibraryWriter& writer, const char* type) {
    return writer.read([&](ReadTransaction& tx) {
        auto statement = tx.prepare("SELECT name FROM sqlite_master WHERE type = ?");
        statement.bindAll(type);
        std::set<std::string> names;
        while (statement.step()) {
            names.insert(statement.row().get<std::string>("name"));
        }
        return names;
    });
}

// The query must yield a row, as COUNT(*) does even on an empty table, because a failed
// EXPECT_TRUE doesn't stop the read of column 0. An SqliteError from a missing table passes
// through to the caller, which the test of an existing file relies on.
int64_t count(DesktopLibraryWriter& writer, const std::string& sql) {
    return writer.read([&](ReadTransaction& tx) {
        auto statement = tx.prepare(sql);
        EXPECT_TRUE(statement.step());
        return statement.row().get<int64_t>(0);
    });
}

// The nine base tables and every one that came after them.
const std::set<std::string> kEveryTable{"songs",
                                        "albums",
                                        "artists",
                                        "playlists",
                                        "playlist_songs",
                                        "settings",
                                        "devices",
                                        "device_sync_config",
                                        "play_outbox",
                                        "library_edits",
                                        "sync_state",
                                        "server_identity",
                                        "device_keys",
                                        "removed_files",
                                        "auto_playlist_exclusions",
                                        "deleted_device_playlists",
                                        "wishlist",
                                        "song_lyrics",
                                        "art_lookups",
                                        "mount_points",
                                        "folder_moves"};

TEST(DesktopLibraryWriter, NewFileGetsTheBaseTablesAndTheirIndexes) {
    DesktopLibraryWriter writer(test::newLibraryPath());
    // The comparison is exact in both directions: a table added to the schema has to be added to
    // kEveryTable too, or this fails.
    EXPECT_EQ(schemaObjects(writer, "table"), kEveryTable);
    for (const char* index : {"songs_albumId_artistId", "songs_artistId_albumId", "songs_filePath",
                              "songs_title", "playlist_songs_playlistId_songId",
                              "playlist_songs_playlistId_position", "device_sync_config_target"}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(schemaObjects(writer, "index").count(index), 1u);
    }
}

// The keys of the fresh schema are what the library's upserts and "OR IGNORE" inserts rely
// on: without them a repeated statement would add a second row or fail.
TEST(DesktopLibraryWriter, FreshSchemaHoldsTheKeysTheStatementsRelyOn) {
    DesktopLibraryWriter writer(test::newLibraryPath());
    // Each statement fills a table that starts empty and is paired with a query counting that
    // table, so the expected count is the same for all the cases.
    const struct {
        const char* statement;
        const char* countQuery;
    } cases[] = {
        {"INSERT OR IGNORE INTO playlist_songs (playlistId, songId, position) VALUES ('p', 's', 0)",
         "SELECT COUNT(*) FROM playlist_songs"},
        {"INSERT OR IGNORE INTO device_sync_config (deviceId, syncType, targetId)"
         " VALUES ('d', 'FULL_LIBRARY', '')",
         "SELECT COUNT(*) FROM device_sync_config"},
        {"INSERT INTO settings (key, value) VALUES ('k', 'v')\n"
         "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
         "SELECT COUNT(*) FROM settings"},
        {"INSERT INTO albums (id, name, artistName, artPath, trackCount, year)\n"
         "VALUES ('a', 'n', 'm', NULL, 0, NULL)\n"
         "ON CONFLICT(id) DO UPDATE SET name = excluded.name",
         "SELECT COUNT(*) FROM albums"},
        {"INSERT INTO artists (id, name, albumCount, trackCount)\nVALUES ('r', 'n', 0, 0)\n"
         "ON CONFLICT(id) DO UPDATE SET name = excluded.name",
         "SELECT COUNT(*) FROM artists"},
        {"INSERT OR IGNORE INTO playlists (id, name, isAuto) VALUES ('auto_favorites', "
         "'Favorites', 1)",
         "SELECT COUNT(*) FROM playlists"},
        {"INSERT OR REPLACE INTO devices (id, name, lastIpAddress, lastIpPort, convertLossless,"
         " convertBitrate, registeredAt, lastSyncAt)\nVALUES ('d', 'Phone', NULL, NULL, 1, 320, 5,"
         " NULL)",
         "SELECT COUNT(*) FROM devices"},
        {"INSERT OR REPLACE INTO play_outbox\n(eventId, songId, title, artist, album, playedAt,"
         " sourceDeviceId,\n contextType, contextId, albumId, artistId)\n"
         "VALUES ('e', 's', NULL, NULL, NULL, 1, 'mac', NULL, NULL, NULL, NULL)",
         "SELECT COUNT(*) FROM play_outbox"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.statement);
        // The second pass is the one that meets the key. For playlist_songs the first pass stores
        // ('p', 's', 0) and the second is ignored, leaving 1 row; with no key there the count
        // would be 2. An ON CONFLICT(key) clause with no matching unique key would throw when
        // prepared.
        for (int repeat = 0; repeat < 2; ++repeat) {
            writer.write([&](WriteTransaction& tx) { tx.prepare(row.statement).run(); });
        }
        EXPECT_EQ(count(writer, row.countQuery), 1);
    }
}

TEST(DesktopLibraryWriter, ExistingFileIsNeverGivenBaseTables) {
    auto path = test::newLibraryPath();
    {
        // The scope closes this connection before the writer opens the path, so the writer meets a
        // finished file with one table in it.
        Connection raw(path, OpenMode::ReadWriteCreate);
        raw.exec("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT)");
    }
    DesktopLibraryWriter writer(path);
    EXPECT_EQ(schemaObjects(writer, "table"), std::set<std::string>{"settings"});
    try {
        // SQLite resolves table names while preparing, so the missing table shows up as an
        // exception and not as a count of 0.
        count(writer, "SELECT COUNT(*) FROM songs");
        FAIL() << "songs exists";
    } catch (const SqliteError& error) {
        EXPECT_NE(std::string(error.what()).find("no such table: songs"), std::string::npos);
    }
}

TEST(DesktopLibraryWriter, WritersOpeningANewFileTogetherAllSucceed) {
    auto path = test::newLibraryPath();
    std::vector<std::future<void>> opens;
    for (int i = 0; i < 4; ++i) {
        // Nothing orders the four threads, so one may find the file absent, empty or already
        // filled. The lambda borrows path, which outlives the futures.
        opens.push_back(std::async(std::launch::async, [&] { DesktopLibraryWriter writer(path); }));
    }
    for (auto& open : opens) {
        // get() rethrows whatever the constructor threw on its thread, so a lost race to create
        // the schema would surface here.
        EXPECT_NO_THROW(open.get());
    }
    DesktopLibraryWriter writer(path);
    EXPECT_EQ(schemaObjects(writer, "table"), kEveryTable);
}

// Holds a write transaction on its own writer until released.
class BlockingWrite {
public:
    // Returns only once the insert has run inside the open transaction, so the write lock is
    // surely held when the caller goes on.
    explicit BlockingWrite(const std::string& path) : mWriter(path) {
        mDone = std::async(std::launch::async, [this] {
            mWriter.write([this](WriteTransaction& tx) {
                tx.exec("INSERT INTO settings (key, value) VALUES ('first', '1')");
                mHolding.set_value();
                mRelease.get_future().wait();
            });
        });
        mHolding.get_future().wait();
    }
    // Without this a test that leaves early would hang: the destructor of a future from std::async
    // waits for its thread, and that thread waits for mRelease.
    ~BlockingWrite() { release(); }

    // Returns after the commit, since mDone.get() waits for the whole write to end. The flag makes
    // a second call, such as the destructor's after an explicit release, do nothing; setting the
    // promise twice would throw.
    void release() {
        if (!mReleased) {
            mReleased = true;
            mRelease.set_value();
            mDone.get();
        }
    }

private:
    // Declared first so that it is destroyed last, after the thread that uses it has ended.
    DesktopLibraryWriter mWriter;
    std::promise<void> mHolding;
    std::promise<void> mRelease;
    std::future<void> mDone;
    bool mReleased = false;
};

TEST(DesktopLibraryWriter, SecondWriterWaitsAndThenSeesTheFirstWritersCommit) {
    auto path = test::newLibraryPath();
    // Opened before the first writer takes the lock, so only the write below can be held up by it.
    DesktopLibraryWriter second(path);
    BlockingWrite first(path);

    auto waiting = std::async(std::launch::async, [&] {
        return second.write([](WriteTransaction& tx) {
            auto seen = tx.prepare("SELECT COUNT(*) FROM settings");
            seen.step();
            int64_t rows = seen.row().get<int64_t>(0);
            tx.exec("INSERT INTO settings (key, value) VALUES ('second', '2')");
            return rows;
        });
    });
    // A timeout means the second write is still waiting and hasn't failed, well inside the five
    // seconds it is given.
    EXPECT_EQ(waiting.wait_for(500ms), std::future_status::timeout);
    first.release();
    // The count was taken inside the second transaction. It is 1 because that transaction began
    // after the first commit; 0 would mean it had read the older state.
    EXPECT_EQ(waiting.get(), 1);
    EXPECT_EQ(count(second, "SELECT COUNT(*) FROM settings"), 2);
}

TEST(DesktopLibraryWriter, SecondWriterFailsBusyAfterFiveSecondsAndLeavesNothing) {
    auto path = test::newLibraryPath();
    DesktopLibraryWriter second(path);
    DesktopLibraryReader reader(DesktopLibraryReader::unowned, path);
    BlockingWrite first(path);

    EXPECT_FALSE(reader.setting("first")) << "uncommitted rows are not visible to others";
    auto started = std::chrono::steady_clock::now();
    try {
        second.write([](WriteTransaction& tx) {
            tx.exec("INSERT INTO settings (key, value) VALUES ('second', '2')");
        });
        FAIL() << "the second write went through while the first held the lock";
    } catch (const SqliteError& error) {
        // SQLite's extended busy codes share this primary code, so the check holds for whichever
        // of them is reported.
        EXPECT_EQ(error.primaryCode(), SQLITE_BUSY);
    }
    // The bound sits half a second under the five, leaving room for timer slack while still ruling
    // out an immediate failure.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 4500ms);
    first.release();
    // The same reader found no such row earlier, so each call looks at the file's current
    // committed state.
    EXPECT_EQ(reader.setting("first"), "1");
    EXPECT_FALSE(reader.setting("second"));
}

} // namespace
} // namespace vorrata
