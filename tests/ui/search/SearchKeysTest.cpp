/*
 * Presses keys on a SearchKeyRouter without a window and checks what comes of them in a real
 * SearchModel, Player and ShareLinkModel. A key code goes to handleKey, which works on the model's
 * selected row: it moves the selection, opens or leaves a page, plays into the player, or calls
 * one of the callbacks. Those callbacks append to a shared list of events, so a test that checks
 * several deciding keys clears the list in between. Tests that need a certain row call select()
 * first, which sets a fresh query and moves the selection there.
 */
#include "audio/OfflineOutput.h"
#include "library/RandomSource.h"
#include "playback/LoopClock.h"
#include "playback/Player.h"
#include "support/AudioFixture.h"
#include "support/TestEnvironment.h"
#include "ui/search/SearchKeyRouter.h"
#include "ui/search/SearchModel.h"
#include "ui/sharing/ShareLinkModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vorrata {
namespace {

// Order and repeats are kept, so a queue that holds one song twice compares as t4, t1, t4.
std::vector<std::string> idsOf(const std::vector<Track>& tracks) {
    std::vector<std::string> ids;
    for (const Track& track : tracks) {
        ids.push_back(track.id);
    }
    return ids;
}

// The library's names all start with "Tune", so the query "tune" reaches songs, albums, the artist
// and the playlists alike, while a longer one such as "tune 4" narrows them.
class SearchKeysTest : public ::testing::Test {
protected:
    SearchKeysTest()
        : player(std::make_unique<OfflineOutput>(), clock),
          router(model, player, &share, callbacks()) {
        // The six songs share this one file, whose two seconds match their durationMs of 2000.
        const auto folder = test::makeTemporaryFolder("search-keys");
        file = test::makeAudioFile(folder, "song", test::AudioSpec().seconds(2)).string();
        std::vector<Track> tracks;
        for (int i = 0; i < 6; ++i) {
            Track track{};
            track.id = "t" + std::to_string(i);
            track.title = "Tune " + std::to_string(i);
            track.artistName = "Band";
            track.albumName = "Record";
            // t0 to t2 belong to "al", t3 to t5 to "al2", which has no entry in the album list
            // below. Track numbers restart with each album: t4 gets 4 % 3 + 1 = 2.
            track.albumId = i < 3 ? "al" : "al2";
            track.artistId = "ar";
            track.trackNumber = i % 3 + 1;
            track.durationMs = 2000;
            track.filePath = file;
            tracks.push_back(track);
        }
        SearchData::PlaylistSongs lists;
        // Out of library order and with t4 twice, so a queue equal to this list proves that
        // neither sorting nor removal of repeats took place.
        lists["p"] = {tracks[4], tracks[1], tracks[4]};
        Playlist playlist{};
        playlist.id = "p";
        playlist.name = "Tune Mix";
        playlist.trackCount = 3;
        // A copy of the filled playlist, but with no entry in `lists`, so its page has no songs.
        // The album "ghost" comes out empty too, because no track carries its id.
        Playlist empty = playlist;
        empty.id = "empty";
        empty.name = "Tune Void";
        empty.trackCount = 0;
        model.setData(SearchData::build(
            {Album{"al", "Tune Record", "Band", "ar", 2000, 3, {}},
             Album{"ghost", "Tune Ghost", "Band", "nobody", 2001, 2, {}},
             Album{"va", "Tune Various", "Various Artists", "va", 2002, 0, {}}},
            {Artist{"ar", "Tune Band", 2, 6, {}}}, tracks, {playlist, empty}, std::move(lists)));
    }

    // Runs while the router is being built, before `events` exists. That works because the lambdas
    // capture just `this` and touch the list when a key is handled, after the fixture is complete.
    SearchKeyRouter::Callbacks callbacks() {
        SearchKeyRouter::Callbacks c;
        c.close = [this] { events.push_back("close"); };
        c.openAlbum = [this](const Album& a) { events.push_back("album:" + a.id); };
        c.openArtist = [this](const Artist& a) { events.push_back("artist:" + a.id); };
        c.openPlaylist = [this](const Playlist& p) { events.push_back("playlist:" + p.id); };
        return c;
    }

    /** Selects the row with `rowId` by keys, from a fresh query. */
    void select(const std::string& query, const std::string& rowId) {
        // A new query closes open pages and puts the selection on row 0, so a move by i lands on
        // row i.
        model.setQuery(query);
        for (size_t i = 0; i < model.rows().size(); ++i) {
            if (model.rows()[i].id == rowId) {
                model.moveSelection(static_cast<int>(i));
                return;
            }
        }
        // FAIL ends this helper, not the test that called it; the test is marked failed and runs
        // on.
        FAIL() << rowId << " not found for " << query;
    }

