// The window's context menus driven by a real pointer and real keys: the program's own window
// in an X server, right clicks and key presses from xdotool, the menu read back from the
// server's screen, what a chosen entry wrote read back from the library file. Runs
// through tests/ui/search/real-keys, which gives it an X server and a session bus of its own;
// elsewhere it skips.
#include "app/Application.h"
#include "database/DesktopLibraryWriter.h"
#include "lib/sqlite/Transaction.h"
#include "playback/Player.h"
#include "support/OfflineServices.h"
#include "support/RealApplication.h"
#include "support/RealInput.h"
#include "support/ScannedAlbum.h"
#include "support/Services.h"
#include "support/SmallDisk.h"
#include "support/TestEnvironment.h"
#include "ui/shell/RemovalModel.h"
#include "ui/kit/NeonContextMenuModel.h"
#include "ui/kit/NeonMenuEntry.h"
#include "ui/sharing/ShareLinkModel.h"
#include "ui/library/LibraryModel.h"
#include "ui/shell/MiniMode.h"
#include "ui/shell/WindowContext.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

Q_IMPORT_QML_PLUGIN(VorrataPlugin)

namespace vorrata {
namespace {

using test::kRealWaitMs;
using test::settledGrab;

// The panel sits on a near-black surface over the black window: a small tolerance sees it.
constexpr int kTolerance = 8;

// Every online service on a loopback port where nothing listens: nothing leaves the machine.
Application::Options offlineOptions() {
    Application::Options options;
    options.services = test::offlineServices();
    options.memoryKeyStore = true;
    return options;
}

// Where `where` says, once the screen has settled and it says the same twice (a list lays its
// rows out a turn after they exist).
QPoint settledPoint(const std::function<QPoint()>& where) {
    QPoint last = where();
    QPoint now;
    (void)QTest::qWaitFor(
        [&] {
            (void)settledGrab(QRect(0, 0, 1360, 800));
            now = where();
            const bool same = now == last;
            last = now;
            return same;
        },
        kRealWaitMs);
    return now;
}

class RealMenus : public test::RealWindowTest {
protected:
    void SetUp() override {
        RealWindowTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        keepScreenAs = QStringLiteral("real-menus");
        VORRATA_REQUIRE_SERVICE("pulse");
        test::scanAlbum(test::temporaryHome() / "Music", songTitles(), 5);
        mPlaylistId = DesktopLibraryWriter().createPlaylist("Evening");
        addPlaylists();
        ASSERT_TRUE(startWindow(offlineOptions()));
        mMenu = NeonContextMenuModel::of(&window());
        ASSERT_NE(mMenu, nullptr);
    }

    // The songs of the library, and the playlists beside "Evening", a journey starts with.
    [[nodiscard]] virtual std::vector<std::string> songTitles() const {
        return {"Harbour Lights", "Harbour Rain"};
    }
    virtual void addPlaylists() {}

    WindowContext& context() { return *mApplication->windowContext(); }

    QQuickItem* host() {
        return test::namedItem(window().contentItem(), QStringLiteral("contextMenuHost"));
    }
    // The top panel while the host draws one.
    QQuickItem* panel() {
        QQuickItem* found = host();
        return found != nullptr ? found->property("panel").value<QQuickItem*>() : nullptr;
    }
    [[nodiscard]] bool menuShown() {
        return mMenu->isPresented() && mMenu->isDrawn() && panel() != nullptr &&
               panel()->isVisible();
    }

    // Right-clicks at `at` and waits for the menu's panel there, on the screen: its corner at
    // the pointer, the area just below and right of the pointer redrawn, the area up and left
    // of it left as it was.
    void rightClickOpensMenuAt(QPoint at) {
        test::pointerTo(at);
        const QRect below(at.x() + 4, at.y() + 4, 180, 40);
        // Clear of the clicked row, whose hover light may still change.
        const QRect above(at.x() - 184, at.y() - 70, 180, 40);
        const QImage belowBefore = settledGrab(below);
        const QImage aboveBefore = settledGrab(above);
        test::clickScreen(at, 3);
        ASSERT_TRUE(QTest::qWaitFor([&] { return menuShown(); }, kRealWaitMs))
            << "presented " << mMenu->isPresented() << " drawn " << mMenu->isDrawn() << " panel "
            << (panel() != nullptr) << " host " << (host() != nullptr) << " at " << at.x() << ","
            << at.y();
        const QPoint corner = test::screenPoint(*panel(), QPointF(0, 0));
        EXPECT_LE((corner - at).manhattanLength(), 2)
            << "panel at " << corner.x() << "," << corner.y() << ", pointer at " << at.x() << ","
            << at.y();
        const int area = below.width() * below.height();
        int changed = 0;
        (void)QTest::qWaitFor(
            [&] {
                changed = test::changedPixels(belowBefore, test::grabScreen(below), kTolerance);
                return changed > area / 2;
            },
            kRealWaitMs);
        EXPECT_GT(changed, area / 2) << "the screen shows no menu below the pointer";
        EXPECT_LT(test::changedPixels(aboveBefore, test::grabScreen(above), kTolerance), area / 20)
            << "the screen changed away from the pointer";
    }

