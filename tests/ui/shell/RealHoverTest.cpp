// The lights that follow the pointer, under the real pointer and keys: the program's own window
// in an X server, the pointer moved and the keys pressed by xdotool, what is lit read back from
// the screen. Runs through tests/ui/search/real-keys, which gives it an X server and a session
// bus of its own; elsewhere it skips.
#include "app/Application.h"
#include "support/OfflineServices.h"
#include "support/RealApplication.h"
#include "support/RealInput.h"
#include "support/ScannedAlbum.h"
#include "support/Services.h"
#include "support/TestEnvironment.h"
#include "ui/library/LibraryModel.h"
#include "ui/sharing/ShareLinkModel.h"
#include "ui/shell/MiniMode.h"
#include "ui/shell/WindowContext.h"

#include <QGuiApplication>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace vorrata {
namespace {

using test::kRealWaitMs;

Application::Options offlineOptions() {
    Application::Options options;
    options.services = test::offlineServices();
    options.memoryKeyStore = true;
    return options;
}

// Where an item lies on the screen.
QRect screenRect(const QQuickItem& item) {
    return {test::screenPoint(item, QPointF(0, 0)),
            QSize(static_cast<int>(item.width()), static_cast<int>(item.height()))};
}

// The title's light is a dark grey on the bar's near-black: a small tolerance sees it.
constexpr int kTolerance = 6;

// A fifth of a percent of an area: what a lit title or row changes is far more.
int fewPixels(const QRect& area) {
    return area.width() * area.height() / 500;
}

class RealHover : public test::RealWindowTest {
protected:
    void SetUp() override {
        RealWindowTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        keepScreenAs = QStringLiteral("real-hover");
        test::scanAlbum(test::temporaryHome() / "Music", {"Harbour Lights", "Tide"}, 5);
        ASSERT_TRUE(startWindow(offlineOptions(), {.parkPointer = true}));
    }


    // How many pixels of `area` differ from `unlit` once the screen has settled there.
    static int litPixels(const QImage& unlit, const QRect& area) {
        return test::changedPixels(unlit, test::settledGrab(area), kTolerance);
    }
    // Waits for `area` to look like `unlit` again; false when it stays lit.
    static bool looksUnlit(const QImage& unlit, const QRect& area) {
        return QTest::qWaitFor([&] { return litPixels(unlit, area) <= fewPixels(area); },
                               kRealWaitMs);
    }
    static bool looksLit(const QImage& unlit, const QRect& area) {
        return QTest::qWaitFor([&] { return litPixels(unlit, area) > fewPixels(area); },
                               kRealWaitMs);
    }

    // The sidebar's row of that name once it is laid out; null when it never is.
    QQuickItem* sidebarRow(const QString& name) {
        QQuickItem* row = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                row = test::namedItem(window().contentItem(), name);
                return row != nullptr && row->width() > 0;
            },
            kRealWaitMs);
        return row;
    }

    // Outside the window, where the pointer lights nothing.
    static constexpr QPoint kParked = test::kParkedPointer;
};

// How a person closes a menu of the bar, each with the pointer where that leaves it.
enum class Closing {
    Escape,
    KeysChooseAnEntry,
    ClickOnTheTitle,
    ClickOnARow,
    ClickOnAnEntryOverARow
};

struct ClosingCase {
    const char* name;
    const char* title;
    Closing closing;
};

