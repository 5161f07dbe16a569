/*
 * Checks the search overlay's controller from outside: where its panel sits, what it shows for a
 * query, how background builds of the search data are delivered, and which key presses it takes.
 * The lighter tests hand the model small data sets made by dataWith, while the fixture near the
 * end scans songs into a library and lets the controller build from that. Builds run off the
 * test's thread, so those tests pump the event loop until the loaded signal or an atomic counter
 * reports progress.
 */
#include "ui/search/SearchOverlayController.h"

#include "../shell/LibraryModelTestSupport.h"
#include "audio/OfflineOutput.h"
#include "library/RandomSource.h"
#include "playback/LoopClock.h"
#include "playback/Player.h"
#include "ui/kit/NeonContextMenuModel.h"
#include "ui/search/SearchModel.h"
#include "ui/shell/WindowContext.h"
#include "ui/sharing/ShareLinkModel.h"

#include <QKeyEvent>
#include <QQuickItem>
#include <QWindow>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace vorrata {
namespace {

Track song(std::string id, std::string title) {
    Track track{};
    track.id = std::move(id);
    track.title = std::move(title);
    track.albumId = "al";
    track.artistId = "ar";
    return track;
}

// Only the track list is filled. The album and artist ids that song() sets therefore point at
// nothing here, and a query can match only through the tracks.
std::shared_ptr<const SearchData> dataWith(std::vector<Track> tracks) {
    return SearchData::build({}, {}, std::move(tracks), {}, {});
}

// The expected frames follow from a width of at most 620 with 24 kept free on each side, a top at
// 11 percent of the height and a height of 62 percent. For 500 by 800 that gives 500 - 48 = 452
// wide, 88 down and 496 high; at 668 the full 620 just fits.
TEST(SearchOverlay, SpotlightGeometryFollowsTheArea) {
    static const struct {
        double width, height;
        QRectF frame;
    } cases[] = {
        {1000, 800, {190, 88, 620, 496}}, {1400, 800, {390, 88, 620, 496}},
        {500, 800, {24, 88, 452, 496}},   {668, 1000, {24, 110, 620, 620}},
        {20, 100, {10, 11, 0, 62}}, // narrower than the margins: no width, never negative
    };
    for (const auto& c : cases) {
        const QRectF frame = SearchOverlayController::spotlightGeometry(c.width, c.height);
        EXPECT_DOUBLE_EQ(frame.x(), c.frame.x()) << c.width;
        EXPECT_DOUBLE_EQ(frame.y(), c.frame.y()) << c.width;
        EXPECT_DOUBLE_EQ(frame.width(), c.frame.width()) << c.width;
        EXPECT_DOUBLE_EQ(frame.height(), c.frame.height()) << c.width;
    }
}

TEST(SearchOverlay, BlanksShowNothingAndMissesShowTheQueryAsTyped) {
    SearchOverlayController overlay;
    SearchModel& model = *overlay.model();
    static const struct {
        const char* query;
        bool showsResults;
    } cases[] = {
        {"", false},     {"  \t ", false}, {"\n", true}, // line breaks are not trimmed
        {"  zq ", true}, {"x", true},
    };
    for (const auto& c : cases) {
        // No data has been set yet, so a query that counts as text turns the results view on but
        // must not claim that there are no matches.
        model.setQuery(c.query);
        EXPECT_EQ(overlay.showsResults(), c.showsResults) << c.query;
        EXPECT_FALSE(overlay.showsNoMatches()) << c.query; // not ready: nothing under the field
    }
    // The spy starts after the loop, so it counts only what the next two calls cause. At least one
    // signal is asked for, as the query and the data may each change the view.
    QSignalSpy view(&overlay, &SearchOverlayController::viewChanged);
    model.setQuery("  <b>zq</b> ");
    model.setData(dataWith({song("t", "Tune")}));
    EXPECT_GE(view.count(), 1);
    EXPECT_TRUE(overlay.showsNoMatches());
    // The query is quoted with its outer spaces and its angle brackets intact: trimming serves
    // only to decide whether there is anything to show.
    EXPECT_EQ(overlay.noMatchesText(), QStringLiteral("No matches for \u201C  <b>zq</b> \u201D"));
    model.setQuery("tune");
    EXPECT_FALSE(overlay.showsNoMatches());
    // A new query puts the selection on the first row and asks for it to be centered. Once
    // hovering picks the row the answer is -1, so the list does not scroll away under the pointer.
    EXPECT_EQ(overlay.rowToCenter(), 0);
    model.notePointer(4321, 1234); // the pointer moved onto a row
    model.hover(3);
    EXPECT_EQ(overlay.rowToCenter(), -1);
}

TEST(SearchOverlay, TheNewestStartedLoadWinsAndALateOneTouchesNothing) {
    auto overlay = std::make_unique<SearchOverlayController>();
    std::promise<void> release;
    std::shared_future<void> latch = release.get_future().share();
    // The builder runs on other threads while the test reads these counts, hence the atomics.
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    overlay->setBuilder([&](SearchOverlayController::LoadInput) {
        const int n = ++started;
        if (n == 1) {
            latch.wait(); // the first build is held back until the second is in
        }
        auto data = dataWith({song(n == 1 ? "first" : "second", "Tune")});
        ++finished;
        return data;
    });
    QSignalSpy loaded(overlay.get(), &SearchOverlayController::loaded);
    overlay->load();
    // The second load must wait until the first build has taken number 1. Otherwise the two could
    // swap numbers and the newer load would be the one held back.
    ASSERT_TRUE(test::runUntil([&] { return started == 1; }));
    overlay->load();
    ASSERT_TRUE(test::runUntil([&] { return loaded.count() == 1; }));
    ASSERT_NE(overlay->model()->data()->trackById("second"), nullptr);
    release.set_value();
    // The counter rises before the builder returns, so 2 means that the late data exists, not that
    // it was delivered. The rounds of event processing below give a wrong delivery time to show
    // up.
    ASSERT_TRUE(test::runUntil([&] { return finished == 2; }));
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_NE(overlay->model()->data()->trackById("second"), nullptr);
    EXPECT_EQ(overlay->model()->data()->trackById("first"), nullptr);

    // An overlay that closes while its build runs: the build ends and nothing is touched.
    std::promise<void> later;
    std::shared_future<void> held = later.get_future().share();
    std::atomic<bool> done{false};
    // The latch is captured by value, so the builder owns its share of it. The build goes through
    // readAndBuild with nothing but its input, since the overlay is gone by the time it runs.
    overlay->setBuilder([held, &done](SearchOverlayController::LoadInput input) {
        held.wait();
        auto data = SearchOverlayController::readAndBuild(std::move(input));
        done = true;
        return data;
    });
    overlay->load();
    // Destroying the overlay must not wait for the running build: the build is released only on
    // the next line, so a waiting destructor would hang here.
    overlay.reset();
    later.set_value();
    ASSERT_TRUE(test::runUntil([&] { return done.load(); }));
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// A window that counts the key presses that reach it.
class KeyProbe final : public QWindow {
public:
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        ++presses;
        // The press is counted but left unaccepted, so the window itself never looks like the one
        // that consumed the key.
        event->ignore();
    }
};

// Sends a key as the platform would (the shortcut check, then the press); true when it was
// eaten before the window saw it, and then no shortcut may have it either.
bool press(KeyProbe& window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent shortcut(QEvent::ShortcutOverride, key, modifiers);
    // A new QEvent counts as accepted. Clearing that first means an accepted shortcut check
    // afterwards can only come from something that claimed the key.
    shortcut.ignore();
    QCoreApplication::sendEvent(&window, &shortcut);
    const int before = window.presses;
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(&window, &event);
    const bool eaten = window.presses == before;
    // Both steps must agree. A key claimed in the check but not eaten would be lost to shortcuts
    // for nothing, and one eaten without a claim could fire a shortcut as well.
    EXPECT_EQ(shortcut.isAccepted(), eaten) << key;
    return eaten;
}

TEST(SearchOverlay, TheKeyFilterYieldsToACardOverTheOverlay) {
    SystemLoopClock clock;
    Player player(std::make_unique<OfflineOutput>(), clock);
    WindowContext context{WindowLibrary{}};
    SearchOverlayController overlay;
    overlay.setPlayer(&player);
    overlay.setWindow(&context);
    SearchModel& model = *overlay.model();
    model.setData(
        dataWith({song("t1", "Tune one"), song("t2", "Tune two"), song("t3", "Tune three")}));
    model.setQuery("tune");
    // The overlay is never told about this window, so keys sent to it are caught only if the
    // controller filters events for the whole application.
    KeyProbe window;
    EXPECT_FALSE(press(window, Qt::Key_Down)); // not shown yet: keys pass on

    overlay.setActive(true);
    // Modifiers do not stop an arrow key: the selection goes from row 0 to row 1. Letters and
    // Ctrl+V pass through, so the search field can still be typed and pasted into.
    EXPECT_TRUE(press(window, Qt::Key_Down, Qt::ShiftModifier | Qt::AltModifier));
    EXPECT_EQ(model.selection(), 1);
    EXPECT_FALSE(press(window, Qt::Key_A));
    EXPECT_FALSE(press(window, Qt::Key_V, Qt::ControlModifier));

    // "Share…" from the selected row brings the card over the overlay: the keys are its.
    const auto entries = overlay.router().menuEntries(*model.selectedRow());
    ASSERT_EQ(entries.size(), 1u);
    // The first call fetches the entry's callback and the second runs it, which leaves a pending
    // share in the window context.
    entries[0].handler()();
    ASSERT_TRUE(context.shareLink()->hasPending());
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Escape), int(Qt::Key_Up),
                    int(Qt::Key_Down), int(Qt::Key_Left), int(Qt::Key_Right)}) {
        EXPECT_FALSE(press(window, key)) << key;
    }
    EXPECT_EQ(model.selection(), 1);
    EXPECT_TRUE(player.naturalQueue().empty()); // no hidden row played

    // Ending the pending share gives the keys back to the overlay, so the next steps test the menu
    // alone.
    context.shareLink()->clear();
    // A menu over the overlay has the keys while it is drawn; one nobody draws holds none.
    NeonContextMenuModel menu;
    overlay.setMenu(&menu);
    menu.present({NeonMenuEntry::action("Share\u2026", true, [] {})}, QPointF());
    menu.setDrawn(true);
    EXPECT_FALSE(press(window, Qt::Key_Up));
    EXPECT_EQ(model.selection(), 1);
    menu.setDrawn(false);
    EXPECT_TRUE(press(window, Qt::Key_Up));
    EXPECT_EQ(model.selection(), 0);
    // Return plays the selected row, here row 0 with t1, and queues that song alone. The signal
    // only asks for closing: the overlay goes on taking keys, as the Down further on shows, until
    // it is hidden or made inactive.
    QSignalSpy closed(&overlay, &SearchOverlayController::closeRequested);
    EXPECT_TRUE(press(window, Qt::Key_Return));
    ASSERT_EQ(player.naturalQueue().size(), 1u);
    EXPECT_EQ(player.naturalQueue().front().id, "t1");
    EXPECT_EQ(closed.count(), 1);

    // An overlay that is not shown (its page covered, its column gone) takes no key.
    QQuickItem view;
    // Up to here no view was set and keys were taken on the active flag alone. With a view set,
    // its visibility counts too, and showing it again restores the keys without another setActive.
    overlay.setView(&view);
    EXPECT_TRUE(press(window, Qt::Key_Down));
    EXPECT_EQ(model.selection(), 1);
    view.setVisible(false);
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Escape), int(Qt::Key_Up)}) {
        EXPECT_FALSE(press(window, key)) << key;
    }
    EXPECT_EQ(model.selection(), 1);
    EXPECT_EQ(closed.count(), 1);
    view.setVisible(true);
    EXPECT_TRUE(press(window, Qt::Key_Up));
    EXPECT_EQ(model.selection(), 0);

    overlay.setActive(false);
    EXPECT_FALSE(press(window, Qt::Key_Down));
    EXPECT_EQ(model.selection(), 0);
}