    // The row of the shown menu (or of its open submenu) titled `title`.
    static QQuickItem* rowTitled(QQuickItem* menuPanel, const QString& title) {
        if (menuPanel == nullptr) {
            return nullptr;
        }
        const QVariantList items = menuPanel->property("items").toList();
        for (int i = 0; i < items.size(); ++i) {
            if (items[i].toMap().value(QStringLiteral("title")).toString() == title) {
                return test::namedItem(menuPanel, QStringLiteral("row%1").arg(i));
            }
        }
        return nullptr;
    }
    QQuickItem* submenuPanel() {
        QQuickItem* loader = test::namedItem(panel(), QStringLiteral("submenu"));
        return loader != nullptr ? loader->property("item").value<QQuickItem*>() : nullptr;
    }

    // The first album cover of the albums screen (drawn through its glow, so not itself
    // visible).
    QQuickItem* albumArtwork() {
        return test::namedItem(
            test::namedItem(window().contentItem(), QStringLiteral("AlbumsScreen"), true),
            QStringLiteral("albumArtwork"));
    }

    NeonContextMenuModel* mMenu = nullptr;
    std::string mPlaylistId;
};

TEST_F(RealMenus, SongRowMenuOpensAtThePointerAndAddsTheSongToAPlaylist) {
    context().select(Destination::Kind::Songs);
    QQuickItem* row = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QQuickItem* list =
                test::namedItem(window().contentItem(), QStringLiteral("songRows"), true);
            if (list == nullptr) {
                return false;
            }
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row),
                                      Q_ARG(int, 0));
            return row != nullptr && row->width() > 0;
        },
        kRealWaitMs));
    const QString songId = row->property("songId").toString();
    ASSERT_FALSE(songId.isEmpty());
    QQuickItem* body = test::namedItem(row, QStringLiteral("rowBody"));
    ASSERT_NE(body, nullptr);

    rightClickOpensMenuAt(
        settledPoint([&] { return test::screenPoint(*body, QPointF(body->width() / 3, 24)); }));
    QQuickItem* addTo = rowTitled(panel(), QStringLiteral("Add to Playlist"));
    ASSERT_NE(addTo, nullptr) << "no \"Add to Playlist\" in the song's menu";
    test::pointerTo(test::screenPoint(*addTo));
    ASSERT_TRUE(QTest::qWaitFor([&] { return submenuPanel() != nullptr; }, kRealWaitMs));
    QQuickItem* evening = rowTitled(submenuPanel(), QStringLiteral("Evening"));
    ASSERT_NE(evening, nullptr) << "no \"Evening\" under \"Add to Playlist\"";
    // Along the row into the submenu, so the pointer never crosses another row of the panel.
    test::pointerTo(test::screenPoint(*evening, QPointF(12, evening->height() / 2)));
    test::clickAt(*evening);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mMenu->isPresented(); }, kRealWaitMs));

    const QString query =
        QStringLiteral("select songId from playlist_songs where playlistId = '%1'")
            .arg(QString::fromStdString(mPlaylistId));
    EXPECT_EQ(test::libraryAnswer(query, songId), songId);
}

TEST_F(RealMenus, AlbumMenuOpensTheRemoveSheetAndEscapeStillClosesACard) {
    context().select(Destination::Kind::Albums);
    ASSERT_TRUE(QTest::qWaitFor([&] { return albumArtwork() != nullptr; }, kRealWaitMs));
    const QString albumId = QString::fromStdString(mApplication->library()->albums().front().id);
    RemovalModel& removal = *context().removal();
    ShareLinkModel& share = *context().shareLink();
    const QPoint onCover = settledPoint([&] { return test::screenPoint(*albumArtwork()); });

    // "Remove from Library" asks first; Escape answers the sheet and removes nothing.
    rightClickOpensMenuAt(onCover);
    QQuickItem* remove = rowTitled(panel(), QStringLiteral("Remove from Library"));
    ASSERT_NE(remove, nullptr) << "no \"Remove from Library\" in the album's menu";
    test::clickAt(*remove);
    ASSERT_TRUE(QTest::qWaitFor([&] { return removal.hasPending(); }, kRealWaitMs));
    EXPECT_FALSE(mMenu->isPresented());
    QObject* sheet = window().findChild<QObject*>(QStringLiteral("RemoveFromLibraryDialog"));
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->property("opened").toBool(); }, kRealWaitMs));
    EXPECT_EQ(removal.pendingId(), albumId);
    test::pressKey(QStringLiteral("Escape"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !removal.hasPending(); }, kRealWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet->property("opened").toBool(); }, kRealWaitMs));
    EXPECT_EQ(
        test::libraryAnswer(QStringLiteral("select count(*) from songs"), QStringLiteral("2")),
        QStringLiteral("2"));

    // Escape closes an open menu and nothing else; a click beside it closes it too.
    rightClickOpensMenuAt(onCover);
    test::pressKey(QStringLiteral("Escape"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mMenu->isPresented(); }, kRealWaitMs));
    rightClickOpensMenuAt(onCover);
    test::clickScreen(onCover + QPoint(400, 300));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mMenu->isPresented(); }, kRealWaitMs));
    EXPECT_FALSE(share.hasPending());

    // After those menus, the card a menu entry opens still closes on Escape.
    rightClickOpensMenuAt(onCover);
    QQuickItem* shareRow = rowTitled(panel(), QStringLiteral("Share\u2026"));
    ASSERT_NE(shareRow, nullptr) << "no \"Share…\" in the album's menu";
    test::clickAt(*shareRow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return context().isCardShown(); }, kRealWaitMs));
    EXPECT_FALSE(mMenu->isPresented());
    test::pressKey(QStringLiteral("Escape"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !context().isCardShown(); }, kRealWaitMs));
    EXPECT_FALSE(share.hasPending());
}

