// The sidebar and the song list under the real pointer: the program's own window in an X
// server, the pointer pressed, moved and released by xdotool through the server's test
// extension; what the program stored is read back from its files, the song that plays with
// playerctl. Runs through tests/ui/search/real-keys, which gives it an X server and a session
// bus of its own; elsewhere it skips.
#include "app/Application.h"
#include "base/UserDefaults.h"
#include "support/OfflineServices.h"
#include "support/RealApplication.h"
#include "support/RealInput.h"
#include "support/ScannedAlbum.h"
#include "support/Services.h"
#include "support/TestEnvironment.h"
#include "ui/browse/SidebarModel.h"
#include "ui/browse/SidebarOrderStore.h"
#include "ui/library/LibraryModel.h"
#include "ui/library/LibraryValues.h"
#include "ui/shell/WindowContext.h"

#include <QGuiApplication>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

Q_IMPORT_QML_PLUGIN(VorrataPlugin)

namespace vorrata {
namespace {

using test::kRealWaitMs;

const std::vector<std::string> kTitles{"Harbour Lights", "Harbour Rain", "Tide"};

// Nothing leaves the machine: every online service on a loopback port where nothing listens.
Application::Options offlineOptions() {
    Application::Options options;
    options.services = test::offlineServices();
    options.memoryKeyStore = true;
    return options;
}

// Presses the left button at `from`, moves to `to` in steps with the program's events served
// between them, as a hand does, and lets go there.
void dragScreen(QPoint from, QPoint to) {
    test::pointerTo(from);
    test::xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    constexpr int kSteps = 12;
    for (int step = 1; step <= kSteps; ++step) {
        test::pointerTo(from + (to - from) * step / kSteps);
        QTest::qWait(20);
    }
    test::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
}

std::vector<std::string> storedPlaylistOrder() {
    return UserDefaults(UserDefaults::standardFile()).stringArray(SidebarOrderStore::kPlaylistKey);
}

std::vector<std::string> stdIds(const QStringList& ids) {
    std::vector<std::string> result;
    for (const QString& id : ids) {
        result.push_back(id.toStdString());
    }
    return result;
}

TEST(RealPointer, DraggingAPlaylistBeforeOrAfterAnotherStoresTheNewOrder) {
    if (!test::onXServer()) {
        GTEST_SKIP() << "needs an X server: run it through tests/ui/search/real-keys";
    }
    test::scanAlbum(test::temporaryHome() / "Music", kTitles, 5);
    {
        DesktopLibraryWriter writer;
        writer.write([](WriteTransaction& tx) {
            tx.exec("INSERT INTO playlists (id, name, isAuto) VALUES ('list-Alpha', 'Alpha', 0),"
                    " ('list-Beta', 'Beta', 0), ('list-Gamma', 'Gamma', 0)");
        });
    }
    Application application(offlineOptions());
    ASSERT_TRUE(test::startJourney(application, {.parkPointer = true}));
    QQuickItem* root = application.window()->contentItem();
    auto* sidebar = test::namedItem(root, QStringLiteral("Sidebar"));
    ASSERT_NE(sidebar, nullptr);
    auto* model = sidebar->property("model").value<SidebarModel*>();
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return model->playlistIds().contains(u"list-Gamma"); }, kRealWaitMs));
    const std::vector<std::string> shown = stdIds(model->playlistIds());
    const auto at = [&](const std::string& id) {
        return std::find(shown.begin(), shown.end(), id) - shown.begin();
    };
    // The user's lists follow the system ones in the library's order.
    ASSERT_LT(at("list-Alpha"), at("list-Beta"));
    ASSERT_EQ(at("list-Beta") + 1, at("list-Gamma"));
    EXPECT_TRUE(storedPlaylistOrder().empty());

    // Alpha onto the upper half of Gamma's row: it goes in before Gamma, below Beta. Then onto
    // the lower half of Gamma, the last row: it goes after it, to the end.
    std::vector<std::string> expected = shown;
    expected.erase(expected.begin() + at("list-Alpha"));
    expected.insert(expected.begin() + at("list-Gamma") - 1, "list-Alpha");
    std::vector<std::string> last = expected;
    last.erase(std::find(last.begin(), last.end(), "list-Alpha"));
    last.push_back("list-Alpha");
    for (const auto& [half, order] : {std::pair{0.25, expected}, std::pair{0.75, last}}) {
        SCOPED_TRACE(half);
        // The list makes its rows anew after a drop.
        QQuickItem* alpha = test::namedItem(root, QStringLiteral("playlist-list-Alpha"));
        QQuickItem* gamma = test::namedItem(root, QStringLiteral("playlist-list-Gamma"));
        ASSERT_NE(alpha, nullptr);
        ASSERT_NE(gamma, nullptr);
        (void)test::stillPoint(*gamma);
        dragScreen(test::screenPoint(*alpha),
                   test::screenPoint(*gamma, QPointF(gamma->width() / 2, gamma->height() * half)));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return stdIds(model->playlistIds()) == order; }, kRealWaitMs))
            << model->playlistIds().join(' ').toStdString();
        // What is on disk: the whole order as shown, the system lists included.
        EXPECT_EQ(storedPlaylistOrder(), order);
    }
    // The drag was no click: the selection stayed where it was.
    EXPECT_NE(application.windowContext()->selectionKind(), Destination::Kind::Playlist);
}