// Whatever closed a menu, its title is lit only while the pointer stays on it; the bar counts
// nothing open (the next title the pointer crosses opens no menu); a press that closed it, on
// the menu or beside it, picks no sidebar row; and a row under the menu does not light while
// the pointer is on the menu.
TEST_F(RealHover, ATitleIsLitOnlyWhileItsMenuIsOpenOrThePointerRestsOnIt) {
    const ClosingCase cases[] = {
        {"Escape", "Library", Closing::Escape},
        {"an entry chosen by keys", "Playback", Closing::KeysChooseAnEntry},
        {"a click on its title", "Library", Closing::ClickOnTheTitle},
        {"a click on a sidebar row beside it", "Library", Closing::ClickOnARow},
        {"an entry clicked over a sidebar row", "Playback", Closing::ClickOnAnEntryOverARow},
    };
    WindowContext& context = *mApplication->windowContext();
    context.select(Destination::Kind::Songs);
    QQuickItem* artists = nullptr;
    QQuickItem* home = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            artists = test::namedItem(window().contentItem(), QStringLiteral("sidebar-artists"));
            home =
                test::namedItem(window().contentItem(), QStringLiteral("sidebar-recentlyPlayed"));
            return test::menuBarItem(window(), QStringLiteral("View")) != nullptr &&
                   artists != nullptr && home != nullptr && artists->width() > 0 &&
                   !home->property("light").value<QObject*>()->property("lit").toBool();
        },
        kRealWaitMs));
    const QRect artistsRow = screenRect(*artists);
    const QRect homeRow = screenRect(*home);
    const QImage unlitArtists = test::settledGrab(artistsRow);
    const QImage unlitHome = test::settledGrab(homeRow);
    // Over the song list, clear of the bar and the sidebar.
    const QPoint away(700, 600);
    const QRect viewTitle = screenRect(*test::menuBarItem(window(), QStringLiteral("View")));
    const auto shown = [&](const char* name) {
        QQuickItem* item = test::shownItem(window(), QString::fromLatin1(name));
        return item != nullptr && item->width() > 0 ? item : nullptr;
    };
    // The first entry of the title's menu, which is shown while the menu is open.
    const auto firstEntry = [](const QString& title) {
        return title == u"Library" ? "addFolderItem" : "playPauseItem";
    };

    for (const ClosingCase& closing : cases) {
        QQuickItem* title = test::menuBarItem(window(), QString::fromLatin1(closing.title));
        ASSERT_NE(title, nullptr) << closing.title;
        const QRect titleRect = screenRect(*title);
        const QImage unlitTitle = test::settledGrab(titleRect);
        const char* entry = firstEntry(QString::fromLatin1(closing.title));
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(testing::Message() << closing.name << ", round " << round);
            test::clickScreen(titleRect.center());
            ASSERT_TRUE(QTest::qWaitFor([&] { return shown(entry) != nullptr; }, kRealWaitMs))
                << "the " << closing.title << " menu did not open";
            EXPECT_TRUE(looksLit(unlitTitle, titleRect)) << "the open menu's title is not lit";

            switch (closing.closing) {
            case Closing::Escape:
                test::pressKey(QStringLiteral("Escape"));
                break;
            case Closing::KeysChooseAnEntry:
                // Play, then Next: nothing is queued, so it changes nothing.
                test::pressKey(QStringLiteral("Down"));
                test::pressKey(QStringLiteral("Down"));
                test::pressKey(QStringLiteral("Return"));
                break;
            case Closing::ClickOnTheTitle:
                test::clickScreen(titleRect.center());
                break;
            case Closing::ClickOnARow:
                test::clickScreen(artistsRow.center());
                break;
            case Closing::ClickOnAnEntryOverARow: {
                QQuickItem* previous = shown("previousItem");
                ASSERT_NE(previous, nullptr);
                // The entry's leading end lies over the Home row.
                const QRect entryRect = screenRect(*previous);
                const QPoint over(entryRect.left() + 24, entryRect.center().y());
                ASSERT_TRUE(homeRow.contains(over)) << "the Playback menu no longer covers Home";
                test::pointerTo(over);
                QTest::qWait(300);
                // The row's part left of the menu, which the menu does not cover.
                const QRect bare(homeRow.topLeft(), QPoint(entryRect.left() - 8, homeRow.bottom()));
                const QImage unlitBare = unlitHome.copy(bare.translated(-homeRow.topLeft()));
                EXPECT_LE(litPixels(unlitBare, bare), fewPixels(bare))
                    << "the row under the menu lights while the pointer is on the menu";
                EXPECT_FALSE(home->property("light").value<QObject*>()->property("lit").toBool());
                test::clickScreen(over);
                break;
            }
            }
            ASSERT_TRUE(QTest::qWaitFor([&] { return shown(entry) == nullptr; }, kRealWaitMs))
                << "the menu did not close";
            QTest::qWait(300);
            EXPECT_EQ(context.selectionKind(), Destination::Kind::Songs)
                << "the press that closed the menu also picked the row under it";
            if (closing.closing != Closing::ClickOnARow &&
                closing.closing != Closing::ClickOnAnEntryOverARow) {
                EXPECT_TRUE(title->property("lit").toBool()) << "the pointer rests on the title";
            }

            test::pointerTo(away);
            EXPECT_TRUE(looksUnlit(unlitTitle, titleRect))
                << "the title stays lit after its menu closed and the pointer left ("
                << litPixels(unlitTitle, titleRect) << " pixels lit)";
            EXPECT_FALSE(title->property("lit").toBool());
            EXPECT_TRUE(looksUnlit(unlitArtists, artistsRow))
                << "Artists stays lit (" << litPixels(unlitArtists, artistsRow) << " pixels lit)";
            EXPECT_TRUE(looksUnlit(unlitHome, homeRow))
                << "Home stays lit (" << litPixels(unlitHome, homeRow) << " pixels lit)";

            // Crossing another title now only lights it: the bar has no menu open.
            test::pointerTo(viewTitle.center());
            QTest::qWait(400);
            EXPECT_EQ(shown("miniPlayerItem"), nullptr)
                << "the View menu opened under the pointer alone";
            test::pointerTo(away);
            if (shown("miniPlayerItem") != nullptr) {
                test::pressKey(QStringLiteral("Escape"));
            }
        }
    }
}