// The now-playing panel's lines and its "…" menu under the real pointer: each line opens its
// page, the menu lists the links after a separator, and "Share…" opens the playing song's card.
TEST_F(RealMenus, NowPlayingLinesAndMenuOpenTheirPagesAndTheShareCard) {
    const std::vector<Track> tracks = mApplication->library()->tracks();
    ASSERT_FALSE(tracks.empty());
    mApplication->player().play(tracks, 0, false, std::nullopt);
    const Track playing = tracks.front();
    QQuickItem* root = window().contentItem();
    QQuickItem* artistLine = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            artistLine = test::namedItem(root, QStringLiteral("artistLine"), true);
            return artistLine != nullptr && artistLine->width() > 0;
        },
        kRealWaitMs));
    QQuickItem* albumLine = test::namedItem(root, QStringLiteral("albumLine"), true);
    QQuickItem* more = test::namedItem(root, QStringLiteral("moreButton"), true);
    ASSERT_NE(albumLine, nullptr);
    ASSERT_NE(more, nullptr);
    const auto topPage = [&]() -> std::optional<BrowsePage> {
        const auto& path = context().path();
        return path.empty() ? std::nullopt : std::optional<BrowsePage>(path.back());
    };
    const auto opened = [&](BrowsePage::Kind kind, const std::string& id) {
        return QTest::qWaitFor(
            [&] {
                const auto page = topPage();
                return page && page->kind == kind && page->id == id;
            },
            kRealWaitMs);
    };

    // Each line's whole rectangle takes the click, once the panel has laid the song out.
    test::clickWhenStill(*artistLine);
    EXPECT_TRUE(opened(BrowsePage::Kind::Artist, playing.artistId)) << "the artist line";
    test::clickWhenStill(*albumLine);
    EXPECT_TRUE(opened(BrowsePage::Kind::Album, playing.albumId)) << "the album line";

    context().select(Destination::Kind::Songs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return context().path().empty(); }, kRealWaitMs));
    test::clickWhenStill(*more);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menuShown(); }, kRealWaitMs));
    EXPECT_EQ(menuTitles(mMenu->entries()),
              (QStringList{QStringLiteral("Share\u2026"), QStringLiteral("Add to Playlist"),
                           QStringLiteral("-"), QStringLiteral("Go to Album"),
                           QStringLiteral("Go to Artist")}));
    QQuickItem* goToAlbum = rowTitled(panel(), QStringLiteral("Go to Album"));
    ASSERT_NE(goToAlbum, nullptr);
    test::clickAt(*goToAlbum);
    EXPECT_TRUE(opened(BrowsePage::Kind::Album, playing.albumId)) << "\"Go to Album\"";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mMenu->isPresented(); }, kRealWaitMs));

    test::clickWhenStill(*more);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menuShown(); }, kRealWaitMs));
    QQuickItem* goToArtist = rowTitled(panel(), QStringLiteral("Go to Artist"));
    ASSERT_NE(goToArtist, nullptr);
    test::clickAt(*goToArtist);
    EXPECT_TRUE(opened(BrowsePage::Kind::Artist, playing.artistId)) << "\"Go to Artist\"";

    ShareLinkModel& share = *context().shareLink();
    test::clickWhenStill(*more);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menuShown(); }, kRealWaitMs));
    QQuickItem* shareRow = rowTitled(panel(), QStringLiteral("Share\u2026"));
    ASSERT_NE(shareRow, nullptr);
    test::clickAt(*shareRow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return share.hasPending(); }, kRealWaitMs));
    EXPECT_EQ(share.pendingId(), QString::fromStdString("track:" + playing.id));
    QQuickItem* overlay = test::namedItem(root, QStringLiteral("shareOverlay"));
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return overlay->opacity() == 1.0; }, kRealWaitMs))
        << "the share card does not show";
    test::pressKey(QStringLiteral("Escape"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !share.hasPending(); }, kRealWaitMs));
}

