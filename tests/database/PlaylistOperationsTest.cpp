/*
 * Drives DesktopLibraryWriter through plays, auto playlist refills and playlist edits, and checks
 * the rows they leave behind. The tests act through the writer's calls and look at the result with
 * plain SQL on that same writer, or by parsing the logged edits. A refill of Recently Added has
 * two results that have to agree: the members of the playlist and the edit logged for it.
 */
#include "database/DesktopLibraryWriter.h"

#include "database/EditLogSteps.h"
#include "database/LibrarySchema.h"
#include "library/CoverTitleStyle.h"
#include "library/LibraryEditJson.h"
#include "library/PlaybackContext.h"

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
using Ids = std::vector<std::string>;
using Times = std::vector<std::optional<int64_t>>;

// Song s (album "al", artist "ar") and a second album, artist and playlist to catch stamps
// that land on the wrong row.
struct PlayFixture {
    DesktopLibraryWriter writer{test::newLibraryPath()};

    // "ctx" is the id of an album, an artist and a playlist, so a context id used for the wrong
    // kind leaves a visible stamp. The song "bare" has empty album and artist ids, leaving nothing
    // stored to fall back on.
    PlayFixture() {
        writer.write([](WriteTransaction& tx) {
            test::insertSong(tx, {.id = "s", .albumId = "al", .artistId = "ar"});
            test::insertSong(tx, {.id = "bare", .albumId = "", .artistId = ""});
            for (const char* id : {"al", "al2", "ctx"}) {
                test::insertAlbum(tx, id, id);
            }
            for (const char* id : {"ar", "ar2", "ctx"}) {
                test::insertArtist(tx, id, id);
            }
            for (const char* id : {"pl", "ctx"}) {
                test::insertPlaylist(tx, id, id);
            }
        });
    }

    Ids stamped() {
        return texts(writer, "SELECT 'song:' || id FROM songs WHERE lastPlayed = 500 UNION ALL "
                             "SELECT 'album:' || id FROM albums WHERE lastPlayed = 500 UNION ALL "
                             "SELECT 'artist:' || id FROM artists WHERE lastPlayed = 500 UNION ALL "
                             "SELECT 'playlist:' || id FROM playlists WHERE lastPlayed = 500");
    }
};

