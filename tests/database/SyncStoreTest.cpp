/*
 * Checks the stored state behind syncing: plays waiting to be sent, cursor values by key,
 * last-played stamps and the wishlist. The tests write through the store and then read back either
 * through it or by plain SQL, which also shows row counts and columns. Repeated, unknown and empty
 * input is mixed in, since such calls must neither fail nor disturb other rows.
 */
#include "database/SyncStore.h"

#include "database/DatabaseOwner.h"
#include "database/LibraryDatabase.h"
#include "database/LibrarySchema.h"

#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorrata {
namespace {

using test::integerAt;
using test::integers;
using test::texts;
using Ids = std::vector<std::string>;

bool hasWishlist(LibraryDatabase& database) {
    return database.read(
        [](ReadTransaction& tx) { return LibrarySchema::hasTable(tx, "wishlist"); });
}

TEST(PlayOutbox, PagesComeInPlayOrderAndPlaysLeaveByEventId) {
    DatabaseOwner owner(test::newLibraryPath());
    LibraryDatabase& database = owner.database();
    SyncStore sync(database);
    // Queued first but with the latest play time, 300, so it must come out last. It fills the
    // optional fields, while the two plays after it leave them absent.
    PlayOutboxRecord full{"dev:1", "s1",    "Title", "Artist", "Album", 300,
                          "dev",   "ALBUM", "al",    "al",     "ar"};
    sync.enqueuePlay(full);
    sync.enqueuePlay(
        {.eventId = "dev:2", .songId = "s2", .playedAt = 100, .sourceDeviceId = "dev"});
    sync.enqueuePlay(
        {.eventId = "dev:3", .songId = "s3", .playedAt = 200, .sourceDeviceId = "dev"});

    // The arguments are a page size and a number of plays to skip. By time the order is dev:2
    // (100), dev:3 (200), dev:1 (300), so skipping 0 gives the first two, skipping 2 gives dev:1
    // and skipping 3 gives nothing.
    auto page = sync.playOutboxPage(2, 0);
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0].eventId, "dev:2");
    EXPECT_EQ(page[0].title, std::nullopt);
    EXPECT_EQ(page[1].eventId, "dev:3");
    EXPECT_EQ(sync.playOutboxPage(2, 2), (std::vector<PlayOutboxRecord>{full}));
    EXPECT_TRUE(sync.playOutboxPage(50, 3).empty());

    sync.removePlayOutbox("dev:2");
    // An id that is not queued is ignored, so one of three plays is gone and two remain.
    sync.removePlayOutbox("never");
    EXPECT_EQ(sync.playOutboxPage(50, 0).size(), 2u);
}

TEST(SyncState, ValuesAreReplacedAndMissingKeysAbsent) {
    DatabaseOwner owner(test::newLibraryPath());
    LibraryDatabase& database = owner.database();
    SyncStore sync(database);
    EXPECT_EQ(sync.syncStateValue("history_cursor"), std::nullopt);
    sync.setSyncState("history_cursor", "10");
    sync.setSyncState("history_cursor", "25");
    EXPECT_EQ(sync.syncStateValue("history_cursor"), "25");
    // The second write must replace the first; two rows under one key would make the value read
    // back ambiguous.
    EXPECT_EQ(integerAt(database, "SELECT COUNT(*) FROM sync_state WHERE key = 'history_cursor'"),
              1);
}