// Mini mode keeps the menu bar: a person who made the window small finds "Full Player" under
// View with the pointer, and it brings the full window back.
TEST_F(RealMenus, MiniPlayerLeadsBackToTheFullWindowThroughTheViewMenu) {
    MiniMode& mini = mApplication->miniMode();
    test::pressKey(QStringLiteral("ctrl+alt+m"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return mini.phase() == MiniMode::Phase::Mini; }, kRealWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window().width() == 320; }, kRealWaitMs))
        << "the mini window is " << window().width() << " wide";
    QQuickItem* view = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (view = test::menuBarItem(window(), QStringLiteral("View"))) != nullptr; },
        kRealWaitMs))
        << "no View menu in the mini window";
    // The whole bar lies inside the mini window, over the panel.
    QQuickItem* library = test::menuBarItem(window(), QStringLiteral("Library"));
    ASSERT_NE(library, nullptr);
    EXPECT_LE(library->mapToScene(QPointF(library->width(), 0)).x(), window().width());
    // The window is the bar's height taller than the panel needs, so the bar takes none of it.
    EXPECT_GT(mini.menuBarHeight(), 0);
    EXPECT_GE(window().height(), std::floor(mini.height() + mini.menuBarHeight()))
        << "the bar takes the panel's room";

    test::clickWhenStill(*view);
    QQuickItem* fullPlayer = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            fullPlayer = test::shownItem(window(), QStringLiteral("miniPlayerItem"));
            return fullPlayer != nullptr && fullPlayer->width() > 0;
        },
        kRealWaitMs))
        << "the View menu did not open";
    EXPECT_EQ(fullPlayer->property("text").toString(), QStringLiteral("Full Player"));
    test::clickWhenStill(*fullPlayer);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return mini.phase() == MiniMode::Phase::Full; }, kRealWaitMs));
    EXPECT_FALSE(mini.isOn());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window().width() >= 1100; }, kRealWaitMs))
        << "the window is " << window().width() << " wide";
}

// A card asked for in the mini window (the panel's "Share…") brings the full window back to
// show it: the panel does not sit disabled under a card the mini window has no room for.
TEST_F(RealMenus, MiniPlayerShareBringsBackTheFullWindowWithTheCard) {
    MiniMode& mini = mApplication->miniMode();
    const std::vector<Track> tracks = mApplication->library()->tracks();
    ASSERT_FALSE(tracks.empty());
    mApplication->player().play(tracks, 0, false, std::nullopt);
    // The panel has measured the playing song's rows: the mini window is made that tall.
    const double nothingPlaying = mini.height();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return test::namedItem(window().contentItem(), QStringLiteral("artistLine"), true) &&
                   mini.height() > nothingPlaying;
        },
        kRealWaitMs));
    test::pressKey(QStringLiteral("ctrl+alt+m"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return mini.phase() == MiniMode::Phase::Mini; }, kRealWaitMs));
    QQuickItem* more = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            more = test::namedItem(window().contentItem(), QStringLiteral("moreButton"), true);
            return more != nullptr && more->width() > 0;
        },
        kRealWaitMs));
    test::clickWhenStill(*more);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menuShown(); }, kRealWaitMs));
    QQuickItem* shareRow = rowTitled(panel(), QStringLiteral("Share\u2026"));
    ASSERT_NE(shareRow, nullptr);
    test::clickAt(*shareRow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return context().isCardShown(); }, kRealWaitMs));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return mini.phase() == MiniMode::Phase::Full; }, kRealWaitMs));
    QQuickItem* overlay = test::namedItem(window().contentItem(), QStringLiteral("shareOverlay"));
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return overlay->isVisible() && overlay->opacity() == 1.0 && overlay->width() > 0; },
        kRealWaitMs))
        << "the share card does not show";
    test::pressKey(QStringLiteral("Escape"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !context().isCardShown(); }, kRealWaitMs));
}

// A library whose "Add to Playlist" submenu is tall (twelve playlists) and whose song list
// reaches the window's bottom edge.
class RealSubmenus : public RealMenus {
protected:
    [[nodiscard]] std::vector<std::string> songTitles() const override {
        std::vector<std::string> titles;
        for (int i = 1; i <= 16; ++i) {
            titles.push_back("Harbour " + std::to_string(i));
        }
        return titles;
    }
    void addPlaylists() override {
        DesktopLibraryWriter writer;
        for (int i = 1; i <= 11; ++i) {
            const std::string name = "Mix " + std::to_string(i);
            mPlaylists.push_back({name, writer.createPlaylist(name)});
        }
    }

