/*
 * Drives `SongListModel` the way a view and its window would: tracks go in, the search index gets
 * ready, and the tests read rows, signals and requests back out. `library` supplies five songs
 * whose title order differs from their input order, `shown` reads the visible ids through the
 * model's own roles, and `waitForIndex` comes between setting tracks and relying on a settled
 * order or a search. The menu tests go further, through `choose`, into a `WindowContext` that
 * records what was asked of it, and the last one into a `Player`.
 */
#include "ui/browse/SongListModel.h"

#include "audio/OfflineOutput.h"
#include "library/RandomSource.h"
#include "playback/LoopClock.h"
#include "playback/Player.h"
#include "ui/kit/NeonContextMenuModel.h"
#include "ui/shell/WindowContext.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vorrata {
namespace {

using Ids = std::vector<std::string>;

// Album and artist get names but no ids here, so a test that follows "Go to Album" or "Go to
// Artist" has to set the ids itself.
Track song(std::string id, std::string title, std::string artist, std::string album) {
    Track track{};
    track.id = std::move(id);
    track.title = std::move(title);
    track.artistName = std::move(artist);
    track.albumName = std::move(album);
    track.durationMs = 200000;
    return track;
}

// "Blue" is in two titles (s2, s5), one artist (s1) and one album (s3), and nowhere in s4, so a
// search for it yields four of the five songs and shows how the fields rank. s4 carries the ñ and
// ß for the accent searches.
std::vector<Track> library() {
    return {song("s1", "Night Drive", "Blue Hour", "Coast"),
            song("s2", "Blue Monday", "Order", "Power"),
            song("s3", "Harbour", "Nils", "Blue Skies"),
            song("s4", "Afterglow", "Mañana Club", "Straße"),
            song("s5", "bluebird", "Wren", "Feathers")};
}

Ids shown(SongListModel& model) {
    Ids ids;
    for (int row = 0; row < model.rowCount(); ++row) {
        ids.push_back(model.data(model.index(row), SongListModel::IdRole).toString().toStdString());
    }
    return ids;
}

// `qWaitFor` runs the event loop while it polls, so work that reports back through events can
// finish; it gives up after ten seconds. `ASSERT_TRUE` needs a function returning void, hence no
// result.
void waitForIndex(SongListModel& model) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.controller().indexReady(); }, 10000));
}

// A removal, a refresh and a sort reach the views a run of rows at a time, never as a new
// list, so a view keeps its scroll and the rows in sight.
TEST(SongListModelTest, NewTracksReachTheViewsAsRowsRemovedInsertedOrMovedNeverAsANewList) {
    SongListModel model;
    model.setTracks(library());
    waitForIndex(model);
    const Ids titled{"s4", "s2", "s5", "s3", "s1"}; // Afterglow, Blue Monday, bluebird, ...
    ASSERT_EQ(shown(model), titled);
    // The spies are attached after the first list has settled, so the signals of the initial fill
    // do not enter the counts below.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy laidOut(&model, &QAbstractItemModel::layoutChanged);

    std::vector<Track> fewer = library();
    fewer.erase(fewer.begin() + 4); // bluebird
    model.setTracks(fewer);
    // Read before any wait: the removed row is gone as soon as `setTracks` returns, and the same
    // order must still hold once the new index is ready.
    EXPECT_EQ(shown(model), (Ids{"s4", "s2", "s3", "s1"}));
    ASSERT_EQ(removed.count(), 1);
    // The second argument of `rowsRemoved` is the first row removed. "bluebird" is at 4 in the
    // input but was shown at row 2, between Blue Monday and Harbour, so the signal has to speak in
    // shown rows.
    EXPECT_EQ(removed[0][1].toInt(), 2);
    waitForIndex(model);
    EXPECT_EQ(shown(model), (Ids{"s4", "s2", "s3", "s1"}));

    std::vector<Track> more = fewer;
    // Appended last in the input, yet "Blue Velvet" sorts after "Blue Monday" and before
    // "Harbour", so its row has to appear at 2, not at the end.
    more.push_back(song("s6", "Blue Velvet", "Bobby", "Ballads"));
    model.setTracks(more);
    waitForIndex(model);
    EXPECT_EQ(shown(model), (Ids{"s4", "s2", "s6", "s3", "s1"}));
    EXPECT_GE(inserted.count(), 1);

    // By artist the order is Blue Hour, Bobby, Mañana Club, Nils, Order. The songs stay the same
    // and just move, which is announced as a layout change.
    model.tapSortHeader(static_cast<int>(SongSort::Artist));
    EXPECT_EQ(shown(model), (Ids{"s1", "s6", "s4", "s3", "s2"}));
    EXPECT_GE(laidOut.count(), 1);
    EXPECT_EQ(resets.count(), 0) << "a view would start over at its top";
    // Each row reads its song after all of it.
    EXPECT_EQ(model.data(model.index(1), SongListModel::TitleRole).toString(),
              QStringLiteral("Blue Velvet"));
}