// An album or artist id is sought in the ids passed with the play, then in the song's own row,
// then in the context, and an empty string counts as missing. For "s" without ids that gives al
// and ar, for "bare" the context's ctx. An album play stamps album and artist, an artist play
// leaves the album alone, and a playlist play stamps neither.
TEST(PlayStamp, StampsWhatTheQueueWasStartedFrom) {
    using Opt = std::optional<std::string>;
    const struct {
        const char* what;
        std::string songId;
        PlaybackContext context;
        Opt albumId;
        Opt artistId;
        Ids expected;
    } rows[] = {
        {"album: the track's album and artist",
         "s",
         PlaybackContext::album("ctx"),
         "al2",
         "ar2",
         {"song:s", "album:al2", "artist:ar2"}},
        {"album: the stored ids when the track has none",
         "s",
         PlaybackContext::album("ctx"),
         std::nullopt,
         "",
         {"song:s", "album:al", "artist:ar"}},
        {"album: the context's album when nothing else has one",
         "bare",
         PlaybackContext::album("ctx"),
         "",
         std::nullopt,
         {"song:bare", "album:ctx"}},
        {"artist: the artist only",
         "s",
         PlaybackContext::artist("ctx"),
         "al2",
         std::nullopt,
         {"song:s", "artist:ar"}},
        {"artist: the context's artist last",
         "bare",
         PlaybackContext::artist("ctx"),
         std::nullopt,
         std::nullopt,
         {"song:bare", "artist:ctx"}},
        {"playlist: the playlist only",
         "s",
         PlaybackContext::playlist("pl"),
         "al2",
         "ar2",
         {"song:s", "playlist:pl"}},
        {"playlist without an id: the song only",
         "s",
         PlaybackContext::playlist(""),
         "al2",
         "ar2",
         {"song:s"}},
        {"loose songs: the song only", "s", PlaybackContext::songs(), "al2", "ar2", {"song:s"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A new library for each row, as stamps of 500 left by an earlier row would show up in
        // this one.
        PlayFixture f;
        f.writer.recordPlay(row.songId, row.context, row.albumId, row.artistId, 500);
        EXPECT_EQ(f.stamped(), row.expected);
    }
}

TEST(PlayStamp, NeverGoesBackwards) {
    PlayFixture f;
    f.writer.recordPlay("s", PlaybackContext::album("al"), std::nullopt, std::nullopt, 900);
    // The later call carries the earlier time, as a play that arrives late would. The song, album
    // and artist are checked apart because each row holds its own time.
    f.writer.recordPlay("s", PlaybackContext::album("al"), std::nullopt, std::nullopt, 500);
    EXPECT_EQ(integerAt(f.writer, "SELECT lastPlayed FROM songs WHERE id = 's'"), 900);
    EXPECT_EQ(integerAt(f.writer, "SELECT lastPlayed FROM albums WHERE id = 'al'"), 900);
    EXPECT_EQ(integerAt(f.writer, "SELECT lastPlayed FROM artists WHERE id = 'ar'"), 900);
}

// Without a context id the album and artist come from the song's row, while a playlist cannot be
// found, so the song alone is stamped. The type is matched by exact case: "album" is not a known
// kind, yet the song still gets its stamp.
TEST(PlayStamp, RemotePlayKeepsItsKindWithoutAContextId) {
    const struct {
        const char* type;
        Ids expected;
    } rows[] = {
        {"ALBUM", {"song:s", "album:al", "artist:ar"}},
        {"ARTIST", {"song:s", "artist:ar"}},
        {"PLAYLIST", {"song:s"}},
        {"SONG", {"song:s"}},
        {"album", {"song:s"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        PlayFixture f;
        f.writer.recordRemotePlay("s", row.type, std::nullopt, std::nullopt, std::nullopt, 500);
        EXPECT_EQ(f.stamped(), row.expected);
    }
}

// Three songs added at 3000, 2000, 1000; Recently Added holds them newest first.
struct AutoFixture {
    DesktopLibraryWriter writer{test::newLibraryPath()};
    const std::string members = "SELECT songId FROM playlist_songs WHERE playlistId = "
                                "'auto_recently_added' ORDER BY position";
    const std::string autoEdits =
        "SELECT body FROM library_edits WHERE key = 'auto:auto_recently_added'";

    AutoFixture() {
        writer.write([](WriteTransaction& tx) {
            test::insertSong(tx, {.id = "new", .dateAdded = 3000});
            test::insertSong(tx, {.id = "mid", .dateAdded = 2000});
            test::insertSong(tx, {.id = "old", .dateAdded = 1000});
        });
    }

    std::vector<LibraryEdit> loggedLists() {
        std::vector<LibraryEdit> edits;
        for (const auto& body : texts(writer, autoEdits)) {
            edits.push_back(libraryEditFromJsonText(body));
        }
        return edits;
    }
};

TEST(AutoPlaylists, RemovalIsAnExclusionThatRefillsKeepAndLogs) {
    AutoFixture f;
    f.writer.refreshRecentlyAdded();
    EXPECT_EQ(texts(f.writer, f.members), (Ids{"new", "mid", "old"}));
    auto logged = f.loggedLists();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].deviceId, "mac");
    EXPECT_EQ(logged[0].change, (LibraryEdit::Change{LibraryEdit::ReplaceAutoPlaylist{
                                    "auto_recently_added", {"new", "mid", "old"}, {}, {}}}));

    // Removing a song from this playlist has three effects: the row goes, the pair of playlist and
    // song is stored as an exclusion, and the shorter list is logged. Without the exclusion the
    // next refill would put "new" back, as it has the newest date.
    f.writer.removeFromPlaylist("new", "auto_recently_added");
    EXPECT_EQ(texts(f.writer, f.members), (Ids{"mid", "old"}));
    EXPECT_EQ(texts(f.writer, "SELECT playlistId || ':' || songId FROM auto_playlist_exclusions"),
              (Ids{"auto_recently_added:new"}));
    logged = f.loggedLists();
    ASSERT_EQ(logged.size(), 1u) << "the unrelayed older list is replaced";
    EXPECT_EQ(logged[0].change.as<LibraryEdit::ReplaceAutoPlaylist>()->trackIds,
              (Ids{"mid", "old"}));

    // A list that did not change is not logged again; the exclusion survives the playlist.
    f.writer.refreshRecentlyAdded();
    EXPECT_EQ(f.loggedLists(), logged);
    f.writer.deletePlaylist("auto_recently_added");
    f.writer.refreshRecentlyAdded();
    EXPECT_EQ(texts(f.writer, "SELECT name FROM playlists"), (Ids{"Recently Added"}));
    EXPECT_EQ(texts(f.writer, f.members), (Ids{"mid", "old"}));
}

// The stored edit is dated 9'000'000'000'000 and the refill's edit gets one more, so it wins
// wherever the later time decides. The stored edit has a relaySeq of 5 and is kept beside the new
// one, whereas an edit without a relaySeq would be replaced. The list {"x"} differs from the
// songs, so the refill has a change to log.
TEST(AutoPlaylists, RefillEditIsLaterThanEveryEditOfItsKey) {
    AutoFixture f;
    const auto future =
        test::makeEdit("relayed", "mac", 9'000'000'000'000,
                       LibraryEdit::ReplaceAutoPlaylist{"auto_recently_added", {"x"}, {}, {}});
    f.writer.write([&](WriteTransaction& tx) {
        test::insertPlaylist(tx, "auto_recently_added", "Recently Added", 1);
        EditLogSteps::recordEdit(future, tx, 1, 5);
    });
    f.writer.refreshRecentlyAdded();
    EXPECT_EQ(integers(f.writer, "SELECT at FROM library_edits ORDER BY at"),
              (Times{9'000'000'000'000, 9'000'000'000'001}));
    EXPECT_EQ(integers(f.writer, "SELECT relaySeq FROM library_edits ORDER BY at"),
              (Times{5, std::nullopt}));
}

// At the very end of time a refill can only tie with the newest edit of its key; a time past
// it would wrap round to the oldest and lose everywhere.
TEST(AutoPlaylists, RefillEditAtTheEndOfTimeTiesInsteadOfWrapping) {
    AutoFixture f;
    constexpr int64_t kEnd = std::numeric_limits<int64_t>::max();
    const auto last =
        test::makeEdit("relayed", "mac", kEnd,
                       LibraryEdit::ReplaceAutoPlaylist{"auto_recently_added", {"x"}, {}, {}});
    f.writer.write([&](WriteTransaction& tx) {
        test::insertPlaylist(tx, "auto_recently_added", "Recently Added", 1);
        EditLogSteps::recordEdit(last, tx, 1, 5);
    });
    f.writer.refreshRecentlyAdded();
    // The times are equal and cannot order the rows, so the relayed edit is put first by its
    // relaySeq: IS NULL gives 0 for it and 1 for the new one.
    EXPECT_EQ(integers(f.writer, "SELECT at FROM library_edits ORDER BY relaySeq IS NULL"),
              (Times{kEnd, kEnd}));
    EXPECT_EQ(integers(f.writer, "SELECT relaySeq FROM library_edits ORDER BY relaySeq IS NULL"),
              (Times{5, std::nullopt}));
}

// The limit is stored as text. "2" takes the two newest and "0" empties the list, while "-1" and
// "junk" both let all five songs in rather than failing or giving an empty list.
TEST(AutoPlaylists, FillTakesTheNewestSongsUpToTheLimit) {
    const struct {
        const char* limit;
        Ids expected;
    } rows[] = {
        {"2", {"new", "mid"}},
        {"0", {}},
        {"-1", {"new", "mid", "tie-a", "tie-b", "old"}},
        {"junk", {"new", "mid", "tie-a", "tie-b", "old"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.limit);
        AutoFixture f;
        f.writer.write([](WriteTransaction& tx) {
            // Equal dates fall back to album name order.
            test::insertSong(tx, {.id = "tie-b", .albumName = "B", .dateAdded = 1500});
            test::insertSong(tx, {.id = "tie-a", .albumName = "A", .dateAdded = 1500});
        });
        f.writer.setSetting("recently_added_limit", row.limit);
        f.writer.refreshRecentlyAdded();
        EXPECT_EQ(texts(f.writer, f.members), row.expected);
        // An empty list that was empty before is not worth an edit.
        EXPECT_EQ(f.loggedLists().size(), row.expected.empty() ? 0u : 1u);
    }
}

// An album whose files were added at one moment (unpacked together) fills Recently Added in
// its album's order, where a song without a disc number is on disc 1 as the tagged one is.
TEST(AutoPlaylists, EqualDatesKeepTheAlbumsDiscs) {
    AutoFixture f;
    // Ordered by date, then disc, then track, this gives t1, t2-disc1 and t3 on disc 1, then
    // t1-disc2, then the fixture's older songs. If a missing disc number sorted as 0, t3 would
    // come ahead of t2-disc1. The order of insertion differs from the expected one, so it cannot
    // pass for it.
    f.writer.write([](WriteTransaction& tx) {
        test::insertSong(tx, {.id = "t3", .albumName = "A", .trackNumber = 3, .dateAdded = 5000});
        test::insertSong(tx, {.id = "t2-disc1",
                              .albumName = "A",
                              .trackNumber = 2,
                              .discNumber = 1,
                              .dateAdded = 5000});
        test::insertSong(tx, {.id = "t1", .albumName = "A", .trackNumber = 1, .dateAdded = 5000});
        test::insertSong(tx, {.id = "t1-disc2",
                              .albumName = "A",
                              .trackNumber = 1,
                              .discNumber = 2,
                              .dateAdded = 5000});
    });
    f.writer.refreshRecentlyAdded();
    EXPECT_EQ(texts(f.writer, f.members),
              (Ids{"t1", "t2-disc1", "t3", "t1-disc2", "new", "mid", "old"}));
}

TEST(AutoPlaylists, RemovingFromFavoritesClearsTheFavourite) {
    AutoFixture f;
    f.writer.setFavorite("mid", true, 100);
    // Favorites is handled unlike Recently Added: the removal resets the song's own flag and time,
    // and the playlist row goes with them.
    f.writer.removeFromPlaylist("mid", "auto_favorites");
    EXPECT_EQ(integerAt(f.writer, "SELECT isFavorite FROM songs WHERE id = 'mid'"), 0);
    EXPECT_EQ(integerAt(f.writer, "SELECT favoritedAt FROM songs WHERE id = 'mid'"), std::nullopt);
    EXPECT_EQ(integerAt(f.writer, "SELECT COUNT(*) FROM playlist_songs"), 0);
}

TEST(PlaylistOperations, OrdinaryPlaylistRemovalAndReorderKeepOtherPositions) {
    AutoFixture f;
    const auto id = f.writer.createPlaylist("Mine");
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(texts(f.writer, "SELECT name FROM playlists WHERE isAuto = 0"), (Ids{"Mine"}));
    f.writer.addSongsToPlaylist({"new", "mid", "old"}, id);
    // Removal does not close the gap: "old" stays at 2 and does not move up to 1.
    f.writer.removeFromPlaylist("mid", id);
    const std::string rows = "SELECT songId || '@' || position FROM playlist_songs ORDER BY 1";
    EXPECT_EQ(texts(f.writer, rows), (Ids{"new@0", "old@2"}));
    // The listed songs are numbered from 0, so "old" moves from 2 to 0. "gone" is no member and
    // gets no row, and "new", left out of the list, keeps its 0, so two rows can share a position.
    f.writer.reorderPlaylist(id, {"old", "gone"});
    EXPECT_EQ(texts(f.writer, rows), (Ids{"new@0", "old@0"}));
}

TEST(PlaylistOperations, DetailsAddTheirColumnsAndStoreNormalisedText) {
    AutoFixture f;
    const auto id = f.writer.createPlaylist("Mine");
    // A leading "#" and outer blanks are dropped, and "chill" counts as the same tag as "Chill",
    // so the first spelling stays and two tags are stored.
    f.writer.setPlaylistTags(id, {" #Chill", "chill", "Road Trip"});
    f.writer.write([](WriteTransaction& tx) {
        // setPlaylistTags is the one detail set so far, yet the table already ends in all three
        // columns.
        auto names = LibrarySchema::columns(tx, "playlists");
        EXPECT_EQ(Ids(names.end() - 3, names.end()),
                  (Ids{"description", "tags", "coverTitleStyle"}));
    });
    const std::string description = "SELECT description FROM playlists";
    const struct {
        std::optional<std::string> given;
        std::string stored;
    } rows[] = {{" \n Late  night \n", "Late  night"}, {" \n\t ", "NULL"}, {std::nullopt, "NULL"}};
    // The order matters: the blank text follows a real description, so NULL shows that it clears
    // the old one. In the first row the two spaces inside the text stay while the blanks around it
    // go.
    for (const auto& row : rows) {
        f.writer.setPlaylistDescription(id, row.given);
        EXPECT_EQ(texts(f.writer, description), (Ids{row.stored}));
    }
    EXPECT_EQ(texts(f.writer, "SELECT tags FROM playlists"), (Ids{R"(["Chill","Road Trip"])"}));
    f.writer.setPlaylistTags(id, {});
    EXPECT_EQ(texts(f.writer, "SELECT tags FROM playlists"), (Ids{"NULL"}));
    f.writer.setPlaylistTitleStyle(id, CoverTitleStyle::standard());
    EXPECT_EQ(texts(f.writer, "SELECT coverTitleStyle FROM playlists"), (Ids{"NULL"}));
    f.writer.setPlaylistCoverFont(id, "Oxanium");
    f.writer.setPlaylistCoverShadow(id, true);
    // || gives NULL if either side is NULL, so both columns have to be filled for this to match;
    // true is stored as 1.
    EXPECT_EQ(texts(f.writer, "SELECT coverFont || '/' || coverShadow FROM playlists"),
              (Ids{"Oxanium/1"}));
}

} // namespace
} // namespace vorrata