    // The song list's row `index` once laid out, or null.
    QQuickItem* songRow(int index) {
        QQuickItem* list =
            test::namedItem(window().contentItem(), QStringLiteral("songRows"), true);
        QQuickItem* row = nullptr;
        if (list != nullptr) {
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row),
                                      Q_ARG(int, index));
        }
        return row != nullptr && row->width() > 0 ? row : nullptr;
    }

    // With a menu open: points at its "Add to Playlist" row, checks the submenu it opens lies
    // wholly inside the window, and picks `playlist` in it, the pointer first along the row into
    // the submenu and then down inside it. Keeps a picture of the screen under `picture` when
    // VORRATA_REAL_MENU_PICTURES names a folder.
    void addThroughSubmenu(const std::string& playlist, const QString& picture) {
        QQuickItem* addTo = rowTitled(panel(), QStringLiteral("Add to Playlist"));
        ASSERT_NE(addTo, nullptr) << "no \"Add to Playlist\" in the menu";
        const QPoint onRow = test::screenPoint(*addTo);
        test::pointerTo(onRow);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return submenuPanel() != nullptr && submenuPanel()->height() > 100; },
            kRealWaitMs));
        QQuickItem* submenu = submenuPanel();
        // Placed once its size is known: the place read after the screen has settled.
        (void)settledGrab(QRect(0, 0, window().width(), window().height()));
        const QRectF inWindow = submenu->mapRectToScene(submenu->boundingRect());
        const QRectF windowRect(0, 0, window().width(), window().height());
        EXPECT_TRUE(windowRect.contains(inWindow))
            << "the submenu at " << inWindow.x() << "," << inWindow.y() << " " << inWindow.width()
            << "x" << inWindow.height() << " leaves the window of " << window().width() << "x"
            << window().height();
        if (const QByteArray folder = qgetenv("VORRATA_REAL_MENU_PICTURES"); !folder.isEmpty()) {
            test::grabScreen(QRect(window().position(), window().size()))
                .save(QDir(QString::fromLocal8Bit(folder)).filePath(picture + ".png"));
        }
        QQuickItem* target = rowTitled(submenu, QString::fromStdString(playlist));
        ASSERT_NE(target, nullptr) << "no \"" << playlist << "\" under \"Add to Playlist\"";
        const QRect submenuOnScreen(test::screenPoint(*submenu, QPointF(0, 0)),
                                    submenu->size().toSize());
        // Along the row until well inside the submenu, then to the entry inside it.
        const int insideX = submenuOnScreen.left() + submenuOnScreen.width() / 2;
        constexpr int kSteps = 6;
        for (int step = 1; step <= kSteps; ++step) {
            test::pointerTo(QPoint(onRow.x() + (insideX - onRow.x()) * step / kSteps, onRow.y()));
            QTest::qWait(20);
        }
        ASSERT_EQ(submenuPanel(), submenu) << "the submenu closed on the way into it";
        const QPoint onTarget = test::screenPoint(*target);
        test::pointerTo(QPoint(insideX, onTarget.y()));
        test::clickScreen(onTarget);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !mMenu->isPresented(); }, kRealWaitMs));
    }

    // The id of the playlist named `name`.
    [[nodiscard]] std::string playlistId(const std::string& name) const {
        for (const auto& [playlistName, id] : mPlaylists) {
            if (playlistName == name) {
                return id;
            }
        }
        return mPlaylistId;
    }
    static QString inPlaylist(const std::string& playlist, const QString& songId) {
        return test::libraryAnswer(
            QStringLiteral("select count(*) from playlist_songs where playlistId = '%1' and "
                           "songId = '%2'")
                .arg(QString::fromStdString(playlist), songId),
            QStringLiteral("1"));
    }

    std::vector<std::pair<std::string, std::string>> mPlaylists; // name, id
};