// A sidebar row lights under the pointer and goes dark when the pointer leaves it, for the
// page beside it or straight out of the window.
TEST_F(RealHover, ASidebarRowIsLitOnlyWhileThePointerIsOnIt) {
    WindowContext& context = *mApplication->windowContext();
    context.select(Destination::Kind::Songs);
    QQuickItem* artists = sidebarRow(QStringLiteral("sidebar-artists"));
    ASSERT_NE(artists, nullptr);
    QObject* light = artists->property("light").value<QObject*>();
    ASSERT_NE(light, nullptr);
    const QRect row = screenRect(*artists);
    const QImage unlit = test::settledGrab(row);
    const struct {
        const char* name;
        QPoint to;
    } leavings[] = {{"for the song list", QPoint(700, 600)}, {"out of the window", kParked}};

    for (const auto& leaving : leavings) {
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(testing::Message() << leaving.name << ", round " << round);
            test::pointerTo(row.center());
            EXPECT_TRUE(looksLit(unlit, row)) << "the row does not light under the pointer";
            // The light's state is waited for as its pixels are: on a busy machine it may come
            // a little after them.
            EXPECT_TRUE(QTest::qWaitFor([&] { return light->property("lit").toBool(); },
                                        kRealWaitMs));
            test::pointerTo(leaving.to);
            EXPECT_TRUE(looksUnlit(unlit, row)) << "the row stays lit after the pointer left ("
                                                << litPixels(unlit, row) << " pixels lit)";
            EXPECT_TRUE(QTest::qWaitFor([&] { return !light->property("lit").toBool(); },
                                        kRealWaitMs));
        }
    }
    EXPECT_EQ(context.selectionKind(), Destination::Kind::Songs);
}

// A song row behind the share card's frosted backdrop does not light under the pointer, as it
// does once the card is closed.
TEST_F(RealHover, ARowBehindACardNeverLights) {
    WindowContext& context = *mApplication->windowContext();
    context.select(Destination::Kind::Songs);
    QQuickItem* list = nullptr;
    std::vector<QQuickItem*> rows;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            list = test::namedItem(window().contentItem(), QStringLiteral("songRows"), true);
            rows.clear();
            if (list != nullptr) {
                std::vector<QQuickItem*> items;
                test::itemsUnder(list, items);
                for (QQuickItem* item : items) {
                    if (item->property("songId").isValid() && item->property("hovered").isValid()) {
                        rows.push_back(item);
                    }
                }
            }
            return rows.size() >= 2;
        },
        kRealWaitMs));
    const auto onRow = [](QQuickItem* row) {
        // Near the leading edge, away from the card in the middle of the column.
        return test::screenPoint(*row, QPointF(row->width() * 0.15, row->height() / 2));
    };
    const QString songId = rows.front()->property("songId").toString();
    context.shareLink()->shareTrack(songId);
    QQuickItem* scrim = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            scrim = test::shownItem(window(), QStringLiteral("scrim"));
            return scrim != nullptr && scrim->parentItem()->opacity() == 1.0;
        },
        kRealWaitMs));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (QQuickItem* row : {rows[0], rows[1]}) {
            test::pointerTo(onRow(row));
            QTest::qWait(400);
            EXPECT_FALSE(row->property("hovered").toBool()) << "a row behind the card lit";
        }
    }
    if (const char* folder = std::getenv("VORRATA_REAL_PICTURES")) {
        window().grabWindow().save(QString::fromUtf8(folder) + QStringLiteral("/card-hover.png"));
    }
    // Closed, the same row lights under the pointer again.
    test::pressKey(QStringLiteral("Escape"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scrim->isVisible(); }, kRealWaitMs));
    test::pointerTo(kParked);
    test::pointerTo(onRow(rows[0]));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return rows[0]->property("hovered").toBool(); }, kRealWaitMs));
}