// The shown context menu's row titled `title`, or null.
QQuickItem* menuRowTitled(QQuickWindow& window, const QString& title) {
    QQuickItem* host = test::namedItem(window.contentItem(), QStringLiteral("contextMenuHost"));
    QQuickItem* panel = host != nullptr ? host->property("panel").value<QQuickItem*>() : nullptr;
    if (panel == nullptr || !panel->isVisible()) {
        return nullptr;
    }
    const QVariantList items = panel->property("items").toList();
    for (int i = 0; i < items.size(); ++i) {
        if (items[i].toMap().value(QStringLiteral("title")).toString() == title) {
            return test::namedItem(panel, QStringLiteral("row%1").arg(i));
        }
    }
    return nullptr;
}

// The playlist the open page's header and its cover draw.
struct PlaylistPageShows {
    QString title;
    QString coverName;
};
PlaylistPageShows playlistPageShows(QQuickWindow& window) {
    PlaylistPageShows shows;
    QQuickItem* header = test::shownItem(window, QStringLiteral("playlistHeader"));
    if (header == nullptr) {
        return shows;
    }
    shows.title = header->property("title").toString();
    if (QQuickItem* cover = test::namedItem(header, QStringLiteral("rendered"))) {
        shows.coverName = cover->property("playlist").value<PlaylistValue>().name();
    }
    return shows;
}

QString sidebarName(const SidebarModel& model, const QString& id) {
    for (const QVariant& row : model.playlistRows()) {
        const QVariantMap fields = row.toMap();
        if (fields.value(QStringLiteral("id")).toString() == id) {
            return fields.value(QStringLiteral("name")).toString();
        }
    }
    return {};
}