// "Add to Playlist" from menus opened near each edge of the window, with the pointer: the
// now-playing "…" at the right edge, song rows at the top left, at the right end of a row and at
// the bottom edge, and the mini player's "…"; every submenu lies wholly inside the window and
// its entries take the click. Each twice.
TEST_F(RealSubmenus, EverySubmenuOpensInsideTheWindowNearEachEdge) {
    const std::vector<Track> tracks = mApplication->library()->tracks();
    ASSERT_EQ(tracks.size(), 16u);
    // Paused on the first song: the "…" menu adds the song the panel shows, which must not
    // move on while the journey runs.
    mApplication->player().play(tracks, 0, false, std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return mApplication->player().currentTrack().has_value(); },
                                kRealWaitMs));
    mApplication->player().pause();
    const QString playingId = QString::fromStdString(mApplication->player().currentTrack()->id);
    context().select(Destination::Kind::Songs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return songRow(0) != nullptr; }, kRealWaitMs));
    QQuickItem* more = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            more = test::namedItem(window().contentItem(), QStringLiteral("moreButton"), true);
            return more != nullptr && more->width() > 0;
        },
        kRealWaitMs));

    // Each opener gives the song the chosen entry adds, after opening the menu.
    struct Opener {
        const char* name;
        std::function<QString()> open;
    };
    const auto rightClickRow = [&](QQuickItem* row, double x) -> QString {
        if (row == nullptr) {
            ADD_FAILURE() << "no song row there";
            return {};
        }
        QQuickItem* body = test::namedItem(row, QStringLiteral("rowBody"));
        const QPoint at =
            settledPoint([&] { return test::screenPoint(*body, QPointF(x, body->height() / 2)); });
        test::clickScreen(at, 3);
        EXPECT_TRUE(QTest::qWaitFor([&] { return menuShown(); }, kRealWaitMs));
        return row->property("songId").toString();
    };
    // The lowest row wholly inside the window.
    const auto bottomRow = [&]() -> QQuickItem* {
        QQuickItem* lowest = nullptr;
        for (int index = 0; index < 16; ++index) {
            QQuickItem* row = songRow(index);
            if (row != nullptr &&
                row->mapToScene(QPointF(0, row->height())).y() <= window().height() - 30) {
                lowest = row;
            }
        }
        return lowest;
    };
    const std::vector<Opener> openers{
        {"now-playing",
         [&] {
             test::clickWhenStill(*more);
             EXPECT_TRUE(QTest::qWaitFor([&] { return menuShown(); }, kRealWaitMs));
             return playingId;
         }},
        {"top-left-row", [&] { return rightClickRow(songRow(0), 40); }},
        {"right-end-of-row",
         [&] {
             QQuickItem* row = songRow(1);
             return rightClickRow(row, row != nullptr ? row->width() - 12 : 0);
         }},
        {"bottom-row", [&] { return rightClickRow(bottomRow(), 300); }},
    };
    size_t nextPlaylist = 0;
    for (int round = 1; round <= 2; ++round) {
        for (const Opener& opener : openers) {
            SCOPED_TRACE(std::string(opener.name) + " round " + std::to_string(round));
            const QString songId = opener.open();
            ASSERT_TRUE(menuShown());
            const std::string playlist = mPlaylists[nextPlaylist++ % mPlaylists.size()].first;
            addThroughSubmenu(playlist, QStringLiteral("%1-%2").arg(opener.name).arg(round));
            EXPECT_EQ(inPlaylist(playlistId(playlist), songId), QStringLiteral("1"))
                << "\"" << playlist << "\" did not get the song";
        }
    }

    // The mini player: a window too narrow for the submenu on either side.
    MiniMode& mini = mApplication->miniMode();
    test::pressKey(QStringLiteral("ctrl+alt+m"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return mini.phase() == MiniMode::Phase::Mini; }, kRealWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window().width() == 320; }, kRealWaitMs));
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("mini round " + std::to_string(round));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                more = test::namedItem(window().contentItem(), QStringLiteral("moreButton"), true);
                return more != nullptr && more->width() > 0;
            },
            kRealWaitMs));
        test::clickWhenStill(*more);
        ASSERT_TRUE(QTest::qWaitFor([&] { return menuShown(); }, kRealWaitMs));
        const std::string playlist = mPlaylists[nextPlaylist++ % mPlaylists.size()].first;
        addThroughSubmenu(playlist, QStringLiteral("mini-%1").arg(round));
        EXPECT_EQ(inPlaylist(playlistId(playlist), playingId), QStringLiteral("1"))
            << "\"" << playlist << "\" did not get the playing song";
    }
}