    // Members are built in this order: the clock before the player that is given it, and the
    // router after the player, share and model it works on. Destruction runs the other way, so the
    // router goes before them.
    SystemLoopClock clock;
    Player player;
    ShareLinkModel share{ShareLookups{}};
    SearchModel model;
    SearchKeyRouter router;
    std::vector<std::string> events;
    std::string file;
};

TEST_F(SearchKeysTest, EveryUsedKeyIsSwallowedWithAnyModifiersAndOthersPassOn) {
    model.setQuery("tune");
    for (int key : {int(Qt::Key_Down), int(Qt::Key_Up), int(Qt::Key_Left), int(Qt::Key_Right)}) {
        for (bool shift : {false, true}) {
            for (bool ctrl : {false, true}) {
                EXPECT_TRUE(router.handleKey(key, shift, ctrl)) << key;
            }
        }
    }
    // False leaves the key to whoever handles it next, such as the text field, even with Ctrl
    // held.
    for (int key : {int(Qt::Key_A), int(Qt::Key_Backspace), int(Qt::Key_V), int(Qt::Key_Tab),
                    int(Qt::Key_Home), int(Qt::Key_F)}) {
        EXPECT_FALSE(router.handleKey(key, false, true)) << key;
    }
    EXPECT_TRUE(router.handleKey(Qt::Key_Escape, true, true));
    // A single "close" also shows that none of the sixteen arrow presses above called a callback.
    EXPECT_EQ(events, std::vector<std::string>{"close"});
}

TEST_F(SearchKeysTest, ArrowsMoveDrillAndComeBack) {
    select("tune", "album-al");
    // Kept instead of a fixed number, because where the album stands depends on how the results
    // are ranked.
    const int64_t albumRow = model.selection();
    EXPECT_TRUE(router.handleKey(Qt::Key_Right, false, false));
    ASSERT_EQ(model.stack().size(), 1U);
    EXPECT_EQ(model.rows().size(), 3U);
    router.handleKey(Qt::Key_Down, true, false); // a modifier changes nothing for arrows
    EXPECT_EQ(model.selection(), 1);
    router.handleKey(Qt::Key_Right, false, false); // a song is not drilled into
    EXPECT_EQ(model.stack().size(), 1U);
    router.handleKey(Qt::Key_Left, false, false);
    EXPECT_TRUE(model.stack().empty());
    EXPECT_EQ(model.selection(), albumRow);
    // There is no page to leave here, yet the answer is still true, so the key does not go on to
    // move the caret.
    EXPECT_TRUE(router.handleKey(Qt::Key_Left, false, false)); // eaten at the top level too
    EXPECT_TRUE(events.empty());
}

TEST_F(SearchKeysTest, ReturnOnASongPlaysItsQueueAndCloses) {
    // Picked from the top-level results, so the queue is this song by itself and the context is
    // songs().
    select("tune 4", "track-t4");
    router.handleKey(Qt::Key_Return, false, false);
    EXPECT_EQ(idsOf(player.naturalQueue()), std::vector<std::string>{"t4"}); // alone
    EXPECT_EQ(player.activeContext(), PlaybackContext::songs());
    EXPECT_EQ(events, std::vector<std::string>{"close"});

    events.clear();
    select("tune record", "album-al");
    router.handleKey(Qt::Key_Right, false, false);
    // From row 0 to t1. Picked on the album's page, a song brings the whole page as its queue and
    // starts at its own index, 1.
    model.moveSelection(1);
    router.handleKey(Qt::Key_Enter, false, false); // keypad Enter acts like Return
    EXPECT_EQ(idsOf(player.naturalQueue()), (std::vector<std::string>{"t0", "t1", "t2"}));
    EXPECT_EQ(player.currentIndex(), 1);
    EXPECT_EQ(player.activeContext(), PlaybackContext::album("al"));
    EXPECT_EQ(events, std::vector<std::string>{"close"});
}

// Shift makes Return play the page behind a row instead of opening it. In these cases the artist
// shuffles without Ctrl, the album does not, and the playlist shuffles with Ctrl.
TEST_F(SearchKeysTest, ShiftReturnPlaysWholePagesWithTheirShuffle) {
    static const struct {
        const char* query;
        const char* rowId;
        bool ctrl;
        bool shuffle;
        std::vector<std::string> queue;
        PlaybackContext context;
    } cases[] = {
        {"tune band",
         "artist-ar",
         false,
         true,
         {"t0", "t1", "t2", "t3", "t4", "t5"},
         PlaybackContext::artist("ar")},
        {"tune record", "album-al", false, false, {"t0", "t1", "t2"}, PlaybackContext::album("al")},
        {"tune mix",
         "playlist-p",
         false,
         false,
         {"t4", "t1", "t4"},
         PlaybackContext::playlist("p")},
        {"tune mix", "playlist-p", true, true, {"t4", "t1", "t4"}, PlaybackContext::playlist("p")},
    };
    for (const auto& c : cases) {
        events.clear();
        // The player is carried from case to case: the artist leaves shuffle on, so the album case
        // after it also proves that playing turns shuffle off again.
        select(c.query, c.rowId);
        router.handleKey(Qt::Key_Return, true, c.ctrl);
        EXPECT_EQ(player.shuffleEnabled(), c.shuffle) << c.rowId;
        // The natural queue is the order before shuffling, so it equals the page's order even
        // where shuffle is on.
        EXPECT_EQ(idsOf(player.naturalQueue()), c.queue) << c.rowId;
        EXPECT_EQ(player.activeContext(), c.context) << c.rowId;
        // With shuffle on, the case makes no claim about which song comes first.
        if (!c.shuffle) {
            EXPECT_EQ(player.currentIndex(), 0) << c.rowId;
        }
        EXPECT_EQ(events, std::vector<std::string>{"close"}) << c.rowId;
    }
    // A top-level song plays alone with or without Shift and Ctrl.
    select("tune 2", "track-t2");
    router.handleKey(Qt::Key_Return, true, true);
    EXPECT_EQ(idsOf(player.naturalQueue()), std::vector<std::string>{"t2"});
}

TEST_F(SearchKeysTest, AnEmptyPagePlaysNothingButCloses) {
    // Leaves a known queue with shuffle off, so the loop can tell that an empty page changed
    // neither.
    select("tune mix", "playlist-p");
    router.handleKey(Qt::Key_Return, true, false);
    ASSERT_FALSE(player.shuffleEnabled());
    for (const char* rowId : {"album-ghost", "playlist-empty"}) {
        events.clear();
        select("tune", rowId);
        // Shift and Ctrl together turned shuffle on for a filled playlist in the test above; with
        // no songs to play they must not.
        router.handleKey(Qt::Key_Return, true, true);
        EXPECT_FALSE(player.shuffleEnabled()) << rowId;
        EXPECT_EQ(idsOf(player.naturalQueue()), (std::vector<std::string>{"t4", "t1", "t4"}));
        EXPECT_EQ(events, std::vector<std::string>{"close"}) << rowId;
    }
}

TEST_F(SearchKeysTest, PlainReturnAndClicksOpenPagesWithoutClosing) {
    static const struct {
        const char* rowId;
        const char* event;
    } cases[] = {
        {"album-al", "album:al"}, {"artist-ar", "artist:ar"}, {"playlist-p", "playlist:p"}};
    for (const auto& c : cases) {
        events.clear();
        select("tune", c.rowId);
        // Ctrl without Shift still counts as a plain Return: the page opens and no "close"
        // follows.
        router.handleKey(Qt::Key_Return, false, true);
        EXPECT_EQ(events, std::vector<std::string>{c.event});
        events.clear();
        router.activate(*model.selectedRow(), false, false); // a click, Shift or not
        EXPECT_EQ(events, std::vector<std::string>{c.event});
    }
    EXPECT_TRUE(player.naturalQueue().empty());
}

TEST_F(SearchKeysTest, KeysOutsideTheRowsDoNothingButAreStillEaten) {
    model.setQuery("tune");
    model.notePointer(4321, 1234); // the pointer moved onto a row
    // hover takes an index past the last row as it is, so the selection now points at no row.
    // Return and Right must cope with that.
    model.hover(500);
    EXPECT_TRUE(router.handleKey(Qt::Key_Return, true, false));
    EXPECT_TRUE(router.handleKey(Qt::Key_Right, false, false));
    // No row matches, so these two keys meet an empty list instead of a bad index.
    model.setQuery("nothing here");
    EXPECT_TRUE(router.handleKey(Qt::Key_Return, false, false));
    EXPECT_TRUE(router.handleKey(Qt::Key_Down, false, false));
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(model.stack().empty());
    EXPECT_TRUE(player.naturalQueue().empty());
}

TEST_F(SearchKeysTest, MenusOfferShareOnlyForShareableSongsAlbumsAndArtists) {
    static const struct {
        const char* rowId;
        bool hasShare;
        const char* pendingKind;
    } cases[] = {
        {"track-t0", true, "track"}, {"album-al", true, "album"}, {"artist-ar", true, "artist"},
        {"album-va", false, ""},     {"playlist-p", false, ""},
    };
    for (const auto& c : cases) {
        // Otherwise the share left pending by the case before could satisfy the check below.
        share.clear();
        select("tune", c.rowId);
        const auto entries = router.menuEntries(*model.selectedRow());
        // An assertion, since entries[0] is read next; rows without a share get an empty menu.
        ASSERT_EQ(entries.size(), c.hasShare ? 1U : 0U) << c.rowId;
        if (c.hasShare) {
            EXPECT_EQ(entries[0].title(), QStringLiteral("Share\u2026"));
            EXPECT_TRUE(entries[0].isEnabled());
            // The first call fetches the entry's action and the second runs it.
            entries[0].handler()();
            ASSERT_TRUE(share.pending().has_value()) << c.rowId;
            EXPECT_STREQ(share.pending()->kindName(), c.pendingKind);
        }
    }
}

} // namespace
} // namespace vorrata
