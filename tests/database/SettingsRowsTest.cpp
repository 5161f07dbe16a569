/*
 * Checks how stored settings text turns into values, which text falls back to a default, and that
 * a broken database is reported as an error. The last test covers the cleanup that drops albums,
 * artists and playlist members left without songs. Each test opens its own new library, so no rows
 * carry over from one to another.
 */
#include "database/DesktopLibraryWriter.h"

#include "database/CleanupSteps.h"
#include "database/DatabaseOwner.h"
#include "database/LibraryDatabase.h"
#include "database/SettingsStore.h"
#include "lib/sqlite/SqliteError.h"

#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorrata {
namespace {

using test::integerAt;
using test::texts;
using Ids = std::vector<std::string>;

TEST(SettingsRows, RecentlyAddedLimitReadsWholeNumbersOnly) {
    DatabaseOwner owner(test::newLibraryPath());
    LibraryDatabase& database = owner.database();
    SettingsStore settings(database);
    EXPECT_EQ(settings.recentlyAddedLimit(), 50);
    // The whole text must be one number: spaces, a fraction or a second sign give the default 50,
    // while zero and negatives pass unchanged. 9223372036854775807 is the largest int64_t; one
    // more does not fit and gives 50, not the nearest value that would.
    const struct {
        const char* stored;
        int64_t limit;
    } rows[] = {
        {"", 50},
        {" 20", 50},
        {"20 ", 50},
        {"2.5", 50},
        {"abc", 50},
        {"+", 50},
        {"+-3", 50},
        {"-", 50},
        {"+20", 20},
        {"-1", -1},
        {"0", 0},
        {"120", 120},
        {"9223372036854775807", 9223372036854775807},
        {"9223372036854775808", 50},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stored);
        settings.setSetting("recently_added_limit", row.stored);
        EXPECT_EQ(settings.recentlyAddedLimit(), row.limit);
    }
    // Fourteen writes to one key leave one row, so setSetting replaces the value in place.
    EXPECT_EQ(integerAt(database, "SELECT COUNT(*) FROM settings"), 1);
}

TEST(SettingsRows, MusicFoldersRoundTripWithEscapedSlashes) {
    DatabaseOwner owner(test::newLibraryPath());
    LibraryDatabase& database = owner.database();
    SettingsStore settings(database);
    EXPECT_TRUE(settings.musicDirectories().empty());
    const std::vector<std::string> folders{"/home/me/Music", "/mnt/Müsik \"live\""};
    settings.setMusicDirectories(folders);
    // The stored JSON writes a slash as \/, which JSON reads as a plain slash. This compares the
    // exact stored text, so a change of escaping fails here even if the round trip still works.
    EXPECT_EQ(settings.setting("music_directories"),
              R"(["\/home\/me\/Music","\/mnt\/Müsik \"live\""])");
    EXPECT_EQ(settings.musicDirectories(), folders);

    // One wrong element discards the whole list: ["/a", 2] reads as empty, not as "/a" alone.
    for (const char* stored : {"", "[]", "not json", R"({"a":1})", R"(["/a", 2])"}) {
        SCOPED_TRACE(stored);
        settings.setSetting("music_directories", stored);
        EXPECT_TRUE(settings.musicDirectories().empty());
    }
    settings.setSetting("music_directories", R"(["/a"])");
    // The byte 0xFF cannot occur in UTF-8, so the folder has no JSON form. The call must throw
    // before it touches the row, which is why "/a" is still read afterwards.
    EXPECT_THROW(settings.setMusicDirectories({"/bad\xff"}), std::invalid_argument);
    EXPECT_EQ(settings.musicDirectories(), (Ids{"/a"}));
}

TEST(SettingsRows, NormalisationFlags) {
    DatabaseOwner owner(test::newLibraryPath());
    LibraryDatabase& database = owner.database();
    SettingsStore settings(database);
    EXPECT_TRUE(settings.volumeNormalizationEnabled());
    EXPECT_FALSE(settings.volumeNormalizationStarted());
    // The two flags lean opposite ways: enabled is off only for "0", started is on only for "1".
    // Text such as "false" therefore reads as enabled but not started, the same as a missing row.
    const struct {
        const char* stored;
        bool enabled;
        bool started;
    } rows[] = {{"0", false, false}, {"1", true, true}, {"false", true, false}, {"", true, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stored);
        settings.setSetting("volume_normalization", row.stored);
        settings.setSetting("volume_normalization_started", row.stored);
        EXPECT_EQ(settings.volumeNormalizationEnabled(), row.enabled);
        EXPECT_EQ(settings.volumeNormalizationStarted(), row.started);
    }
    settings.setVolumeNormalizationEnabled(false);
    EXPECT_EQ(settings.setting("volume_normalization"), "0");
    settings.markVolumeNormalizationStarted();
    EXPECT_EQ(settings.setting("volume_normalization_started"), "1");
}

TEST(SettingsRows, ReadsReportADatabaseFailureInsteadOfTheDefault) {
    DesktopLibraryWriter writer(test::newLibraryPath());
    // With the tables gone the queries themselves fail. That must differ from a missing row, which
    // yields the default, or a damaged library would pass for one with nothing set.
    test::execute(writer, "DROP TABLE settings; DROP TABLE sync_state");
    EXPECT_THROW((void)writer.recentlyAddedLimit(), SqliteError);
    EXPECT_THROW((void)writer.syncStateValue("relay_edit_cursor"), SqliteError);
}

TEST(Orphans, GoneSongsTakeTheirAlbumsArtistsAndMemberRowsWithThem) {
    DesktopLibraryWriter writer(test::newLibraryPath());
    writer.write([](WriteTransaction& tx) {
        // Songs use al1 twice, al2 once and ar1 throughout, so al3 and ar2 have no song and must
        // go. The playlist names "gone", which has no song row, so only s1 and s3 stay, in their
        // old order.
        test::insertSong(tx, {.id = "s1", .albumId = "al1", .artistId = "ar1"});
        test::insertSong(tx, {.id = "s2", .albumId = "al1", .artistId = "ar1"});
        test::insertSong(tx, {.id = "s3", .albumId = "al2", .artistId = "ar1"});
        for (const char* id : {"al1", "al2", "al3"}) {
            test::insertAlbum(tx, id, id);
        }
        for (const char* id : {"ar1", "ar2"}) {
            test::insertArtist(tx, id, id);
        }
        test::insertPlaylist(tx, "p", "P");
        test::appendToPlaylist(tx, "p", {"s1", "gone", "s3"});
        CleanupSteps::deleteOrphans(tx);
    });
    EXPECT_EQ(texts(writer, "SELECT id || ':' || trackCount FROM albums ORDER BY id"),
              (Ids{"al1:2", "al2:1"}));
    EXPECT_EQ(texts(writer, "SELECT id || ':' || trackCount || ':' || albumCount FROM artists"),
              (Ids{"ar1:3:2"}));
    EXPECT_EQ(texts(writer, "SELECT songId FROM playlist_songs ORDER BY position"),
              (Ids{"s1", "s3"}));
    // The playlist itself outlives the members it lost.
    EXPECT_EQ(integerAt(writer, "SELECT COUNT(*) FROM playlists"), 1);
}

} // namespace
} // namespace vorrata