// The mini player's "Add to Playlist", too narrow a window for its submenu on either side: a
// click on the row, straight away or after the pointer has rested there and opened the
// submenu, opens the submenu beside nothing it covers and chooses no playlist. The submenu
// lies off the row, and a playlist is added only by a click inside it. Each way twice.
TEST_F(RealSubmenus, TheMiniPlayersAddToPlaylistRowOpensItsSubmenuAndChoosesNothing) {
    const std::vector<Track> tracks = mApplication->library()->tracks();
    ASSERT_FALSE(tracks.empty());
    mApplication->player().play(tracks, 0, false, std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return mApplication->player().currentTrack().has_value(); },
                                kRealWaitMs));
    mApplication->player().pause();
    const QString playingId = QString::fromStdString(mApplication->player().currentTrack()->id);
    MiniMode& mini = mApplication->miniMode();
    test::pressKey(QStringLiteral("ctrl+alt+m"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return mini.phase() == MiniMode::Phase::Mini; }, kRealWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window().width() == 320; }, kRealWaitMs));
    const QString members = QStringLiteral(
        "select (select count(*) from playlist_songs where playlistId in "
        "(select id from playlists where isAuto = 0)) || ' ' || "
        "(select count(*) from library_edits where key like 'member:%')");

    for (int round = 1; round <= 2; ++round) {
        for (const bool restFirst : {false, true}) {
            SCOPED_TRACE((restFirst ? "rested, then clicked, round " : "clicked, round ") +
                         std::to_string(round));
            QQuickItem* more = nullptr;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    more = test::namedItem(window().contentItem(), QStringLiteral("moreButton"),
                                           true);
                    return more != nullptr && more->width() > 0;
                },
                kRealWaitMs));
            test::clickWhenStill(*more);
            ASSERT_TRUE(QTest::qWaitFor([&] { return menuShown(); }, kRealWaitMs));
            QQuickItem* addTo = rowTitled(panel(), QStringLiteral("Add to Playlist"));
            ASSERT_NE(addTo, nullptr) << "no \"Add to Playlist\" in the menu";
            const QPoint onRow = test::stillPoint(*addTo);
            if (restFirst) {
                test::pointerTo(onRow);
                ASSERT_TRUE(QTest::qWaitFor([&] { return submenuPanel() != nullptr; },
                                            kRealWaitMs));
                (void)settledGrab(QRect(window().position(), window().size()));
            }
            test::clickScreen(onRow);
            ASSERT_TRUE(QTest::qWaitFor([&] { return submenuPanel() != nullptr; }, kRealWaitMs));
            (void)settledGrab(QRect(window().position(), window().size()));
            if (const QByteArray folder = qgetenv("VORRATA_REAL_MENU_PICTURES");
                !folder.isEmpty()) {
                test::grabScreen(QRect(window().position(), window().size()))
                    .save(QDir(QString::fromLocal8Bit(folder))
                              .filePath(QStringLiteral("mini-add-to-%1-%2")
                                            .arg(restFirst ? "rested" : "clicked")
                                            .arg(round) +
                                        QStringLiteral(".png")));
            }
            EXPECT_TRUE(mMenu->isPresented()) << "the click closed the menu";
            QQuickItem* submenu = submenuPanel();
            ASSERT_NE(submenu, nullptr) << "the click closed the submenu";
            const QRectF rowRect = addTo->mapRectToScene(addTo->boundingRect());
            const QRectF submenuRect = submenu->mapRectToScene(submenu->boundingRect());
            EXPECT_FALSE(rowRect.intersects(submenuRect))
                << "the submenu at " << submenuRect.x() << "," << submenuRect.y() << " "
                << submenuRect.width() << "x" << submenuRect.height() << " covers its row at "
                << rowRect.x() << "," << rowRect.y();
            EXPECT_EQ(test::libraryAnswer(members, QStringLiteral("0 0")), QStringLiteral("0 0"))
                << "the click added the song to a playlist";
            test::pressKey(QStringLiteral("Escape"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !mMenu->isPresented(); }, kRealWaitMs));
        }
    }
    // And a click inside the submenu still adds the song.
    QQuickItem* more = test::namedItem(window().contentItem(), QStringLiteral("moreButton"), true);
    ASSERT_NE(more, nullptr);
    test::clickWhenStill(*more);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menuShown(); }, kRealWaitMs));
    addThroughSubmenu("Mix 1", QStringLiteral("mini-add-to-chosen"));
    EXPECT_EQ(inPlaylist(playlistId("Mix 1"), playingId), QStringLiteral("1"));
}

// A playlist of two songs and two more songs to add to it, on a small disk of its own
// (tests/support/small-disk), which the journey fills.
class RealFullDiskAdds : public RealMenus {
protected:
    void SetUp() override {
        if (!test::SmallDisk::available()) {
            GTEST_SKIP() << "needs the small disk of tests/support/small-disk";
        }
        RealMenus::SetUp();
    }
    void TearDown() override {
        test::SmallDisk::free(filler());
        RealMenus::TearDown();
    }
    [[nodiscard]] std::vector<std::string> songTitles() const override {
        return {"Harbour Lights", "Harbour Rain", "Harbour Fog", "Harbour Tide"};
    }
    void addPlaylists() override {
        DesktopLibraryWriter().write([this](WriteTransaction& tx) {
            tx.exec("INSERT INTO playlist_songs (playlistId, songId, position) SELECT '" +
                    mPlaylistId +
                    "', id, title = 'Harbour Rain' FROM songs WHERE title IN ('Harbour Lights', "
                    "'Harbour Rain')");
        });
    }
    static std::filesystem::path filler() { return test::temporaryHome() / "filler"; }

