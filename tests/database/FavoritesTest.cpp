/*
 * Runs the favourites and playlist edits of the library writer against a real library and reads
 * the results back with plain SQL. A favourite lives in two places: its flag and time on the
 * song's row, and its rank in the automatic playlist. The tests check that the two agree after
 * single edits, after the backfill and renumbering steps run alone, and after the playlist is
 * switched off and on. The last two tests cover how members are appended and how deletions of
 * device playlists are recorded.
 */
#include "database/DesktopLibraryWriter.h"

#include "base/Clock.h"
#include "database/FavoriteSteps.h"

#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace vorrata {
namespace {

using test::integerAt;
using test::integers;
using test::texts;
using Times = std::vector<std::optional<int64_t>>;
using Ids = std::vector<std::string>;

// Reads the members in position order, so a comparison with a list checks the ranking as well as
// the membership.
const std::string kMembers = "SELECT songId FROM playlist_songs WHERE playlistId = "
                             "'auto_favorites' ORDER BY position";
const std::string kPositions = "SELECT position FROM playlist_songs WHERE playlistId = "
                               "'auto_favorites' ORDER BY position";

// Each fixture opens its own new library, so rows and settings from one test or table case can't
// reach another.
struct FavoritesFixture {
    DesktopLibraryWriter writer{test::newLibraryPath()};