// Sets up a scanned library of two songs and one playlist, all with Harbour in their names. The
// tests' overlays hold a plain pointer to the library model; being locals, they are destroyed
// before it.
class SearchOverlayOnALibrary : public test::LibraryModelTest {
protected:
    void SetUp() override {
        test::song(music, "a", "Harbour Lights", "Ann", "Coast", "2001");
        test::song(music, "b", "Harbour Rain", "Ann", "Coast", "2001");
        test::scanInto(music);
        {
            // The block closes the writer before the library model is made, so the reload below
            // sees the finished playlist.
            DesktopLibraryWriter writer;
            const std::string list = writer.createPlaylist("Harbour Mix");
            const auto songs = DesktopLibraryReader(DesktopLibraryReader::unowned,
                                                    LibraryPaths::databaseFile().string())
                                   .songs();
            std::vector<std::string> ids;
            for (const Track& track : songs) {
                ids.push_back(track.id);
            }
            // The songs go in last first, so the playlist's order differs from the reader's and a
            // build that ignored it would be noticed.
            writer.addSongsToPlaylist({ids.back(), ids.front()}, list);
            playlistOrder = {ids.back(), ids.front()};
        }
        library = makeModel();
        test::await(library->reload());
        ASSERT_EQ(library->tracks().size(), 2u);
        ASSERT_FALSE(library->playlists().empty());
    }