    // Adds the song to "Evening" through its row's menu on the songs screen.
    void addThroughTheMenu(const QString& title) {
        context().select(Destination::Kind::Songs);
        QQuickItem* row = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                row = test::songRow(window().contentItem(), title);
                return row != nullptr && row->width() > 0;
            },
            kRealWaitMs));
        QQuickItem* body = test::namedItem(row, QStringLiteral("rowBody"));
        ASSERT_NE(body, nullptr);
        rightClickOpensMenuAt(
            settledPoint([&] { return test::screenPoint(*body, QPointF(body->width() / 3, 24)); }));
        QQuickItem* addTo = rowTitled(panel(), QStringLiteral("Add to Playlist"));
        ASSERT_NE(addTo, nullptr);
        test::pointerTo(test::screenPoint(*addTo));
        ASSERT_TRUE(QTest::qWaitFor([&] { return submenuPanel() != nullptr; }, kRealWaitMs));
        QQuickItem* evening = rowTitled(submenuPanel(), QStringLiteral("Evening"));
        ASSERT_NE(evening, nullptr);
        test::pointerTo(test::screenPoint(*evening, QPointF(12, evening->height() / 2)));
        test::clickAt(*evening);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !mMenu->isPresented(); }, kRealWaitMs));
    }

    // The playlist page's rows as the window shows them, a row marked as not saved yet
    // followed by " *".
    QStringList pageRows() {
        QStringList rows;
        QQuickItem* list = test::namedItem(
            test::namedItem(window().contentItem(), QStringLiteral("PlaylistPage"), true),
            QStringLiteral("songRows"), true);
        if (list == nullptr) {
            return rows;
        }
        for (int index = 0; index < list->property("count").toInt(); ++index) {
            QQuickItem* row = nullptr;
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row),
                                      Q_ARG(int, index));
            if (row == nullptr) {
                return {};
            }
            QQuickItem* mark = test::namedItem(row, QStringLiteral("notSavedMark"));
            rows.append(row->property("title").toString() +
                        (mark != nullptr && mark->isVisible() ? QStringLiteral(" *") : QString()));
        }
        return rows;
    }
    QString pageSubtitle() {
        QQuickItem* page =
            test::namedItem(window().contentItem(), QStringLiteral("PlaylistPage"), true);
        QObject* model = page != nullptr ? page->property("model").value<QObject*>() : nullptr;
        return model != nullptr ? model->property("subtitle").toString() : QString();
    }
};

// Songs added to a playlist while the disk is full, each through its row's menu: "Disk Full"
// is said and closed, and the playlist's page lists them in their places, marked as not saved
// yet, with its count, twice; the same song added again adds no row. Once there is room the
// library stores them in that order and the marks go.
TEST_F(RealFullDiskAdds, SongsAddedOnAFullDiskShowOnThePlaylistsPageUntilTheyAreStored) {
    ASSERT_TRUE(test::SmallDisk::fill(filler()));
    const QString lights = QStringLiteral("Harbour Lights");
    const QString rain = QStringLiteral("Harbour Rain");
    struct Round {
        const char* song;
        QStringList rows;
        const char* count;
    };
    const Round rounds[] = {
        {"Harbour Fog", {lights, rain, QStringLiteral("Harbour Fog *")}, "3 tracks"},
        {"Harbour Tide",
         {lights, rain, QStringLiteral("Harbour Fog *"), QStringLiteral("Harbour Tide *")},
         "4 tracks"},
        {"Harbour Fog",
         {lights, rain, QStringLiteral("Harbour Fog *"), QStringLiteral("Harbour Tide *")},
         "4 tracks"},
    };
    for (const Round& round : rounds) {
        SCOPED_TRACE(std::string("added ") + round.song);
        ASSERT_NO_FATAL_FAILURE(addThroughTheMenu(QString::fromUtf8(round.song)));
        if (&round == &rounds[0]) {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    QQuickItem* ok = test::shownItem(window(), QStringLiteral("noSpaceOk"));
                    return ok != nullptr && ok->width() > 0;
                },
                kRealWaitMs))
                << "the window says the disk is full";
            test::clickShown(window(), QStringLiteral("noSpaceOk"));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return test::shownItem(window(), QStringLiteral("noSpaceOk")) == nullptr; },
                kRealWaitMs));
        }
        context().select(Destination::Kind::Playlist, QString::fromStdString(mPlaylistId));
        EXPECT_TRUE(QTest::qWaitFor([&] { return pageRows() == round.rows; }, kRealWaitMs))
            << "the page lists " << pageRows().join(QStringLiteral(", ")).toStdString();
        EXPECT_TRUE(pageSubtitle().startsWith(QLatin1String(round.count)))
            << pageSubtitle().toStdString();
        if (const char* folder = std::getenv("VORRATA_REAL_PICTURES")) {
            QTest::qWait(300);
            window().grabWindow().save(
                QDir(QString::fromUtf8(folder)).filePath(QStringLiteral("full-disk-adds.png")));
        }
    }
    const QString order =
        QStringLiteral("select group_concat(title, ',') from (select s.title from playlist_songs "
                       "ps join songs s on s.id = ps.songId where ps.playlistId = '%1' order by "
                       "ps.position)")
            .arg(QString::fromStdString(mPlaylistId));
    const QString before = QStringLiteral("Harbour Lights,Harbour Rain");
    EXPECT_EQ(test::libraryAnswer(order, before), before) << "the disk was full";

    // Room again: the edits waiting are stored, by their timer, in the order they were made.
    test::SmallDisk::free(filler());
    const QString stored = QStringLiteral("Harbour Lights,Harbour Rain,Harbour Fog,Harbour Tide");
    EXPECT_TRUE(QTest::qWaitFor([&] { return test::libraryAnswer(order, stored) == stored; },
                                2 * kRealWaitMs));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return pageRows() == QStringList{lights, rain, QStringLiteral("Harbour Fog"),
                                             QStringLiteral("Harbour Tide")};
        },
        kRealWaitMs))
        << "the page lists " << pageRows().join(QStringLiteral(", ")).toStdString();
}

} // namespace
} // namespace vorrata
