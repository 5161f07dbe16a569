/*
 * Checks how lyrics rows are written, overwritten and deleted, and what SQL text selects songs
 * that need lyrics. The fixture tests write through LyricsStore in a write transaction on the
 * owner's database, then read back through LyricsReadStore on a separate reader opened on the same
 * path, so a comparison covers the stored file and both stores at once. The last test opens no
 * library and compares strings.
 */
#include "database/LyricsStore.h"

#include "database/DatabaseOwner.h"
#include "database/DesktopLibraryReader.h"
#include "database/LibraryDatabase.h"
#include "database/LyricsReadStore.h"
#include "lyrics_text/LyricsVersion.h"

#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace vorrata {
namespace {

class LyricsStoreTest : public ::testing::Test {
protected:
    // Members are set up in the order they are declared, so the path must stay first: the owner
    // and the reader both take it. They are torn down in reverse, the reader before the owner.
    std::string path = test::newLibraryPath();
    DatabaseOwner owner{path};
    LibraryDatabase& database = owner.database();
    DesktopLibraryReader reader{DesktopLibraryReader::unowned, path};
};

TEST_F(LyricsStoreTest, UserTextIsStoredAsTimedPlainOrNone) {
    const struct {
        const char* name;
        std::string text;
        const char* status;
        std::optional<std::string> synced;
        std::optional<std::string> plain;
    } rows[] = {
        {"blank", " \n\t\r\n ", "none", std::nullopt, std::nullopt},
        {"empty", "", "none", std::nullopt, std::nullopt},
        {"timed keeps its spacing", "  [00:01.00]first\n[00:02]second \n", "found",
         "  [00:01.00]first\n[00:02]second \n", std::nullopt},
        {"plain keeps its spacing", "\nsome words\n", "found", std::nullopt, "\nsome words\n"},
    };
    // The rows share one song id, so each save has to replace the one before. The order matters:
    // the plain text comes straight after the timed one, and would fail if the old synced text
    // stayed behind.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        database.write([&](WriteTransaction& tx) {
            LyricsStore::saveUserLyrics(tx, "song", row.text, 1700000000);
        });
        const StoredLyrics expected{.songId = "song",
                                    .status = row.status,
                                    .synced = row.synced,
                                    .plain = row.plain,
                                    .source = LyricsSource::User,
                                    .lrclibId = std::nullopt,
                                    .checkedAt = 1700000000,
                                    .version = LyricsVersion::make(row.synced, row.plain)};
        EXPECT_EQ(LyricsReadStore(reader).storedLyrics("song"), expected);
    }
}

TEST_F(LyricsStoreTest, ForgettingRowsKeepsTheUsersOwn) {
    database.write([](WriteTransaction& tx) {
        LyricsStore::upsertLyrics(tx, "auto", "found", std::nullopt, "w", LyricsSource::Lrclib, 7,
                                  1);
        LyricsStore::upsertLyrics(tx, "file", "notFound", std::nullopt, std::nullopt,
                                  LyricsSource::File, std::nullopt, 1);
        LyricsStore::saveUserLyrics(tx, "mine", "typed", 1);
        LyricsStore::upsertLyrics(tx, "kept", "found", std::nullopt, "w", LyricsSource::Lrclib,
                                  std::nullopt, 1);
    });
    database.write([](WriteTransaction& tx) { LyricsStore::deleteNonUserRows(tx, {}); });
    EXPECT_TRUE(LyricsReadStore(reader).storedLyrics("auto")) << "an empty list runs nothing";
    database.write([](WriteTransaction& tx) {
        // Three of the songs are no business of this delete: "mine" is listed but has the user as
        // its source, "unknown" has no row to delete, and "kept" is not listed.
        LyricsStore::deleteNonUserRows(tx, {"auto", "file", "mine", "unknown"});
    });
    EXPECT_EQ(LyricsReadStore(reader).storedLyrics("auto"), std::nullopt);
    EXPECT_EQ(LyricsReadStore(reader).storedLyrics("file"), std::nullopt);
    EXPECT_TRUE(LyricsReadStore(reader).storedLyrics("mine").has_value());
    EXPECT_TRUE(LyricsReadStore(reader).storedLyrics("kept").has_value());
}

TEST_F(LyricsStoreTest, LongIdListsAreForgottenWhole) {
    std::vector<std::string> ids;
    database.write([&](WriteTransaction& tx) {
        for (int i = 0; i < 1200; ++i) {
            ids.push_back("s" + std::to_string(i));
            LyricsStore::upsertLyrics(tx, ids.back(), "notFound", std::nullopt, std::nullopt,
                                      LyricsSource::Lrclib, std::nullopt, 1);
        }
    });
    database.write([&](WriteTransaction& tx) { LyricsStore::deleteNonUserRows(tx, ids); });
    // The first and last of the 1200 ids stand for the rest: a delete that stopped part of the way
    // through the list would leave s1199 in place.
    EXPECT_EQ(LyricsReadStore(reader).storedLyrics("s0"), std::nullopt);
    EXPECT_EQ(LyricsReadStore(reader).storedLyrics("s1199"), std::nullopt);
}

TEST(LyricsStore, NeedsLyricsClauseComparesWithThirtyDaysBeforeNow) {
    EXPECT_EQ(LyricsStore::needsLyricsClause(1700000000, false), "l.songId IS NULL");
    // Thirty days are 30 * 86400 = 2592000 seconds, and 1700000000 - 2592000 = 1697408000. The
    // text is matched exactly, line break and spaces included.
    EXPECT_EQ(LyricsStore::needsLyricsClause(1700000000, true),
              "l.songId IS NULL OR ((l.source <> 'user' AND (l.status = 'notFound'\n"
              "    OR (l.status = 'found' AND l.source IN ('file', 'sidecar') AND "
              "COALESCE(l.synced, '') = ''))) AND l.checkedAt < 1697408000)");
}

} // namespace
} // namespace vorrata