// The list as the songs screen makes it: its own search over the library's fields.
TEST(SongListModelTest, TheSearchFindsSongsByTitleArtistAndAlbumRankedByField) {
    SongListModel model;
    model.setTracks(library());
    waitForIndex(model);

    struct Case {
        const char* search;
        Ids expected;
    };
    // Case and accents are folded on both sides: "strasse" finds "Straße" and "manana" finds
    // "Mañana Club". Spaces and tabs around the word are dropped before matching.
    const std::vector<Case> cases{
        // Title hits first (ties by title), then artist, then album.
        {"blue", {"s2", "s5", "s1", "s3"}},
        {"  \tBLUE\t ", {"s2", "s5", "s1", "s3"}},
        {"strasse", {"s4"}},
        {"manana", {"s4"}},
        {"no such song", {}},
        // Only spaces and tabs: no search, every song in title order.
        {" \t ", {"s4", "s2", "s5", "s3", "s1"}},
    };
    // All cases share one model, so each search must fully replace the one before; the blank
    // search, for example, follows one that left no rows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        model.setSearch(QString::fromUtf8(c.search));
        EXPECT_EQ(shown(model), c.expected);
    }
}

// The list owns its search field's state: Find opens it, its Escape empties and closes it, and
// Find opens it again.
TEST(SongListModelTest, FindOpensTheSearchAndClosingEmptiesIt) {
    SongListModel model;
    model.setTracks(library());
    waitForIndex(model);
    QSignalSpy opened(&model, &SongListModel::searchExpandedChanged);
    EXPECT_FALSE(model.searchExpanded());
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        model.find();
        EXPECT_TRUE(model.searchExpanded());
        model.setSearch(QStringLiteral("blue"));
        EXPECT_EQ(shown(model).size(), 4U);
        model.closeSearch();
        EXPECT_FALSE(model.searchExpanded());
        EXPECT_EQ(model.search(), QString());
        EXPECT_EQ(shown(model).size(), 5U) << "every song again";
        // The spy counts across both rounds: opening and closing each signal once, which makes 2
        // and then 4. Typing a search in between must not add to it.
        EXPECT_EQ(opened.count(), 2 * round);
    }
}

// Stands in for the window's library, with a track lookup over a plain map. The lookup captures
// `this`, so a copied or moved `Window` would still read the map of the first one; keep it where
// it was made. `tracks` is declared first and therefore outlives the context that reads it.
struct Window {
    std::map<std::string, Track> tracks;
    WindowContext context{WindowLibrary{{},
                                        {},
                                        {},
                                        [] { return std::optional<std::string>(); },
                                        {},
                                        {},
                                        [this](const std::string& id) {
                                            // An id not in the map gives an empty optional, and a
                                            // known one a copy of its track.
                                            const auto found = tracks.find(id);
                                            return found == tracks.end()
                                                       ? std::nullopt
                                                       : std::optional<Track>(found->second);
                                        }}};
};

// Chooses the entry titled `title` of row `row`'s menu as the window's neon menu shows it.
bool choose(SongListModel& model, QQuickItem& source, int row, const QString& title) {
    // The menu is looked up through the item's window, so `source` must already be inside a
    // `QQuickWindow`. Opening comes first, because the entries are then read from that shared
    // menu.
    model.openMenu(row, &source, QPointF(4, 4));
    NeonContextMenuModel* menu = NeonContextMenuModel::of(source.window());
    if (menu == nullptr) {
        return false;
    }
    for (const NeonMenuEntry& entry : menu->entries()) {
        // Just top-level actions with an exactly equal title and a handler count; separators and
        // submenus are passed over. The function returns right after the handler ran and does not
        // touch the entries again.
        if (entry.kind() == MenuEntryKind::Action && entry.title() == title && entry.handler()) {
            entry.handler()();
            return true;
        }
    }
    return false;
}