TEST(RealPointer, ARenameInTheSidebarShowsAtOnceInTheSidebarThePageAndTheCover) {
    if (!test::onXServer()) {
        GTEST_SKIP() << "needs an X server: run it through tests/ui/search/real-keys";
    }
    // The tests of this program share one home; this playlist is this test's own.
    test::scanAlbum(test::temporaryHome() / "Music", kTitles, 5);
    {
        DesktopLibraryWriter writer;
        writer.write([](WriteTransaction& tx) {
            tx.exec("INSERT INTO playlists (id, name, isAuto) VALUES ('list-Rename', 'Evening', 0)");
        });
    }
    Application application(offlineOptions());
    ASSERT_TRUE(test::startJourney(application, {.parkPointer = true}));
    QQuickWindow& window = *application.window();
    auto* sidebar = test::namedItem(window.contentItem(), QStringLiteral("Sidebar"));
    ASSERT_NE(sidebar, nullptr);
    auto* model = sidebar->property("model").value<SidebarModel*>();
    ASSERT_NE(model, nullptr);
    QQuickItem* row = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            row = test::namedItem(window.contentItem(), QStringLiteral("playlist-list-Rename"));
            return row != nullptr && row->isVisible();
        },
        kRealWaitMs));

    // Its page open, then Rename Playlist from the row's menu, a new name typed over the old one.
    test::clickWhenStill(*row);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const PlaylistPageShows shows = playlistPageShows(window);
            return shows.title == u"Evening" && shows.coverName == u"Evening";
        },
        kRealWaitMs));
    test::clickWhenStill(*row, 3);
    QQuickItem* rename = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (rename = menuRowTitled(window, QStringLiteral("Rename Playlist"))) != nullptr; },
        kRealWaitMs));
    test::clickWhenStill(*rename);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QQuickItem* focus = window.activeFocusItem();
            return focus != nullptr && focus->property("text").toString() == u"Evening";
        },
        kRealWaitMs));
    const int64_t reloadsBefore = application.library()->reloadToken();
    test::pressKey(QStringLiteral("ctrl+a"));
    test::xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
                   QStringLiteral("Night Drive")});
    test::pressKey(QStringLiteral("Return"));

    // Stored, and shown by all three without a reload asked for by hand.
    EXPECT_EQ(test::libraryAnswer(QStringLiteral("select name from playlists where id = 'list-Rename'"),
                                  QStringLiteral("Night Drive")),
              QStringLiteral("Night Drive"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return sidebarName(*model, QStringLiteral("list-Rename")) == u"Night Drive"; },
        kRealWaitMs))
        << sidebarName(*model, QStringLiteral("list-Rename")).toStdString();
    const PlaylistPageShows shows = playlistPageShows(window);
    EXPECT_EQ(shows.title, QStringLiteral("Night Drive"));
    EXPECT_EQ(shows.coverName, QStringLiteral("Night Drive"));
    EXPECT_NE(application.library()->reloadToken(), reloadsBefore);
}

// A song row of the song list by its title; null while it is not built.
QQuickItem* songRow(QQuickItem* root, const QString& title) {
    QQuickItem* list = test::namedItem(root, QStringLiteral("songRows"));
    if (list == nullptr) {
        return nullptr;
    }
    std::vector<QQuickItem*> items;
    test::itemsUnder(list, items);
    for (QQuickItem* item : items) {
        if (item->property("songId").isValid() && item->property("title").toString() == title) {
            return item;
        }
    }
    return nullptr;
}

TEST(RealPointer, ADoubleClickOnASongPlaysIt) {
    if (!test::onXServer()) {
        GTEST_SKIP() << "needs an X server: run it through tests/ui/search/real-keys";
    }
    VORRATA_REQUIRE_SERVICE("pulse");
    test::scanAlbum(test::temporaryHome() / "Music", kTitles, 30);
    Application application(offlineOptions());
    ASSERT_TRUE(test::startJourney(application, {.parkPointer = true}));
    application.windowContext()->select(Destination::Kind::Songs);
    QQuickItem* root = application.window()->contentItem();
    QQuickItem* row = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (row = songRow(root, QStringLiteral("Harbour Rain"))) != nullptr; },
        kRealWaitMs));

    // On the title, away from the artwork (whose single click plays too).
    const QPoint title = test::screenPoint(*row, QPointF(row->width() * 0.3, row->height() / 2));
    test::xdotool({QStringLiteral("mousemove"), QString::number(title.x()),
                   QString::number(title.y()), QStringLiteral("click"), QStringLiteral("--repeat"),
                   QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("80"),
                   QStringLiteral("1")});
    EXPECT_EQ(test::waitForOutput(QStringLiteral("playerctl"),
                                  {QStringLiteral("-p"), QStringLiteral("vorrata"),
                                   QStringLiteral("metadata"), QStringLiteral("title")},
                                  QStringLiteral("Harbour Rain")),
              QStringLiteral("Harbour Rain"));
}

// A playlist of the three songs in title order, and an empty one beside it.
void makePlaylists(const char* full, const char* empty) {
    DesktopLibraryWriter().write([&](WriteTransaction& tx) {
        tx.exec(std::string("INSERT INTO playlists (id, name, isAuto) VALUES ('") + full +
                "', '" + full + "', 0), ('" + empty + "', '" + empty + "', 0)");
        tx.exec(std::string("INSERT INTO playlist_songs (playlistId, songId, position) SELECT '") +
                full + "', id, trackNumber FROM songs WHERE albumName = 'Harbour' AND title IN "
                       "('Harbour Lights', 'Harbour Rain', 'Tide')");
    });
}