TEST(Recency, StampsOnlyEverRaiseLastPlayed) {
    DatabaseOwner owner(test::newLibraryPath());
    LibraryDatabase& database = owner.database();
    SyncStore sync(database);
    database.write([](WriteTransaction& tx) {
        test::insertSong(tx, {.id = "s1"});
        test::insertSong(tx, {.id = "s2", .lastPlayed = 1000});
        test::insertAlbum(tx, "al", "Al");
        test::insertArtist(tx, "ar", "Ar");
        test::insertPlaylist(tx, "pl", "Pl");
    });
    // A stamp counts only if it is later than the stored one: s1 goes from none to 100 and ignores
    // 50, and s2 keeps 1000 against 900. Kinds match by exact upper case, so "song" with 5000
    // changes nothing. GENRE is no known kind, so its 12 does not reach the playlist "pl" despite
    // the matching id, and an unknown playlist id is passed over.
    sync.applyRecency({
        {"SONG", "s1", 100},
        {"SONG", "s1", 50},
        {"SONG", "s2", 900},
        {"song", "s2", 5000},
        {"ALBUM", "al", 7},
        {"ALBUM", "al", 8},
        {"ARTIST", "ar", 9},
        {"PLAYLIST", "pl", 10},
        {"PLAYLIST", "missing", 11},
        {"GENRE", "pl", 12},
    });
    sync.applyRecency({});
    EXPECT_EQ(integers(database, "SELECT lastPlayed FROM songs ORDER BY id"),
              (std::vector<std::optional<int64_t>>{100, 1000}));
    EXPECT_EQ(integerAt(database, "SELECT lastPlayed FROM albums"), 8);
    EXPECT_EQ(integerAt(database, "SELECT lastPlayed FROM artists"), 9);
    EXPECT_EQ(integerAt(database, "SELECT lastPlayed FROM playlists"), 10);
}

TEST(Wishlist, SaveReplaceAndDeleteOnALibraryWithoutTheTable) {
    using Item = WishlistItem;
    // A library of the layout before the wishlist: opening it makes the table.
    DatabaseOwner owner(test::earlierLibrary(13, "", true));
    LibraryDatabase& database = owner.database();
    SyncStore sync(database);
    EXPECT_TRUE(hasWishlist(database));
    sync.saveWishlistItem({});
    EXPECT_TRUE(texts(database, "SELECT id FROM wishlist").empty())
        << "an empty save stores nothing";

    sync.saveWishlistItem({Item{"w1", "link", "T", "A", "Al", "http://art", 10, 3},
                           Item{"w2", "search", "T2", "A2", std::nullopt, std::nullopt, 11, 0}});
    // A save replaces the whole row and does not merge: w1 loses its album and artwork because the
    // new item has none, and its serverSeq goes from 3 to 4. The item w2, not named in this call,
    // stays as it was.
    sync.saveWishlistItem({Item{"w1", "link", "T", "A", std::nullopt, std::nullopt, 10, 4}});
    EXPECT_EQ(texts(database,
                    "SELECT id || '/' || COALESCE(album, '-') || '/' || "
                    "COALESCE(artUrl, '-') || '/' || serverSeq FROM wishlist ORDER BY id"),
              (Ids{"w1/-/-/4", "w2/-/-/0"}));

    sync.deleteWishlistItem("w2");
    sync.deleteWishlistItem("never");
    EXPECT_EQ(texts(database, "SELECT id FROM wishlist"), (Ids{"w1"}));

    sync.clearWishlist();
    EXPECT_TRUE(texts(database, "SELECT id FROM wishlist").empty());

    // A second library that has never saved an item, so that clearing and deleting are tried with
    // no rows to act on.
    DatabaseOwner freshDatabaseOwner(test::earlierLibrary(13, "", true));
    LibraryDatabase& freshDatabase = freshDatabaseOwner.database();
    SyncStore fresh(freshDatabase);
    fresh.clearWishlist();
    fresh.deleteWishlistItem("w1");
    EXPECT_TRUE(texts(freshDatabase, "SELECT id FROM wishlist").empty())
        << "nothing to clear before the first save";
}

TEST(Wishlist, FailingItemLeavesNoneOfTheCall) {
    DatabaseOwner owner(test::newLibraryPath());
    LibraryDatabase& database = owner.database();
    SyncStore sync(database);
    sync.deleteWishlistItem("none");
    // The trigger refuses only the id 'bad', so the item before it is inserted first. ABORT undoes
    // just the failing statement; a count of 0 therefore shows that the whole call runs in one
    // transaction that is rolled back.
    test::execute(database, "CREATE TRIGGER refuse BEFORE INSERT ON wishlist WHEN NEW.id = 'bad' "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    using Item = WishlistItem;
    EXPECT_ANY_THROW(sync.saveWishlistItem(
        {Item{"ok", "s", "t", "a", {}, {}, 1, 0}, Item{"bad", "s", "t", "a", {}, {}, 1, 0}}));
    EXPECT_EQ(integerAt(database, "SELECT COUNT(*) FROM wishlist"), 0);
}

} // namespace
} // namespace vorrata