TEST(SongListModelTest, TheRowMenuAsksTheWindowForRemovalShareInfoAndTheBulkEdit) {
    Window window;
    for (const Track& track : library()) {
        window.tracks.emplace(track.id, track);
    }
    SongListModel model;
    // The model is handed the address of the context, and `window` is declared before the model so
    // that it is still there when the model is destroyed.
    model.setProperty("navigator", QVariant::fromValue<QObject*>(&window.context));
    model.setTracks(library());
    waitForIndex(model);
    QQuickWindow quickWindow;
    // Its parent is the window's content item, which would delete it along with the window.
    // Declared after `quickWindow`, the item is destroyed first and leaves its parent in time.
    QQuickItem source(quickWindow.contentItem());

    // Row 0 is "Afterglow" (title order).
    ASSERT_TRUE(choose(model, source, 0, QStringLiteral("Remove from Library")));
    ASSERT_TRUE(window.context.removal()->hasPending());
    EXPECT_EQ(window.context.removal()->pendingKind(), "song");
    EXPECT_EQ(window.context.removal()->pendingId(), "s4");
    EXPECT_EQ(window.context.removal()->pendingName(), "Afterglow");

    ASSERT_TRUE(choose(model, source, 1, QString::fromUtf8("Share\u2026")));
    ASSERT_TRUE(window.context.shareLink()->pending().has_value());
    EXPECT_EQ(window.context.shareLink()->pendingId(), "track:s2");

    QSignalSpy info(&window.context, &WindowContext::trackInfoRequested);
    ASSERT_TRUE(choose(model, source, 2, QStringLiteral("Get Info")));
    ASSERT_EQ(info.count(), 1);
    EXPECT_EQ(info.at(0).at(0).toString(), "s5");

    // The bulk edit takes the selection in input order, not as shown.
    QSignalSpy edit(&window.context, &WindowContext::tracksEditRequested);
    // Command clicks add rows 0 and 1, which are s4 and s2 as shown. The entry's title carries the
    // count, so "Edit 2 Tracks" is found only if both clicks took; the ids then arrive as s2, s4.
    model.click(static_cast<int>(RowClick::Kind::Command), 0);
    model.click(static_cast<int>(RowClick::Kind::Command), 1);
    ASSERT_TRUE(choose(model, source, 1, QStringLiteral("Edit 2 Tracks")));
    ASSERT_EQ(edit.count(), 1);
    EXPECT_EQ(edit.at(0).at(0).toStringList(), (QStringList{"s2", "s4"}));
}

// "Go to Album" and "Go to Artist" of a row's menu open the song's pages in the window.
TEST(SongListModelTest, TheRowMenuOpensTheSongsAlbumAndArtistInTheWindow) {
    struct {
        // The lookups are filled by name inside a lambda that is called on the spot, since the
        // context needs them when it is constructed. The rest stay at their defaults.
        WindowContext context{[] {
            WindowLibrary lookups;
            lookups.albumTitle = [](const std::string&) {
                return std::optional<std::string>("Straße");
            };
            lookups.artistName = [](const std::string&) {
                return std::optional<std::string>("Mañana Club");
            };
            return lookups;
        }()};
    } window;
    std::vector<Track> tracks = library();
    // Index 3 of the input is s4, the song that title order puts at row 0, where both menu choices
    // below are made.
    tracks[3].albumId = "al-strasse";
    tracks[3].artistId = "ar-manana";
    SongListModel model;
    model.setProperty("navigator", QVariant::fromValue(&window.context));
    EXPECT_EQ(model.property("navigator").value<WindowContext*>(), &window.context);
    model.setTracks(tracks);
    waitForIndex(model);
    QQuickWindow quickWindow;
    QQuickItem source(quickWindow.contentItem());

    // Row 0 is "Afterglow" (title order).
    ASSERT_TRUE(choose(model, source, 0, QStringLiteral("Go to Album")));
    ASSERT_EQ(window.context.path().size(), 1u);
    EXPECT_EQ(window.context.path().back().kind, BrowsePage::Kind::Album);
    EXPECT_EQ(window.context.path().back().id, "al-strasse");
    ASSERT_TRUE(choose(model, source, 0, QStringLiteral("Go to Artist")));
    // The artist page is put on top of the album page instead of replacing it, so the path grows
    // to two and `back()` is the newest.
    ASSERT_EQ(window.context.path().size(), 2u);
    EXPECT_EQ(window.context.path().back().kind, BrowsePage::Kind::Artist);
    EXPECT_EQ(window.context.path().back().id, "ar-manana");
}

TEST(SongListModelTest, ShuffleAllSetsTheSwitchAndPlaysEverySongShown) {
    SystemLoopClock clock;
    // The model gets a bare pointer to this player, which is declared first and so outlives it.
    Player player{std::make_unique<OfflineOutput>(), clock};
    SongListModel model;
    model.setPlayer(&player);
    model.setTracks(library());
    waitForIndex(model);

    // The search narrows the list to four songs before the shuffle, so a queue of 4 rather than 5
    // proves that the shown rows are played and not the whole library.
    model.setSearch(QStringLiteral("blue"));
    model.shuffleAll();
    EXPECT_TRUE(player.shuffleEnabled());
    EXPECT_EQ(player.queue().size(), 4u);
    EXPECT_EQ(player.activeContext(), PlaybackContext::songs());

    // A play from a row leaves the switch as it is.
    model.click(static_cast<int>(RowClick::Kind::Double), 0);
    EXPECT_TRUE(player.shuffleEnabled());
    EXPECT_EQ(player.queue().size(), 4u);
}

} // namespace
} // namespace vorrata