// The stored titles of a playlist in its order, joined by "|".
QString storedTitles(const char* playlist, const QString& expected) {
    return test::libraryAnswer(
        QStringLiteral("select group_concat(title, '|') from (select s.title from playlist_songs "
                       "p join songs s on s.id = p.songId where p.playlistId = '%1' order by "
                       "p.position)")
            .arg(QLatin1String(playlist)),
        expected);
}

// Presses on the row at the height the targets hear, moves the pointer in steps as a hand does
// until `target()` (asked again as the rows open their gaps) stops moving, and lets go there,
// after `held` (when given) has looked at the window with the row still held. The row is taken
// `pressX` from its leading edge, 30 % of its width when not given.
void dragRowTo(QQuickItem& row, const std::function<QPoint()>& target,
               const std::function<void(QPoint)>& held = {}, double pressX = -1) {
    QQuickItem* body = test::namedItem(&row, QStringLiteral("rowBody"));
    ASSERT_NE(body, nullptr);
    QPoint at = test::screenPoint(
        *body, QPointF(pressX < 0 ? body->width() * 0.3 : pressX, body->height() / 2));
    test::pointerTo(at);
    test::xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    for (int round = 0; round < 4; ++round) {
        const QPoint to = target();
        constexpr int kSteps = 10;
        for (int step = 1; step <= kSteps; ++step) {
            test::pointerTo(at + (to - at) * step / kSteps);
            QTest::qWait(20);
        }
        at = to;
        // The gaps open and close in 200 ms.
        QTest::qWait(350);
        if (target() == to) {
            break;
        }
    }
    if (held) {
        held(at);
    }
    test::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
}

QQuickItem* waitForSongRow(QQuickItem* root, const QString& title) {
    QQuickItem* row = nullptr;
    (void)QTest::qWaitFor([&] { return (row = songRow(root, title)) != nullptr; }, kRealWaitMs);
    return row;
}

TEST(RealPointer, ASongDroppedOnTheLowerHalfOfTheLastRowGoesLast) {
    if (!test::onXServer()) {
        GTEST_SKIP() << "needs an X server: run it through tests/ui/search/real-keys";
    }
    test::scanAlbum(test::temporaryHome() / "Music", kTitles, 5);
    makePlaylists("list-Order", "list-Spare");
    Application application(offlineOptions());
    ASSERT_TRUE(test::startJourney(application, {.parkPointer = true}));
    application.windowContext()->select(Destination::Kind::Playlist, QStringLiteral("list-Order"));
    QQuickItem* root = application.window()->contentItem();
    ASSERT_EQ(storedTitles("list-Order", QStringLiteral("Harbour Lights|Harbour Rain|Tide")),
              QStringLiteral("Harbour Lights|Harbour Rain|Tide"));

    // Twice: the first song, dropped on the lower half of the last one, goes after it.
    const struct {
        const char* first;
        const char* last;
        const char* order;
    } rounds[] = {
        {"Harbour Lights", "Tide", "Harbour Rain|Tide|Harbour Lights"},
        {"Harbour Rain", "Harbour Lights", "Tide|Harbour Lights|Harbour Rain"},
    };
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.order);
        QQuickItem* first = waitForSongRow(root, QString::fromLatin1(round.first));
        QQuickItem* last = waitForSongRow(root, QString::fromLatin1(round.last));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(last, nullptr);
        dragRowTo(*first, [&] {
            QQuickItem* body = test::namedItem(last, QStringLiteral("rowBody"));
            return test::screenPoint(*body, QPointF(body->width() * 0.3, body->height() * 0.8));
        });
        EXPECT_EQ(storedTitles("list-Order", QString::fromLatin1(round.order)),
                  QString::fromLatin1(round.order));
        // The list shows the new order before the next round takes its rows.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QQuickItem* moved = songRow(root, QString::fromLatin1(round.first));
                return moved != nullptr && moved->property("index").toInt() == 2;
            },
            kRealWaitMs));
    }
}

