/*
 * Drives the models behind the now-playing side (the panel, the up-next list and the menu actions)
 * without any QML view, against a Player that writes to an offline output and is given a manual
 * clock. A test loads a queue with Player::restore, feeds a model the heights, clicks and keys a
 * view would send, and checks what the model reports back. The list and the menus read their songs
 * from that same player, so row numbers here are counted from its current index. Tests that store
 * the tab use a database in a temporary folder; their reads and writes end on pool threads, so the
 * pool and then the event loop are drained before the objects go.
 */
#include "../shell/LibraryModelTestSupport.h"

#include "audio/OfflineOutput.h"
#include "support/AudioFixture.h"
#include "library/RandomSource.h"
#include "database/DesktopLibraryWriter.h"
#include "playback/Player.h"
#include "support/ManualClock.h"
#include "support/PlayerSettle.h"
#include "support/Process.h"
#include "support/SqliteText.h"
#include "support/TestEnvironment.h"
#include "ui/kit/NeonContextMenuModel.h"
#include "ui/nowplaying/NowPlayingActions.h"
#include "ui/nowplaying/NowPlayingPanelModel.h"
#include "ui/nowplaying/PickupOffers.h"
#include "ui/nowplaying/UpNextModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vorrata {
namespace {

using test::runUntil;

// The number goes into the id, the title and the artist, so in an unshuffled queue "Title 11" is
// the song at index 11. Album and artist ids are the same for every song; a test that has to tell
// songs apart by link sets its own.
Track queuedTrack(int n) {
    Track track{};
    track.id = "s" + std::to_string(n);
    track.title = "Title " + std::to_string(n);
    track.artistName = "Artist " + std::to_string(n);
    track.albumName = "Album";
    track.albumId = "album";
    track.artistId = "artist";
    track.durationMs = 90000;
    // No file is made at this path. Tests that play a song replace it, as UpNextRig does.
    track.filePath = "/music/" + track.id + ".flac";
    return track;
}

// Numbering starts at 0: queueOf(3) holds "Title 0" to "Title 2", and a count of 0 gives an empty
// queue.
std::vector<Track> queueOf(int count) {
    std::vector<Track> tracks;
    for (int n = 0; n < count; ++n) {
        tracks.push_back(queuedTrack(n));
    }
    return tracks;
}

// Stands in for the source of offers. Accepting and declining do the same here: both take the
// offer away and announce it.
class FakeOffers final : public PickupOffers {
public:
    [[nodiscard]] bool hasOffer() const override { return mPending; }
    void accept() override { set(false); }
    void decline() override { set(false); }
    // The flag is written before the signal goes out, so a listener that asks hasOffer() from its
    // slot gets the new state. The signal is sent even when the value stays the same.
    void set(bool pending) {
        mPending = pending;
        emit changed();
    }

private:
    bool mPending = false;
};

// The clock is declared first because members are built in that order and the player is
// constructed with it; on destruction the player goes first.
struct PlayerRig {
    test::ManualClock clock;
    Player player{std::make_unique<OfflineOutput>(), clock};
};

// The height is header + content + 20, rounded up. The content is 120 while nothing plays and the
// fixed content's height once there is a track; an offer adds its card and 4 more.
TEST(NowPlayingPanelModel, ReportsTheMinimumHeightFirstAndThenOnlyOnChange) {
    // The rig and the offers are declared before the panel, so the panel, which is handed their
    // addresses, is destroyed before them.
    PlayerRig rig;
    FakeOffers offers;
    NowPlayingPanelModel panel;
    panel.setPlayer(&rig.player);
    panel.setOffers(&offers);
    std::vector<int> reports;
    QObject::connect(&panel, &NowPlayingPanelModel::minimumHeightReported,
                     [&](int height) { reports.push_back(height); });

    panel.componentComplete(); // before any measurement: 0 + 120 + 20
    panel.setHeaderHeight(40); // 180
    panel.setHeaderHeight(40); // unchanged: no report
    // A track replaces the 120 with the fixed content, which is still unmeasured, so the minimum
    // drops from 180 to 60.
    rig.player.restore(queueOf(3), 1, false, RepeatMode::Off, std::nullopt, 0); // 40 + 0 + 20
    panel.setFixedContentHeight(512);                                           // 572
    panel.setCardHeight(96);            // no offer: the card does not count
    // 40 + 512 + 20 makes 572, and the card brings 96 + 4.
    offers.set(true);                   // 672
    panel.setFixedContentHeight(511.2); // 671.2 still rounds to 672: no report
    offers.set(false);                  // 571.2 → 572

    EXPECT_EQ(reports, (std::vector<int>{140, 180, 60, 572, 672, 572}));
    // The pool is waited for first and the event loop turned after it, so that results handed back
    // to this thread arrive while the panel and its player still exist.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

// What the view binds to follows every change it depends on, an offer coming and going included.
TEST(NowPlayingPanelModel, SectionNeedsNinetyPointsAndYieldsToAnOffer) {
    PlayerRig rig;
    FakeOffers offers;
    NowPlayingPanelModel panel;
    panel.setPlayer(&rig.player);
    panel.setOffers(&offers);
    QSignalSpy layout(&panel, &NowPlayingPanelModel::layoutChanged);
    // With rows ending at 500, the section needs a content height of at least 590.
    panel.setFixedContentHeight(500);
    panel.setContentHeight(700);
    // 200 points are free here, so only the absent track keeps the section away.
    EXPECT_FALSE(panel.sectionShown()) << "nothing playing";
    rig.player.restore(queueOf(3), 1, false, RepeatMode::Off, std::nullopt, 0);
    EXPECT_TRUE(panel.sectionShown());
    EXPECT_TRUE(panel.showsSection(590));
    EXPECT_FALSE(panel.showsSection(589));

    // Earlier signals are thrown away, so that the check below counts only those caused by the
    // offer.
    layout.clear();
    offers.set(true);
    EXPECT_FALSE(layout.isEmpty());
    EXPECT_FALSE(panel.sectionShown());
    // Even 400 free points do not bring the section back while an offer is pending.
    EXPECT_FALSE(panel.showsSection(900));
    panel.setCardHeight(96);
    // 700 - 96 - 4 = 600: the card stands 4 points clear of the bottom.
    EXPECT_EQ(panel.offerTop(), 600);
    // 560 - 96 - 4 would be 460, above the end of the rows at 500, so the rows' end wins.
    panel.setContentHeight(560);
    EXPECT_EQ(panel.offerTop(), 500) << "never over the rows";

    layout.clear();
    panel.declineOffer(); // "Dismiss"
    EXPECT_FALSE(panel.hasOffer());
    EXPECT_FALSE(layout.isEmpty());
    // 589 - 500 leaves 89, one point short; the next height leaves exactly 90. No offer is pending
    // any more, so the height alone decides.
    panel.setContentHeight(589);
    EXPECT_FALSE(panel.sectionShown());
    panel.setContentHeight(590);
    EXPECT_TRUE(panel.sectionShown());
}

// A background read or write that ends before its coroutine awaits it finishes at once,
// inside the call that started it: a signal already caught counts as arrived.
bool arrived(QSignalSpy& spy) {
    // QSignalSpy::wait() returns true only for a signal that comes after it is called. Without the
    // first test, a signal already caught would cost the full ten seconds and then count as
    // missing.
    return !spy.isEmpty() || spy.wait(10000);
}

// Gives each test a database path of its own, since gtest builds a new fixture object for every
// test. Panels get their library from library(), and the fixture keeps those models alive until
// the test body and its panels are gone.
class NowPlayingTabStore : public ::testing::Test {
protected:
    // The writer is dropped again at once. What stays is a database with the settings table that
    // the tests' SQL writes to.
    void SetUp() override { DesktopLibraryWriter create(db); }
    // Runs before the fixture's members are destroyed, so pool work that still uses a library ends
    // while the library is there.
    void TearDown() override {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    // The library a window of the program would hand its panels.
    LibraryModel* library(const std::string& path) {
        // Every call makes a new model with its own DatabaseOwner. Two panels on one path
        // therefore share just the file, and what the second one shows has to come from disk.
        libraries.push_back(std::make_unique<LibraryModel>(std::make_shared<DatabaseOwner>(path)));
        // The vector may move its unique_ptrs as it grows, but the models stay where they are, so
        // pointers handed out earlier remain valid.
        return libraries.back().get();
    }

    // A new panel as a new window makes it: it restores the stored tab on appearing.
    std::unique_ptr<NowPlayingPanelModel> openPanel(const std::string& path) {
        auto panel = std::make_unique<NowPlayingPanelModel>();
        panel->setLibrary(library(path));
        // The spy has to be in place before componentComplete(), because the restore may finish
        // inside that call.
        QSignalSpy restored(panel.get(), &NowPlayingPanelModel::tabRestoreFinished);
        panel->componentComplete();
        EXPECT_TRUE(arrived(restored));
        return panel;
    }

    std::string db = (test::makeTemporaryFolder("tabs") / "library.db").string();
    // Owns the models; panels get plain pointers, so a panel must not outlive the fixture.
    std::vector<std::unique_ptr<LibraryModel>> libraries;
};

TEST_F(NowPlayingTabStore, OnlyAChangedTabIsWrittenAndANewPanelOpensOnIt) {
    auto first = openPanel(db);
    EXPECT_EQ(first->tab(), "upNext");

    // Watches from before the first selectTab(), so a write wrongly started for either of the two
    // ignored choices would be counted as well.
    QSignalSpy stored(first.get(), &NowPlayingPanelModel::tabStoreFinished);
    first->selectTab(QStringLiteral("upNext")); // already selected: nothing is written
    first->selectTab(QStringLiteral("bogus"));  // not a tab
    first->selectTab(QStringLiteral("lyrics"));
    EXPECT_EQ(first->tab(), "lyrics"); // at once, before the write
    ASSERT_TRUE(arrived(stored));
    // One signal has arrived, but a second write could still be running. Draining the pool and the
    // events gives it the chance to show up in the count.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(stored.count(), 1);
    // Reads the file directly, past the panel, to show that the choice was really stored and under
    // which key.
    EXPECT_EQ(test::sqlValue(db, "SELECT value FROM settings WHERE key = 'now_playing_tab'"),
              "lyrics");

    EXPECT_EQ(openPanel(db)->tab(), "lyrics");
}

TEST_F(NowPlayingTabStore, OtherStoredValuesAndBrokenLibrariesLeaveUpNext) {
    // The stored text has to match exactly: other capitals count as unknown, just as nonsense
    // does.
    for (const char* value : {"Lyrics", "LYRICS", "garbage", ""}) {
        SCOPED_TRACE(value);
        // From the second value on the key already has a row, which has to be replaced.
        test::sqlRun(db,
                     "INSERT OR REPLACE INTO settings (key, value) VALUES ('now_playing_tab', ?)",
                     {value});
        EXPECT_EQ(openPanel(db)->tab(), "upNext");
    }
    const auto folder = test::makeTemporaryFolder("notadb");
    // The first path lies in a folder that is never made; the second is itself a folder and not a
    // database file.
    for (const std::string& path :
         {(folder / "missing" / "library.db").string(), folder.string()}) {
        SCOPED_TRACE(path);
        auto panel = openPanel(path);
        EXPECT_EQ(panel->tab(), "upNext");
        QSignalSpy stored(panel.get(), &NowPlayingPanelModel::tabStoreFinished);
        panel->selectTab(QStringLiteral("lyrics")); // the write fails silently
        // The finished signal comes after a failed write too, so nobody waiting for it hangs, and
        // the panel keeps the chosen tab in memory.
        EXPECT_TRUE(arrived(stored));
        EXPECT_EQ(panel->tab(), "lyrics");
    }
}

TEST_F(NowPlayingTabStore, ARestoreForAClosedPanelIsDropped) {
    test::sqlRun(db, "INSERT INTO settings (key, value) VALUES ('now_playing_tab', 'lyrics')");
    auto panel = std::make_unique<NowPlayingPanelModel>();
    panel->setLibrary(library(db));
    // The finished signal is deliberately not awaited here, so that the panel can go while the
    // read is under way.
    panel->componentComplete();
    panel.reset(); // closed while its read runs
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
    // A result the read posted to this thread would be delivered here, when the panel no longer
    // exists.
    QCoreApplication::processEvents();
    // Under the address sanitizer a late apply would be a use after free; and the dropped
    // restore wrote nothing, so the next panel opens on the stored tab.
    EXPECT_EQ(openPanel(db)->tab(), "lyrics");
}

// The list starts right after the current song. Index 10 of 50 gives "Title 11" to "Title 29",
// which is 19 rows; index 3 of 5 leaves one song; the last index leaves none, and repeat all does
// not wrap the list round to the start.
TEST(UpNextModel, ListsAtMostNineteenOfTheQueueInPlayOrder) {
    const struct {
        const char* name;
        int queue;
        int index;
        RepeatMode repeat;
        std::vector<std::string> titles;
    } rows[] = {
        {"50 tracks at index 10", 50, 10, RepeatMode::Off,
         [] {
             std::vector<std::string> t;
             for (int n = 11; n <= 29; ++n) {
                 t.push_back("Title " + std::to_string(n));
             }
             return t;
         }()},
        {"5 tracks at index 3", 5, 3, RepeatMode::Off, {"Title 4"}},
        {"the last track with repeat all", 5, 4, RepeatMode::All, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PlayerRig rig;
        UpNextModel model;
        // Checks the model against Qt's rules for item models as it changes, which is why it is
        // attached before the queue is loaded.
        QAbstractItemModelTester tester(&model);
        // The player is set while its queue is empty, so the rows have to come from the change
        // that restore() announces.
        model.setPlayer(&rig.player);
        rig.player.restore(queueOf(row.queue), row.index, false, row.repeat, std::nullopt, 0);
        ASSERT_EQ(model.rowCount(), static_cast<int>(row.titles.size()));
        for (int i = 0; i < model.rowCount(); ++i) {
            // The number is the place in the list, counted from 1, and not the place in the queue:
            // "Title 11" in the first case has number 1.
            EXPECT_EQ(model.data(model.index(i), UpNextModel::NumberRole).toInt(), i + 1);
            EXPECT_EQ(model.data(model.index(i), UpNextModel::TitleRole).toString().toStdString(),
                      row.titles[static_cast<size_t>(i)]);
        }
    }
}

TEST(UpNextModel, FollowsTheShuffledOrder) {
    PlayerRig rig;
    UpNextModel model;
    QAbstractItemModelTester tester(&model);
    model.setPlayer(&rig.player);
    rig.player.restore(queueOf(30), 0, false, RepeatMode::Off, std::nullopt, 0);
    rig.player.toggleShuffle();
    ASSERT_TRUE(rig.player.shuffleEnabled());
    // The shuffled order cannot be known beforehand, so the expected titles are read from the
    // player's own queue after the shuffle.
    const auto& queue = rig.player.queue();
    const auto first = static_cast<size_t>(rig.player.currentIndex()) + 1;
    // How many songs follow depends on where the shuffle left the current one. With it at index 0,
    // 29 follow and 19 are listed.
    ASSERT_EQ(model.rowCount(), static_cast<int>(std::min<size_t>(19, queue.size() - first)));
    for (int i = 0; i < model.rowCount(); ++i) {
        EXPECT_EQ(model.data(model.index(i), UpNextModel::TitleRole).toString().toStdString(),
                  queue[first + static_cast<size_t>(i)].title);
    }
}

// The titles of the selected rows, in row order.
std::vector<std::string> selectedTitles(const UpNextModel& model) {
    // Titles are collected and not row numbers, so a test can see whether a selection moved along
    // with its songs.
    std::vector<std::string> titles;
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.data(model.index(row), UpNextModel::SelectedRole).toBool()) {
            titles.push_back(
                model.data(model.index(row), UpNextModel::TitleRole).toString().toStdString());
        }
    }
    return titles;
}

using test::settle;

// A queue of 30 songs of one real file, the first one current: rows "Title 1" … "Title 19".
struct UpNextRig {
    UpNextRig() {
        const auto folder = test::makeTemporaryFolder("up-next");
        const auto tone = test::makeAudioFile(
            folder, "tone", test::AudioSpec().format("flac").seconds(4).tone(440, 0.2));
        queue = queueOf(30);
        // Playing needs a file that opens, and one serves for all: songs are told apart by id and
        // title, which stay different.
        for (Track& track : queue) {
            track.filePath = tone.string();
        }
        model.setPlayer(&rig.player);
        rig.player.restore(queue, 0, false, RepeatMode::Off, std::nullopt, 0);
    }
    PlayerRig rig;
    // Kept so that a test can change a copy of it and restore that.
    std::vector<Track> queue;
    UpNextModel model;
    // Declared last, so the tester goes before the model it watches, and the model before the
    // player it follows.
    QAbstractItemModelTester tester{&model};
};

// These repeat the numbers by hand, so a change to the order of the kinds has to be made here too.
constexpr int kSingle = 0, kDouble = 1, kCommand = 2, kShift = 3; // RowClick's kinds

// The steps share one model and run in order, each starting from the selection the step before it
// left. Adding, removing or moving one changes what the later ones should expect.
TEST(UpNextModel, RowsTakeTheSongListsClicksAndKeys) {
    UpNextRig up;
    UpNextModel& model = up.model;
    ASSERT_EQ(model.rowCount(), 19);
    EXPECT_EQ(model.currentRow(), -1);
    const int shift = Qt::ShiftModifier;
    // The last argument of pressKey() is the page step: with 5, Page Down goes from row 0 to row
    // 5, "Title 6". Row r shows "Title r+1", because the song at index 0 is the current one.
    const struct {
        const char* name;
        std::function<bool()> act; // false when the model did not take it
        std::vector<std::string> selected;
        int current;
    } steps[] = {
        {"a click",
         [&] {
             model.clickRow(kSingle, 2);
             return true;
         },
         {"Title 3"},
         2},
        {"Down", [&] { return model.pressKey(Qt::Key_Down, 0, 5); }, {"Title 4"}, 3},
        {"Shift+Down",
         [&] { return model.pressKey(Qt::Key_Down, shift, 5); },
         {"Title 4", "Title 5"},
         4},
        {"Shift+Down again",
         [&] { return model.pressKey(Qt::Key_Down, shift, 5); },
         {"Title 4", "Title 5", "Title 6"},
         5},
        {"Up", [&] { return model.pressKey(Qt::Key_Up, 0, 5); }, {"Title 5"}, 4},
        {"a Ctrl click",
         [&] {
             // Adds row 7 to the selection instead of replacing it, and makes it the current row.
             model.clickRow(kCommand, 7);
             return true;
         },
         {"Title 5", "Title 8"},
         7},
        {"End", [&] { return model.pressKey(Qt::Key_End, 0, 5); }, {"Title 19"}, 18},
        {"Page Down at the end",
         [&] { return model.pressKey(Qt::Key_PageDown, 0, 5); },
         {"Title 19"},
         18},
        {"Home", [&] { return model.pressKey(Qt::Key_Home, 0, 5); }, {"Title 1"}, 0},
        {"Page Down", [&] { return model.pressKey(Qt::Key_PageDown, 0, 5); }, {"Title 6"}, 5},
        {"Shift+Page Up",
         [&] { return model.pressKey(Qt::Key_PageUp, shift, 5); },
         {"Title 1", "Title 2", "Title 3", "Title 4", "Title 5", "Title 6"},
         0},
        {"another click",
         [&] {
             // Drops the six rows selected before and sets the place from which the next Shift
             // click extends.
             model.clickRow(kSingle, 9);
             return true;
         },
         {"Title 10"},
         9},
        {"a Shift click",
         [&] {
             // Selects from the row clicked before to this one, rows 9 to 11.
             model.clickRow(kShift, 11);
             return true;
         },
         {"Title 10", "Title 11", "Title 12"},
         11},
        {"Ctrl+Down is the window's",
         [&] { return !model.pressKey(Qt::Key_Down, Qt::ControlModifier, 5); },
         {"Title 10", "Title 11", "Title 12"},
         11},
        {"a letter is not the list's",
         [&] { return !model.pressKey(Qt::Key_A, 0, 5); },
         {"Title 10", "Title 11", "Title 12"},
         11},
    };
    // The last two steps turn the result round: true there means that pressKey() refused the key,
    // and the selection must be as it was.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_TRUE(step.act());
        EXPECT_EQ(selectedTitles(model), step.selected);
        EXPECT_EQ(model.currentRow(), step.current);
    }
    EXPECT_FALSE(up.rig.player.isOpening()) << "nothing above asked to play";

    // The menu key and Shift+F10 ask for the current row's menu; they play nothing.
    QSignalSpy menus(&model, &UpNextModel::menuRequested);
    EXPECT_TRUE(model.pressKey(Qt::Key_Menu, 0, 5));
    EXPECT_TRUE(model.pressKey(Qt::Key_F10, shift, 5));
    ASSERT_EQ(menus.count(), 2);
    // Row 11 is the current row left by the last steps; the refused keys did not move it.
    EXPECT_EQ(menus[0][0].toInt(), 11);
    EXPECT_EQ(menus[1][0].toInt(), 11);
    // F10 without Shift is refused, and the count stays at 2.
    EXPECT_FALSE(model.pressKey(Qt::Key_F10, 0, 5));
    EXPECT_EQ(menus.count(), 2);
}

// Return and a double click play the row's song where it stands in the queue; the selection
// stays on its songs as the player moves on, and a reordered queue drops it.
TEST(UpNextModel, ReturnPlaysTheRowsSongAndTheSelectionFollowsItsSongs) {
    UpNextRig up;
    UpNextModel& model = up.model;
    Player& player = up.rig.player;
    model.clickRow(kSingle, 4);
    ASSERT_TRUE(model.pressKey(Qt::Key_Down, 0, 5)); // row 5, "Title 6"
    ASSERT_TRUE(model.pressKey(Qt::Key_Return, 0, 5));
    ASSERT_TRUE(settle(player));
    ASSERT_TRUE(player.currentTrack());
    EXPECT_EQ(player.currentTrack()->title, "Title 6");
    // Row 5 is the song at index 6, since the list starts one after the current index 0. Playing
    // it moves the index; the queue keeps all 30 songs.
    EXPECT_EQ(player.currentIndex(), 6);
    EXPECT_EQ(player.queue().size(), 30u);
    // The list now starts at index 7.
    EXPECT_EQ(model.data(model.index(0), UpNextModel::TitleRole).toString(), "Title 7");
    EXPECT_EQ(model.currentRow(), -1) << "the played song left the list";

    model.clickRow(kSingle, 1);                                      // "Title 8"
    ASSERT_TRUE(model.pressKey(Qt::Key_Down, Qt::ShiftModifier, 5)); // and "Title 9"
    // The list loses its first row, so the selected songs move from rows 1 and 2 to rows 0 and 1,
    // and the current row goes from 2 to 1.
    player.next();                                                   // "Title 7" plays
    ASSERT_TRUE(settle(player));
    ASSERT_EQ(player.currentTrack()->title, "Title 7");
    EXPECT_EQ(selectedTitles(model), (std::vector<std::string>{"Title 8", "Title 9"}));
    EXPECT_EQ(model.currentRow(), 1) << "the current row is still \"Title 9\"";

    // With "Title 7" playing, row 0 is "Title 8" and row 3 is "Title 11".
    model.clickRow(kDouble, 3); // "Title 11"
    ASSERT_TRUE(settle(player));
    EXPECT_EQ(player.currentTrack()->title, "Title 11");

    // Gives the shuffle a selection to drop.
    model.clickRow(kSingle, 2);
    player.toggleShuffle();
    EXPECT_TRUE(selectedTitles(model).empty());
    EXPECT_EQ(model.currentRow(), -1);
    const std::string playing = player.currentTrack()->id;
    // The key still counts as taken, although there is no row to play.
    EXPECT_TRUE(model.pressKey(Qt::Key_Return, 0, 5));
    EXPECT_FALSE(player.isOpening()) << "Return with no current row plays nothing";
    EXPECT_EQ(player.currentTrack()->id, playing);
}

// A row's menu is the now-playing menu for the row's song, not for the one playing.
TEST(UpNextModel, ARowsMenuActsOnTheRowsSong) {
    UpNextRig up;
    UpNextModel& model = up.model;
    EXPECT_TRUE(model.menuFor(0).empty()) << "no actions, no menu";
    NowPlayingActions actions;
    actions.setPlayer(&up.rig.player);
    actions.setProperty("opensAlbums", true);
    actions.setProperty("opensArtists", true);
    model.setActions(&actions);
    QSignalSpy albums(&actions, &NowPlayingActions::albumRequested);
    QSignalSpy artists(&actions, &NowPlayingActions::artistRequested);
    QSignalSpy shares(&actions, &NowPlayingActions::shareRequested);

    std::vector<Track> queue = up.queue;
    // The other songs keep "album" and "artist", so a menu made for the playing song would give
    // itself away by its ids.
    queue[3].albumId = "album-3";
    queue[3].artistId = "artist-3";
    up.rig.player.restore(queue, 0, false, RepeatMode::Off, std::nullopt, 0);
    const std::vector<NeonMenuEntry> entries = model.menuFor(2); // queue[3]
    std::vector<std::string> titles;
    for (const NeonMenuEntry& entry : entries) {
        titles.push_back(entry.kind() == MenuEntryKind::Separator ? "—"
                                                                  : entry.title().toStdString());
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Share…", "—", "Go to Album", "Go to Artist"}));
    // Running every handler and then finding each signal once shows that no entry sets off
    // another's action. The separator has no handler and is passed over.
    for (const NeonMenuEntry& entry : entries) {
        if (entry.handler()) {
            entry.handler()();
        }
    }
    ASSERT_EQ(albums.count(), 1);
    EXPECT_EQ(albums[0][0].toString(), "album-3");
    ASSERT_EQ(artists.count(), 1);
    EXPECT_EQ(artists[0][0].toString(), "artist-3");
    ASSERT_EQ(shares.count(), 1);
    EXPECT_EQ(shares[0][0].toString(), "s3");

    // The list has rows 0 to 18; these are the nearest numbers outside it.
    for (const int outside : {-1, 19}) {
        EXPECT_TRUE(model.menuFor(outside).empty()) << outside;
    }
}

// Gives these tests a suite name of their own on top of the library fixture, which supplies
// makeLibrary().
class NowPlayingMenu : public test::LibraryModelTest {};

TEST_F(NowPlayingMenu, EntriesFollowPlaylistsAndTheLinksOfTheTrack) {
    { DesktopLibraryWriter create; }
    auto libraryRoads = makeLibrary();
    LibraryModel* library = &libraryRoads->library;
    test::await(library->reload());
    PlayerRig rig;
    NowPlayingActions actions;
    actions.setPlayer(&rig.player);
    actions.setLibrary(library);
    actions.setEdits(&libraryRoads->edits);
    EXPECT_TRUE(actions.menuEntries().empty()); // nothing playing

    // Asks for the entries anew on each call, so it shows the menu for the player and properties
    // as they are at that moment.
    const auto titles = [&] {
        std::vector<std::string> out;
        for (const auto& entry : actions.menuEntries()) {
            out.push_back(entry.kind() == MenuEntryKind::Separator ? "—"
                                                                   : entry.title().toStdString());
        }
        return out;
    };
    // A link is listed when the track has its id and the matching property says it can be opened.
    // The separator belongs to the links: without any, "Share…" stands alone.
    const struct {
        const char* name;
        bool opensAlbums;
        bool opensArtists;
        const char* albumId;
        const char* artistId;
        std::vector<std::string> want;
    } rows[] = {
        {"both links", true, true, "al", "ar", {"Share…", "—", "Go to Album", "Go to Artist"}},
        {"no album id", true, true, "", "ar", {"Share…", "—", "Go to Artist"}},
        {"no ids", true, true, "", "", {"Share…"}},
        {"no handlers", false, false, "al", "ar", {"Share…"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Track track = queuedTrack(1);
        track.albumId = row.albumId;
        track.artistId = row.artistId;
        rig.player.restore({track}, 0, false, RepeatMode::Off, std::nullopt, 0);
        actions.setProperty("opensAlbums", row.opensAlbums);
        actions.setProperty("opensArtists", row.opensArtists);
        EXPECT_EQ(titles(), row.want);
    }

    // Only the user's playlists are offered, in the model's order.
    const std::string mix = *test::await(libraryRoads->edits.createPlaylist("Mix"));
    // The model has to be read again before the menu can offer the new playlist.
    test::await(library->reload());
    const auto entries = actions.menuEntries();
    // Stops the test here if the menu is too short, because entries[1] is read next.
    ASSERT_GE(entries.size(), 2u);
    ASSERT_EQ(entries[1].title(), "Add to Playlist");
    std::vector<std::string> names;
    for (const auto& child : entries[1].entries()) {
        names.push_back(child.title().toStdString());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Mix"}));
}

TEST(NowPlayingActions, SymbolsFollowThePlayer) {
    PlayerRig rig;
    NowPlayingActions actions;
    actions.setPlayer(&rig.player);
    const struct {
        float volume;
        const char* symbol;
    } volumes[] = {{0.0f, "speaker.slash.fill"},
                   {0.3f, "speaker.wave.1.fill"},
                   {0.5f, "speaker.wave.3.fill"},
                   {1.0f, "speaker.wave.3.fill"}};
    for (const auto& row : volumes) {
        actions.setVolume(row.volume); // the slider's change goes through the mixer
        // Read back from the player, to show that the change went all the way through.
        EXPECT_FLOAT_EQ(rig.player.volume(), row.volume);
        EXPECT_EQ(actions.volumeSymbol(), row.symbol);
    }

    // Three clicks from off: accented "repeat", accented "repeat.1", plain "repeat".
    const std::vector<std::pair<QString, bool>> want{
        {"repeat", true}, {"repeat.1", true}, {"repeat", false}};
    for (const auto& [symbol, active] : want) {
        actions.cycleRepeat();
        EXPECT_EQ(actions.repeatSymbol(), symbol);
        EXPECT_EQ(actions.isRepeatActive(), active);
    }

    EXPECT_EQ(NowPlayingActions::menuAnchor(QRectF()), QPointF(0, 6)); // before layout
    // The menu opens at the button's left edge, 6 below its bottom: 400 + 20 + 6 = 426.
    EXPECT_EQ(NowPlayingActions::menuAnchor(QRectF(250, 400, 20, 20)), QPointF(250, 426));
}

} // namespace
} // namespace vorrata