// The sidebar takes no click while a card holds the window, so no row of it lights under the
// pointer: neither one the pointer arrives on with the card open nor one it rested on as the
// card came; once the card goes, the row under the pointer lights as it would have.
TEST_F(RealHover, NoSidebarRowLightsWhileACardHoldsTheWindow) {
    WindowContext& context = *mApplication->windowContext();
    context.select(Destination::Kind::Songs);
    QQuickItem* artists = sidebarRow(QStringLiteral("sidebar-artists"));
    ASSERT_NE(artists, nullptr);
    ASSERT_FALSE(mApplication->library()->tracks().empty());
    QObject* light = artists->property("light").value<QObject*>();
    ASSERT_NE(light, nullptr);
    const QRect row = screenRect(*artists);
    const QImage unlit = test::settledGrab(row);
    const QString songId = QString::fromStdString(mApplication->library()->tracks().front().id);
    const struct {
        const char* name;
        std::function<void()> open;
    } cards[] = {
        {"the share card", [&] { context.shareLink()->shareTrack(songId); }},
        {"the add-link card",
         [&] { mApplication->openLinks({QStringLiteral("vorrata://add/AbC1234")}); }},
    };
    for (const auto& card : cards) {
        for (const bool restingFirst : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << card.name << (restingFirst ? ", the pointer on the row first"
                                                       : ", the pointer arriving"));
            if (restingFirst) {
                test::pointerTo(row.center());
                ASSERT_TRUE(looksLit(unlit, row));
            }
            card.open();
            ASSERT_TRUE(QTest::qWaitFor([&] { return context.isCardShown(); }, kRealWaitMs));
            QTest::qWait(300); // the card fades in over 200 ms
            if (!restingFirst) {
                test::pointerTo(row.center());
            }
            QTest::qWait(500); // longer than the neon strike
            EXPECT_FALSE(light->property("lit").toBool()) << "a row behind the card is lit";
            EXPECT_TRUE(looksUnlit(unlit, row))
                << "a row behind the card is drawn lit (" << litPixels(unlit, row) << " pixels)";
            test::pressKey(QStringLiteral("Escape"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !context.isCardShown(); }, kRealWaitMs));
            // The pointer still rests on the row, which takes clicks again.
            EXPECT_TRUE(looksLit(unlit, row)) << "the row stays dark once the card went";
            test::pointerTo(kParked);
            EXPECT_TRUE(looksUnlit(unlit, row));
        }
    }
    EXPECT_EQ(context.selectionKind(), Destination::Kind::Songs);
}

// The sidebar row the pointer's place in the window would fall on once the window leaves the
// mini player does not light: the window grew under a pointer that did not move, which is over
// the now-playing side, and the row lights only when the pointer comes to it.
TEST_F(RealHover, LeavingTheMiniPlayerLightsNoRowTheWindowGrewUnder) {
    WindowContext& context = *mApplication->windowContext();
    context.select(Destination::Kind::Songs);
    MiniMode& mode = mApplication->miniMode();
    const auto settled = [&] {
        return mode.phase() == (mode.isOn() ? MiniMode::Phase::Mini : MiniMode::Phase::Full);
    };
    // A point over the mini player, in the window's own coordinates, that lies on a sidebar
    // row of the full window.
    QQuickItem* albums = sidebarRow(QStringLiteral("sidebar-albums"));
    ASSERT_NE(albums, nullptr);
    const QPointF onRow = albums->mapToScene(QPointF(albums->width() / 2, albums->height() / 2));
    QObject* light = albums->property("light").value<QObject*>();
    ASSERT_NE(light, nullptr);
    const QRect row = screenRect(*albums);
    const QImage unlit = test::settledGrab(row);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        test::pressKey(QStringLiteral("ctrl+alt+m"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return mode.isOn() && settled(); }, kRealWaitMs));
        // Once the window manager has put the small window in its place.
        (void)test::stillPoint(*window().contentItem());
        const QPoint overMini = window().mapToGlobal(onRow.toPoint());
        test::pointerTo(overMini);
        QTest::qWait(300);
        test::pressKey(QStringLiteral("ctrl+alt+m"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !mode.isOn() && settled(); }, kRealWaitMs));
        (void)test::stillPoint(*albums);
        QTest::qWait(500);
        const QRect rowNow = screenRect(*albums);
        ASSERT_FALSE(rowNow.contains(overMini)) << "the pointer is on the row itself";
        EXPECT_FALSE(light->property("lit").toBool())
            << "the row under the pointer's old place in the window is lit";
        EXPECT_TRUE(looksUnlit(unlit, rowNow))
            << "the row is drawn lit (" << litPixels(unlit, rowNow) << " pixels)";
        // Where the pointer really is, the window heeds it: on the row, the row lights.
        test::pointerTo(rowNow.center());
        EXPECT_TRUE(looksLit(unlit, rowNow));
        test::pointerTo(kParked);
        EXPECT_TRUE(looksUnlit(unlit, rowNow));
    }
}

} // namespace
} // namespace vorrata