TEST(RealPointer, ASongDraggedOntoASidebarPlaylistIsAddedToIt) {
    if (!test::onXServer()) {
        GTEST_SKIP() << "needs an X server: run it through tests/ui/search/real-keys";
    }
    test::scanAlbum(test::temporaryHome() / "Music", kTitles, 5);
    makePlaylists("list-From", "list-Into");
    Application application(offlineOptions());
    ASSERT_TRUE(test::startJourney(application, {.parkPointer = true}));
    application.windowContext()->select(Destination::Kind::Playlist, QStringLiteral("list-From"));
    QQuickItem* root = application.window()->contentItem();
    QQuickItem* into = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            into = test::namedItem(root, QStringLiteral("playlist-list-Into"));
            return into != nullptr && into->isVisible();
        },
        kRealWaitMs));

    // Twice, a song each time: each lands at the end of the playlist it was dropped on.
    const struct {
        const char* song;
        const char* into;
    } rounds[] = {{"Harbour Rain", "Harbour Rain"}, {"Tide", "Harbour Rain|Tide"}};
    QQuickItem* sidebar = test::namedItem(root, QStringLiteral("Sidebar"));
    ASSERT_NE(sidebar, nullptr);
    const QRect sidebarRect(test::screenPoint(*sidebar, QPointF(0, 0)),
                            QSize(static_cast<int>(sidebar->width()),
                                  static_cast<int>(sidebar->height())));
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.song);
        QQuickItem* row = waitForSongRow(root, QString::fromLatin1(round.song));
        ASSERT_NE(row, nullptr);
        // Held over the playlist, the row is drawn over the sidebar, where the pointer holds it.
        const auto aroundInto = [&] {
            return QRect(test::screenPoint(*into) - QPoint(90, 20), QSize(180, 40)) & sidebarRect;
        };
        // The playlist's row as it looks lit under the pointer and dark away from it: the held
        // row, taken by its title, drawn over it looks like neither. Both are taken again when
        // the row moved meanwhile, as it does when a note (the keyring's) opens above it late.
        QRect around;
        QImage lit;
        QImage bare;
        for (int look = 0; look < 10 && (around.isNull() || aroundInto() != around); ++look) {
            around = aroundInto();
            test::pointerTo(test::screenPoint(*into));
            lit = test::settledGrab(around);
            test::pointerTo(test::kParkedPointer);
            bare = test::settledGrab(around);
        }
        ASSERT_EQ(aroundInto(), around) << "the sidebar's playlist row does not keep its place";
        dragRowTo(
            *row, [&] { return test::screenPoint(*into); },
            [&](QPoint) {
                // A loaded machine may show the first held frame late, and two grabs alike
                // 50 ms apart do not prove it has come: wait for it rather than take one grab.
                const int many = around.width() * around.height() / 50;
                QImage held;
                (void)QTest::qWaitFor(
                    [&] {
                        held = test::settledGrab(around);
                        return test::changedPixels(bare, held) > many &&
                               test::changedPixels(lit, held) > many;
                    },
                    kRealWaitMs);
                EXPECT_GT(test::changedPixels(bare, held), many)
                    << "the held row is not drawn over the sidebar";
                EXPECT_GT(test::changedPixels(lit, held), many)
                    << "the held row is not drawn over the sidebar, only the row under it lit";
                if (const char* folder = std::getenv("VORRATA_REAL_PICTURES")) {
                    test::grabScreen(QRect(0, 0, 1360, 800))
                        .save(QString::fromUtf8(folder) + QStringLiteral("/song-held-%1.png").arg(QString::fromLatin1(round.song).left(4)));
                }
            },
            60);
        EXPECT_EQ(storedTitles("list-Into", QString::fromLatin1(round.into)),
                  QString::fromLatin1(round.into));
    }
    // The playlist the songs came from keeps them all, in its order.
    EXPECT_EQ(storedTitles("list-From", QStringLiteral("Harbour Lights|Harbour Rain|Tide")),
              QStringLiteral("Harbour Lights|Harbour Rain|Tide"));
    // A drag is no click: the page shown is still the one the songs came from.
    EXPECT_EQ(application.windowContext()->property("selectionId").toString(), u"list-From");
}

// The scroller attached to a list: the kit's overlay one, or null.
QQuickItem* overlayScroller(QQuickItem* list) {
    for (QQuickItem* child : list->childItems()) {
        if (child->inherits("QQuickScrollBar") &&
            QString::fromLatin1(child->metaObject()->className()).startsWith(u"OverlayScrollBar")) {
            return child;
        }
    }
    return nullptr;
}