    explicit FavoritesFixture(const Ids& songs = {"a", "b", "c", "d"}) {
        writer.write([&](WriteTransaction& tx) {
            for (const auto& id : songs) {
                test::insertSong(tx, {.id = id, .title = "T" + id});
            }
        });
    }
};

// The steps build on one library, so each row's expected members depend on the rows above it and
// their order matters. For example, the time 50 for "a" is ignored only because "a" already holds
// 100.
TEST(Favorites, PlaylistListsNewestFavouriteFirstWithoutGaps) {
    FavoritesFixture f;
    const struct {
        const char* what;
        std::string songId;
        bool on;
        int64_t at;
        Ids members;
    } steps[] = {
        {"no setting row reads on: the first favourite creates the playlist",
         "a",
         true,
         100,
         {"a"}},
        {"a newer favourite goes first", "b", true, 200, {"b", "a"}},
        {"an older time for a favourite keeps its time", "a", true, 50, {"b", "a"}},
        {"a newer time moves it to the front", "a", true, 300, {"a", "b"}},
        {"a third", "c", true, 250, {"a", "c", "b"}},
        {"clearing one renumbers the rest", "c", false, 400, {"a", "b"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        f.writer.setFavorite(step.songId, step.on, step.at);
        EXPECT_EQ(texts(f.writer, kMembers), step.members);
        // Positions must run from 0 without gaps. Clearing "c" from a, c, b leaves "b" at 2 unless
        // the rest are renumbered, and then 0, 2 fails against the expected 0, 1.
        std::vector<std::optional<int64_t>> positions;
        for (size_t i = 0; i < step.members.size(); ++i) {
            positions.push_back(static_cast<int64_t>(i));
        }
        EXPECT_EQ(integers(f.writer, kPositions), positions);
    }
    // "c" was cleared at 400 and ends with no time at all: the time of the clearing isn't kept as
    // a favourite time. "d" was never touched.
    EXPECT_EQ(integers(f.writer, "SELECT favoritedAt FROM songs ORDER BY id"),
              (Times{300, 200, std::nullopt, std::nullopt}));
    EXPECT_EQ(integerAt(f.writer, "SELECT isFavorite FROM songs WHERE id = 'c'"), 0);
    // The single expected row also shows that later favourites reuse the playlist the first one
    // created.
    EXPECT_EQ(texts(f.writer, "SELECT name || '/' || isAuto FROM playlists"), (Ids{"Favorites/1"}));
}

TEST(Favorites, BackfillRanksUntimedFavouritesJustBelowTheOldestKnownOne) {
    const struct {
        const char* what;
        std::optional<int64_t> knownTime; // of song "k"
        Times expected;                   // favoritedAt of x, y, z (ordered by title)
    } rows[] = {
        {"below the oldest known time", 1000, {999, 998, 997}},
        {"below now when no time is known", std::nullopt, {-1, -2, -3}},
        // Times come from phones: the countdown stops at the smallest time, never wrapping
        // round to the newest.
        {"no lower than the smallest time",
         std::numeric_limits<int64_t>::min() + 1,
         {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::min(),
          std::numeric_limits<int64_t>::min()}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // x, y and z are favourites without a time; no favourite edit speaks for them, so
        // they rank in artist, album, disc, track, title order.
        FavoritesFixture f(Ids{});
        f.writer.write([&](WriteTransaction& tx) {
            // Inserted out of order, with titles in mixed case, so neither insertion order nor a
            // byte-wise sort passes. Ignoring case the titles run a, B, C, which ranks x, y, z; by
            // bytes they would run B, C, a and give y the highest time.
            test::insertSong(tx, {.id = "z", .title = "C", .isFavorite = 1});
            test::insertSong(tx, {.id = "x", .title = "a", .isFavorite = 1});
            test::insertSong(tx, {.id = "y", .title = "B", .isFavorite = 1});
            if (row.knownTime) {
                test::insertSong(tx, {.id = "k", .isFavorite = 1});
            }
        });
        // Times are written directly after the inserts, so the backfill starts from exactly this
        // state: x, y and z without a time, and "k", where present, with the known one.
        if (row.knownTime) {
            test::execute(f.writer, "UPDATE songs SET favoritedAt = NULL WHERE id != 'k';"
                                    "UPDATE songs SET favoritedAt = " +
                                        std::to_string(*row.knownTime) + " WHERE id = 'k'");
        } else {
            test::execute(f.writer, "UPDATE songs SET favoritedAt = NULL");
        }
        // A fixed now makes the countdown predictable: with no known time it begins one below 0,
        // giving -1, -2, -3.
        const int64_t now = 0;
        f.writer.write([&](WriteTransaction& tx) { FavoriteSteps::backfillFavoritedAt(tx, now); });
        // "k" is only the starting point of the countdown, so it is left out of the comparison.
        EXPECT_EQ(integers(f.writer, "SELECT favoritedAt FROM songs WHERE id != 'k' ORDER BY id"),
                  row.expected);
    }
}

// Numbering ranks the members as they are: the usual case, where every member is a favourite
// with a time, and the members a run never leaves behind (one no longer a favourite, one
// without a time) rank in the same order rule.
TEST(Favorites, RenumberingRanksEveryMemberNewestFirst) {
    const struct {
        const char* what;
        const char* rows; // after: favourites a to e with times 100, a to d the members
        Ids members;
    } rows[] = {
        {"timed favourites, a tie broken by id",
         "UPDATE songs SET favoritedAt = 300 WHERE id = 'b';"
         "UPDATE songs SET favoritedAt = 200 WHERE id = 'd'",
         {"b", "d", "a", "c"}},
        {"a member no longer a favourite ranks by its time",
         "UPDATE songs SET isFavorite = 0, favoritedAt = 300 WHERE id = 'c'",
         {"c", "a", "b", "d"}},
        {"a member without a time goes last",
         "UPDATE songs SET favoritedAt = NULL WHERE id = 'a';"
         "UPDATE songs SET favoritedAt = 150 WHERE id = 'd'",
         {"d", "b", "c", "a"}},
        {"a favourite that is no member stays out",
         "UPDATE songs SET favoritedAt = 500 WHERE id = 'e';"
         "UPDATE songs SET favoritedAt = 50 WHERE id = 'b'",
         {"a", "c", "d", "b"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        FavoritesFixture f(Ids{"a", "b", "c", "d", "e"});
        // The members go in as d, c, b, a, the reverse of id order, so a tie that comes out by id
        // can't be left over from the old positions. The row's own SQL has to run after the
        // general update, which would otherwise reset its times to 100.
        f.writer.write([&](WriteTransaction& tx) {
            tx.exec("UPDATE songs SET isFavorite = 1, favoritedAt = 100");
            test::insertPlaylist(tx, "auto_favorites", "Favorites");
            test::appendToPlaylist(tx, "auto_favorites", {"d", "c", "b", "a"});
            tx.exec(row.rows);
            FavoriteSteps::renumberFavoritesPlaylist(tx);
        });
        EXPECT_EQ(texts(f.writer, kMembers), row.members);
        EXPECT_EQ(integers(f.writer, kPositions), (Times{0, 1, 2, 3}));
    }
}

// Switching off removes the playlist and its members but keeps the times on the songs, and
// switching on ranks from those times. "d", made a favourite at 50 while the playlist was off,
// therefore appears last after b (300), c (200) and a (100).
TEST(Favorites, SettingOffDeletesThePlaylistAndOnRebuildsIt) {
    FavoritesFixture f;
    f.writer.setFavorite("a", true, 100);
    f.writer.setFavorite("b", true, 300);
    f.writer.setFavorite("c", true, 200);

    f.writer.setFavoritesPlaylistEnabled(false);
    EXPECT_EQ(texts(f.writer, "SELECT value FROM settings WHERE key = 'favorites_playlist'"),
              (Ids{"false"}));
    EXPECT_FALSE(f.writer.favoritesPlaylistEnabled());
    EXPECT_EQ(integerAt(f.writer, "SELECT COUNT(*) FROM playlists"), 0);
    EXPECT_EQ(integerAt(f.writer, "SELECT COUNT(*) FROM playlist_songs"), 0);
    EXPECT_EQ(integers(f.writer, "SELECT favoritedAt FROM songs ORDER BY id"),
              (Times{100, 300, 200, std::nullopt}));

    // While off, a favourite touches the songs table only.
    f.writer.setFavorite("d", true, 50);
    EXPECT_EQ(integerAt(f.writer, "SELECT COUNT(*) FROM playlists"), 0);
    EXPECT_EQ(integerAt(f.writer, "SELECT favoritedAt FROM songs WHERE id = 'd'"), 50);

    f.writer.setFavoritesPlaylistEnabled(true);
    EXPECT_EQ(texts(f.writer, kMembers), (Ids{"b", "c", "a", "d"}));
    EXPECT_EQ(integers(f.writer, kPositions), (Times{0, 1, 2, 3}));
}

TEST(Favorites, TrueFalseSettingsReadOnUnlessExactlyFalse) {
    FavoritesFixture f;
    const struct {
        std::optional<std::string> stored;
        bool on;
    } rows[] = {{std::nullopt, true}, {"false", false}, {"true", true},
                {"False", true},      {"FALSE", true},  {"0", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stored.value_or("(no row)"));
        // Clears what the previous case stored, so the case without a value really reads a missing
        // row.
        test::execute(f.writer, "DELETE FROM settings");
        if (row.stored) {
            f.writer.setSetting("favorites_playlist", *row.stored);
            f.writer.setSetting("weighted_shuffle", *row.stored);
        }
        EXPECT_EQ(f.writer.favoritesPlaylistEnabled(), row.on);
        EXPECT_EQ(f.writer.weightedShuffle(), row.on);
    }
    // The setters must write exactly these lower-case words, since "False" or "0" would read back
    // as on.
    f.writer.setWeightedShuffle(false);
    EXPECT_EQ(f.writer.setting("weighted_shuffle"), "false");
    f.writer.setWeightedShuffle(true);
    EXPECT_EQ(f.writer.setting("weighted_shuffle"), "true");
}

// Numbering continues from the highest position, 4, not from the member count. In the list b, a,
// c, b the existing "a" and the second "b" are skipped without using up a number, so "c" gets 6
// and "d" gets 7.
TEST(PlaylistMembers, AppendGoesAfterTheLastPositionOnce) {
    FavoritesFixture f;
    test::execute(f.writer, "INSERT INTO playlists (id, name, isAuto) VALUES ('p', 'P', 0);"
                            "INSERT INTO playlist_songs VALUES ('p', 'a', 4);");
    f.writer.addToPlaylist("a", "p");
    f.writer.addSongsToPlaylist({"b", "a", "c", "b"}, "p");
    f.writer.addToPlaylist("d", "p");
    EXPECT_EQ(texts(f.writer, "SELECT songId || '@' || position FROM playlist_songs ORDER BY 1"),
              (Ids{"a@4", "b@5", "c@6", "d@7"}));
}

// Only the playlist with the device_ id leaves a record; deleting "mine" leaves none. Deleting
// device_1 a second time keeps one record and renews its time.
TEST(PlaylistMembers, DeletingADevicePlaylistIsRemembered) {
    FavoritesFixture f;
    for (const char* id : {"device_1", "mine"}) {
        test::execute(f.writer, std::string("INSERT INTO playlists (id, name) VALUES ('") + id +
                                    "', 'x');INSERT INTO playlist_songs VALUES ('" + id +
                                    "', 'a', 0);");
    }
    f.writer.deletePlaylist("device_1");
    const auto first = integerAt(f.writer, "SELECT deletedAt FROM deleted_device_playlists");
    test::execute(f.writer, "INSERT INTO playlists (id, name) VALUES ('device_1', 'again')");
    // Taken between the two deletions, so a record still holding an earlier first time would fail.
    // The comparisons allow equality because both deletions can fall within the same millisecond.
    const int64_t before = nowMillis();
    f.writer.deletePlaylist("device_1");
    f.writer.deletePlaylist("mine");

    EXPECT_EQ(texts(f.writer, "SELECT playlistId FROM deleted_device_playlists"),
              (Ids{"device_1"}));
    EXPECT_GE(integerAt(f.writer, "SELECT deletedAt FROM deleted_device_playlists"), before);
    EXPECT_LE(first, before);
    EXPECT_EQ(integerAt(f.writer, "SELECT COUNT(*) FROM playlists"), 0);
    EXPECT_EQ(integerAt(f.writer, "SELECT COUNT(*) FROM playlist_songs"), 0);
}

} // namespace
} // namespace vorrata