    // Leaves the query set on the model; the rows are counted at once, without running events.
    [[nodiscard]] size_t rowsFor(SearchOverlayController& overlay, const char* query) {
        overlay.model()->setQuery(query);
        return overlay.model()->rows().size();
    }

    std::unique_ptr<LibraryModel> library;
    std::vector<std::string> playlistOrder;
};

TEST_F(SearchOverlayOnALibrary, LoadsThePlaylistsSongsAndRebuildsOnlyOnACountChange) {
    SearchOverlayController overlay;
    overlay.setLibrary(library.get());
    QSignalSpy loaded(&overlay, &SearchOverlayController::loaded);
    overlay.load();
    ASSERT_TRUE(test::runUntil([&] { return loaded.count() == 1; }));
    // The two songs and the playlist; the album and the artist have other names.
    EXPECT_EQ(rowsFor(overlay, "harbour"), 3u);
    // The playlist is looked up by name because the id made in SetUp is not kept.
    std::string playlistId;
    for (const Playlist& playlist : library->playlists()) {
        if (playlist.name == "Harbour Mix") {
            playlistId = playlist.id;
        }
    }
    const auto* songs = overlay.model()->data()->tracksByPlaylist(playlistId);
    ASSERT_NE(songs, nullptr);
    ASSERT_EQ(songs->size(), 2u);
    EXPECT_EQ(songs->at(0).id, playlistOrder[0]); // in the playlist's order
    EXPECT_EQ(songs->at(1).id, playlistOrder[1]);

    // A rename keeps the song count: no rebuild while the overlay is open.
    test::song(music, "a", "Harbour Dusk", "Ann", "Coast", "2001");
    test::scanInto(music);
    test::await(library->reload());
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_EQ(loaded.count(), 1);
    // The open overlay still searches the old data, where this song is called Harbour Lights.
    EXPECT_EQ(rowsFor(overlay, "dusk"), 0u);

    // A new song changes the count: the data is built again and the query finds it.
    test::song(music, "c", "Harbour Fog", "Ann", "Coast", "2001");
    test::scanInto(music);
    test::await(library->reload());
    ASSERT_TRUE(test::runUntil([&] { return loaded.count() == 2; }));
    EXPECT_EQ(rowsFor(overlay, "fog"), 1u);
    // The rebuild reads the whole library again, so the earlier rename shows up along with the new
    // song.
    EXPECT_EQ(rowsFor(overlay, "dusk"), 1u);
}

// The last input field is the reader of playlist songs. Without it the build still succeeds: the
// songs are searchable, but no playlist gets a group.
TEST_F(SearchOverlayOnALibrary, WithoutAReaderThePlaylistPagesStayEmpty) {
    SearchOverlayController::LoadInput input{library->albums(), library->artists(),
                                             library->tracks(), library->playlists(), nullptr};
    const auto data = SearchOverlayController::readAndBuild(std::move(input));
    EXPECT_EQ(data->playlistGroupCount(), 0u);
    EXPECT_EQ(data->tracks().size(), 2u);
}

} // namespace
} // namespace vorrata