// The shown lists and grids that scroll up and down, by the name of their screen.
std::vector<QQuickItem*> shownScrollingViews(QQuickItem* root) {
    std::vector<QQuickItem*> items;
    test::itemsUnder(root, items);
    std::vector<QQuickItem*> views;
    for (QQuickItem* item : items) {
        if (item->inherits("QQuickFlickable") && item->isVisible() &&
            item->property("flickableDirection").toInt() != 1 /* horizontal only */ &&
            item->property("orientation").toInt() != 1 /* a horizontal shelf */) {
            views.push_back(item);
        }
    }
    return views;
}

TEST(RealPointer, EveryScrollingListShowsTheKitsOverlayScrollerAsItMoves) {
    if (!test::onXServer()) {
        GTEST_SKIP() << "needs an X server: run it through tests/ui/search/real-keys";
    }
    std::vector<std::string> titles;
    for (int i = 0; i < 30; ++i) {
        titles.push_back("Wave " + std::to_string(100 + i));
    }
    test::scanAlbum(test::temporaryHome() / "Music", titles, 1);
    Application application(offlineOptions());
    ASSERT_TRUE(test::startJourney(application, {.parkPointer = true}));
    WindowContext& context = *application.windowContext();
    QQuickItem* root = application.window()->contentItem();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !application.library()->albums().empty(); }, kRealWaitMs));
    const std::string albumId = application.library()->albums().front().id;
    const std::string artistId = application.library()->artists().front().id;

    // Every screen's lists carry it, scrolling or not yet.
    const struct {
        const char* screen;
        std::function<void()> open;
        const char* list;
    } screens[] = {
        {"songs", [&] { context.select(Destination::Kind::Songs); }, "songRows"},
        {"albums", [&] { context.select(Destination::Kind::Albums); }, nullptr},
        {"artists", [&] { context.select(Destination::Kind::Artists); }, nullptr},
        {"album page", [&] { context.openAlbum(QString::fromStdString(albumId)); }, "albumRows"},
        {"artist page", [&] { context.openArtist(QString::fromStdString(artistId)); },
         "artistRows"},
    };
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.screen);
        screen.open();
        // The screen's list, or for the grid screens their grid, once its loader has made it.
        std::vector<QQuickItem*> views;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                views = shownScrollingViews(root);
                return std::any_of(views.begin(), views.end(), [&](QQuickItem* view) {
                    return screen.list != nullptr ? view->objectName() == QLatin1String(screen.list)
                                                  : view->inherits("QQuickGridView");
                });
            },
            kRealWaitMs));
        for (QQuickItem* view : views) {
            EXPECT_NE(overlayScroller(view), nullptr)
                << view->objectName().toStdString() << " (" << view->metaObject()->className()
                << ") has no overlay scroller";
        }
    }

    // On the song list the wheel moves the list and the scroller shows while it moves.
    context.select(Destination::Kind::Songs);
    QQuickItem* list = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (list = test::namedItem(root, QStringLiteral("songRows"), true)) != nullptr; },
        kRealWaitMs));
    QQuickItem* scroller = overlayScroller(list);
    ASSERT_NE(scroller, nullptr);
    const QPoint onList = test::stillPoint(*list);
    // The scroller's strip: right of the rows' own padding, so only the scroller draws there.
    const QRect barArea(test::screenPoint(*list, QPointF(list->width() - 7, 0)),
                        QSize(7, static_cast<int>(list->height())));
    const QImage before = test::settledGrab(barArea);
    test::pointerTo(onList);
    test::xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("3"),
                   QStringLiteral("5")});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return list->property("contentY").toDouble() > 0; }, kRealWaitMs))
        << "the wheel did not scroll the list";
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return scroller->property("active").toBool(); }, kRealWaitMs));
    int changed = 0;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            changed = test::changedPixels(before, test::grabScreen(barArea), 8);
            return changed > 20;
        },
        kRealWaitMs))
        << "no scroller drawn at the list's edge (" << changed << " pixels changed)";
}

} // namespace
} // namespace vorrata
