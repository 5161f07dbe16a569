// The song lists under real keys (the songs screen, an album's, an artist's and a playlist's
// page, Up Next): a row clicked with the real pointer, then the arrows, Shift, Home, End, the
// pages, Return, the menu key and Shift+F10 pressed with xdotool, and Return in the songs'
// search; what is selected is read from the list's model, what plays from the player, the menu
// from the window's menu model. Runs through tests/ui/search/real-keys, which gives it an X server
// and a session bus of its own; elsewhere it skips.
#include "app/Application.h"
#include "playback/Player.h"
#include "support/OfflineServices.h"
#include "support/RealApplication.h"
#include "support/RealInput.h"
#include "support/ScannedAlbum.h"
#include "support/Services.h"
#include "support/TestEnvironment.h"
#include "ui/browse/SongListModel.h"
#include "ui/kit/NeonContextMenuModel.h"
#include "ui/kit/NeonMenuEntry.h"
#include "ui/nowplaying/UpNextModel.h"
#include "ui/shell/SettingsModel.h"
#include "ui/shell/WindowContext.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

Q_IMPORT_QML_PLUGIN(VorrataPlugin)

namespace vorrata {
namespace {

using test::kRealWaitMs;

constexpr const char* kPlaylistId = "list-Tides";

class RealListKeys : public test::RealWindowTest {
protected:
    void SetUp() override {
        RealWindowTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        keepScreenAs = QStringLiteral("real-list-keys");
        VORRATA_REQUIRE_SERVICE("pulse");
        std::vector<std::string> titles;
        for (int i = 1; i <= 30; ++i) {
            // Two digits, so the title order is the number order.
            titles.push_back("Tide " + std::string(i < 10 ? "0" : "") + std::to_string(i));
        }
        // Long enough that nothing moves on by itself while the keys are pressed.
        test::scanAlbum(test::temporaryHome() / "Music", titles, 90);
        // A playlist of the 30 songs in title order, for the playlist page's rows.
        DesktopLibraryWriter writer;
        writer.write([](WriteTransaction& tx) {
            tx.exec(std::string("INSERT OR IGNORE INTO playlists (id, name, isAuto) VALUES ('") +
                    kPlaylistId + "', 'Tides', 0)");
            tx.exec(std::string("DELETE FROM playlist_songs WHERE playlistId = '") + kPlaylistId +
                    "'");
            tx.exec(
                std::string("INSERT INTO playlist_songs (playlistId, songId, position) SELECT '") +
                kPlaylistId +
                "', id, (SELECT count(*) FROM songs AS before WHERE before.title < songs.title)"
                " FROM songs");
        });
        ASSERT_TRUE(startWindow(test::offlineApplicationOptions(), {.parkPointer = true}));
        mMenu = NeonContextMenuModel::of(&window());
    }


    // The selected rows' titles, in row order, from any of the lists' models (each names its
    // roles "selected" and "title").
    static std::vector<std::string> selectedTitles(const QAbstractItemModel& list) {
        const QHash<int, QByteArray> names = list.roleNames();
        const int selectedRole = names.key("selected", -1);
        const int titleRole = names.key("title", -1);
        EXPECT_GE(selectedRole, 0);
        EXPECT_GE(titleRole, 0);
        std::vector<std::string> titles;
        for (int row = 0; row < list.rowCount(); ++row) {
            const QModelIndex index = list.index(row, 0);
            if (list.data(index, selectedRole).toBool()) {
                titles.push_back(list.data(index, titleRole).toString().toStdString());
            }
        }
        return titles;
    }
    static QQuickItem* itemAt(QQuickItem& rows, int index) {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(&rows, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item),
                                  Q_ARG(int, index));
        return item;
    }
    // Waits until a drawn focus ring sits on row `index`, wholly in the list's view unless
    // `partly` (a clicked row may stand half out of it: the list does not move under a click).
    // The song table draws one ring over its rows, the pages one in each row: either is found.
    static bool ringShownAt(QQuickItem& rows, int index, bool partly = false) {
        return QTest::qWaitFor(
            [&] {
                QQuickItem* row = itemAt(rows, index);
                if (row == nullptr) {
                    return false;
                }
                const QRectF rowArea = row->mapRectToScene(row->boundingRect());
                std::vector<QQuickItem*> items;
                test::itemsUnder(&rows, items);
                return std::any_of(items.begin(), items.end(), [&](QQuickItem* ring) {
                    return ring->objectName() == u"keyFocusRing" && ring->isVisible() &&
                           rowArea.contains(
                               ring->mapToScene(QPointF(ring->width() / 2, ring->height() / 2))) &&
                           (partly || test::whollyInside(*ring, rows));
                });
            },
            kRealWaitMs);
    }
    // Presses `key` and waits until the selection is `titles`.
    void pressAndExpect(const QString& key, const QAbstractItemModel& list,
                        const std::vector<std::string>& titles) {
        test::pressKey(key);
        std::vector<std::string> now;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                now = selectedTitles(list);
                return now == titles;
            },
            kRealWaitMs))
            << "after " << key.toStdString() << " the selection is "
            << (now.empty() ? std::string("empty") : now.front() + " … " + now.back()) << " ("
            << now.size() << " rows)";
    }
    // Whether the open menu was put at row `index` of `rows`, not at another row or the pointer.
    ::testing::AssertionResult menuAtRow(QQuickItem& rows, int index) {
        QQuickItem* row = itemAt(rows, index);
        if (row == nullptr) {
            return ::testing::AssertionFailure() << "row " << index << " is not built";
        }
        const QPointF at = mMenu->anchor();
        if (!row->mapRectToScene(row->boundingRect()).contains(at)) {
            return ::testing::AssertionFailure()
                   << "the menu opened at " << at.x() << "," << at.y() << ", off row " << index;
        }
        return ::testing::AssertionSuccess();
    }
    // The menu key, then Shift+F10, each open row `index`'s menu there, holding `entry`, with
    // its first entry lit and Down moving the light, not the list; Escape closes it. `picture`
    // names what is kept of the open menu, if anything.
    void openMenuByKeys(QQuickItem& rows, int index, const QString& entry,
                        const QString& picture = {}) {
        for (const QString& key : {QStringLiteral("Menu"), QStringLiteral("shift+F10")}) {
            SCOPED_TRACE(key.toStdString());
            test::pressKey(key);
            ASSERT_TRUE(QTest::qWaitFor([&] { return mMenu->isPresented(); }, kRealWaitMs))
                << "no menu";
            const QStringList titles = menuTitles(mMenu->entries());
            EXPECT_TRUE(titles.contains(entry)) << titles.join(',').toStdString();
            EXPECT_TRUE(menuAtRow(rows, index));
            EXPECT_TRUE(keysDrive());
            EXPECT_EQ(keyPath(), QList<int>{0});
            // Down lights the next entry that can be chosen, past any separator.
            test::pressKey(QStringLiteral("Down"));
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    const QList<int> lit = keyPath();
                    return lit.size() == 1 && lit[0] > 0 &&
                           mMenu->entries()[static_cast<size_t>(lit[0])].kind() !=
                               MenuEntryKind::Separator;
                },
                kRealWaitMs))
                << "Down did not move the menu's light";
            if (!picture.isEmpty()) {
                keepPicture(picture);
            }
            test::pressKey(QStringLiteral("Escape"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !mMenu->isPresented(); }, kRealWaitMs));
        }
    }
    [[nodiscard]] std::string playingTitle() {
        const auto& track = mApplication->player().currentTrack();
        return track ? track->title : std::string();
    }
    // The title of the row at the top of the list's view, once the view has settled.
    QString topTitle(QQuickItem& rows, SongListModel& songs) {
        (void)test::settledGrab(QRect(window().position(), window().size()));
        int row = -1;
        QMetaObject::invokeMethod(&rows, "indexAt", Q_RETURN_ARG(int, row),
                                  Q_ARG(qreal, rows.width() / 2),
                                  Q_ARG(qreal, rows.property("contentY").toReal() + 2));
        return titleOf(songs, row);
    }
    static QString titleOf(SongListModel& songs, int row) {
        return row < 0 ? QString()
                       : songs.data(songs.index(row), SongListModel::TitleRole).toString();
    }
    void keepPicture(const QString& name) {
        if (const QByteArray folder = qgetenv("VORRATA_REAL_LIST_PICTURES"); !folder.isEmpty()) {
            test::settledGrab(QRect(window().position(), window().size()))
                .save(QDir(QString::fromLocal8Bit(folder)).filePath(name + ".png"));
        }
    }

    // Shows the songs screen; true once its list holds the 30 songs, searchable, rows built.
    bool showSongs(QQuickItem*& rows, SongListModel*& list) {
        mApplication->windowContext()->select(Destination::Kind::Songs);
        return QTest::qWaitFor(
            [&] {
                rows = test::shownItem(window(), QStringLiteral("songRows"));
                list = rows != nullptr ? qobject_cast<SongListModel*>(
                                             rows->property("model").value<QObject*>())
                                       : nullptr;
                return list != nullptr && list->count() == 30 &&
                       list->controller().indexReady() && itemAt(*rows, 4) != nullptr;
            },
            kRealWaitMs);
    }

    // Read by name, as the menu's views read them.
    [[nodiscard]] bool keysDrive() const { return mMenu->property("keysDrive").toBool(); }
    [[nodiscard]] QList<int> keyPath() const {
        return mMenu->property("keyPath").value<QList<int>>();
    }

    NeonContextMenuModel* mMenu = nullptr;
};

static std::string tide(int n) {
    return "Tide " + std::string(n < 10 ? "0" : "") + std::to_string(n);
}

TEST_F(RealListKeys, ArrowsShiftHomeEndPagesReturnAndTheMenuKeyWorkTheSongList) {
    QQuickItem* rows = nullptr;
    SongListModel* list = nullptr;
    ASSERT_TRUE(showSongs(rows, list));
    QQuickItem* ring = test::namedItem(rows, QStringLiteral("keyFocusRing"));
    ASSERT_NE(ring, nullptr);
    const int page = static_cast<int>(rows->height() / 48);

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // A click on row `start` (title "Tide start+1") gives the list the keys.
        const int start = round == 1 ? 2 : 5;
        QQuickItem* row = nullptr;
        QMetaObject::invokeMethod(rows, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row),
                                  Q_ARG(int, start));
        ASSERT_NE(row, nullptr);
        test::clickWhenStill(*row);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return selectedTitles(*list) == std::vector<std::string>{tide(start + 1)}; },
            kRealWaitMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return rows->hasActiveFocus(); }, kRealWaitMs))
            << "the click did not give the list the keys";
        EXPECT_TRUE(ring->isVisible()) << "the focus is not drawn";

        pressAndExpect(QStringLiteral("Down"), *list, {tide(start + 2)});
        pressAndExpect(QStringLiteral("shift+Down"), *list, {tide(start + 2), tide(start + 3)});
        pressAndExpect(QStringLiteral("shift+Down"), *list,
                       {tide(start + 2), tide(start + 3), tide(start + 4)});
        pressAndExpect(QStringLiteral("Up"), *list, {tide(start + 3)});
        keepPicture(QStringLiteral("focus-%1").arg(round));
        pressAndExpect(QStringLiteral("End"), *list, {tide(30)});
        // The list follows the current row down to the end.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return ring->mapToItem(rows, QPointF(0, 0)).y() + 48 <= rows->height() + 1; },
            kRealWaitMs))
            << "the current row is not scrolled into view";
        pressAndExpect(QStringLiteral("Home"), *list, {tide(1)});
        pressAndExpect(QStringLiteral("Next"), *list, {tide(1 + page)});
        pressAndExpect(QStringLiteral("Prior"), *list, {tide(1)});
        pressAndExpect(QStringLiteral("Down"), *list, {tide(2)});

        // Return plays from the current row.
        test::pressKey(QStringLiteral("Return"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return playingTitle() == tide(2); }, kRealWaitMs))
            << "Return played " << playingTitle();

        // The menu key, and Shift+F10, open the current row's menu; Escape closes it.
        ASSERT_NO_FATAL_FAILURE(openMenuByKeys(*rows, 1, QStringLiteral("Get Info")));
        EXPECT_EQ(selectedTitles(*list), std::vector<std::string>{tide(2)});
    }

    // Return in the list's search plays its first match.
    QQuickItem* searchButton = test::namedItem(
        test::shownItem(window(), QStringLiteral("songsSearch")), QStringLiteral("searchButton"));
    ASSERT_NE(searchButton, nullptr);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("search round " + std::to_string(round));
        const std::string wanted = tide(round == 1 ? 17 : 23);
        if (searchButton->isVisible()) {
            test::clickWhenStill(*searchButton);
        }
        QQuickItem* field = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                field = test::shownItem(window(), QStringLiteral("searchBarField"));
                return field != nullptr && field->hasActiveFocus();
            },
            kRealWaitMs))
            << "the search did not take the keys";
        test::pressKey(QStringLiteral("ctrl+a"));
        test::xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
                       QString::fromStdString(wanted)});
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == 1; }, kRealWaitMs));
        test::pressKey(QStringLiteral("Return"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return playingTitle() == wanted; }, kRealWaitMs))
            << "Return in the search played " << playingTitle();
    }
}

// An album's, an artist's and a playlist's page take the same keys from their rows.
TEST_F(RealListKeys, AnAlbumAnArtistAndAPlaylistPageTakeTheKeys) {
    const std::vector<Track> tracks = mApplication->library()->tracks();
    ASSERT_FALSE(tracks.empty());
    struct Page {
        const char* name;
        // The page's shown item, and its rows' list inside it.
        QString pageName;
        QString rowsName;
        std::function<void()> open;
    };
    const std::vector<Page> pages{
        {"album", QStringLiteral("albumRows"), QStringLiteral("albumRows"),
         [&] {
             mApplication->windowContext()->openAlbum(QString::fromStdString(tracks[0].albumId));
         }},
        {"artist", QStringLiteral("artistRows"), QStringLiteral("artistRows"),
         [&] {
             mApplication->windowContext()->openArtist(QString::fromStdString(tracks[0].artistId));
         }},
        {"playlist", QStringLiteral("playlistSongs"), QStringLiteral("songRows"),
         [&] {
             mApplication->windowContext()->select(Destination::Kind::Playlist,
                                                   QString::fromLatin1(kPlaylistId));
         }},
    };
    for (const Page& page : pages) {
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(std::string(page.name) + " round " + std::to_string(round));
            page.open();
            QQuickItem* rows = nullptr;
            QQuickItem* row = nullptr;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    rows = test::namedItem(test::shownItem(window(), page.pageName), page.rowsName);
                    if (rows == nullptr || rows->property("count").toInt() < 30) {
                        return false;
                    }
                    row = itemAt(*rows, 3);
                    return row != nullptr && row->height() > 0;
                },
                kRealWaitMs))
                << "the page shows no rows";
            auto* model = rows->property("model").value<QAbstractItemModel*>();
            ASSERT_NE(model, nullptr);
            const auto pressAndSee = [&](const QString& key,
                                         const std::vector<std::string>& titles) {
                test::pressKey(key);
                std::vector<std::string> now;
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] {
                        now = selectedTitles(*model);
                        return now == titles;
                    },
                    kRealWaitMs))
                    << "after " << key.toStdString() << " the page selects "
                    << (now.empty() ? std::string("nothing") : now.front() + " … " + now.back())
                    << " (" << now.size() << " rows)";
            };

            // A click on the fourth row (Tide 04) selects it and gives the list the keys.
            QQuickItem* trackRow = test::namedItem(row, QStringLiteral("trackRow"));
            test::clickWhenStill(trackRow != nullptr ? *trackRow : *row);
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return selectedTitles(*model) == std::vector<std::string>{tide(4)}; },
                kRealWaitMs))
                << "the click selected nothing";
            ASSERT_TRUE(QTest::qWaitFor([&] { return rows->hasActiveFocus(); }, kRealWaitMs))
                << "the click did not give the list the keys";
            EXPECT_TRUE(ringShownAt(*rows, 3, true)) << "the clicked row's focus is not drawn";
            pressAndSee(QStringLiteral("Down"), {tide(5)});
            pressAndSee(QStringLiteral("shift+Down"), {tide(5), tide(6)});
            EXPECT_TRUE(ringShownAt(*rows, 5)) << "the current row's focus is not drawn";
            keepPicture(QStringLiteral("%1-%2").arg(page.name).arg(round));
            test::pressKey(QStringLiteral("Return"));
            EXPECT_TRUE(QTest::qWaitFor([&] { return playingTitle() == tide(6); }, kRealWaitMs))
                << "Return played " << playingTitle();

            // The list follows the current row wherever the keys take it, and it stays there
            // once the rows below have been built and the list has settled.
            const int pageRows = std::max(1, static_cast<int>(rows->height() / 48));
            const struct {
                const char* key;
                int index;
                // The selection runs from this row to `index` (a Shift move); -1 for `index` alone.
                int from;
            } moves[] = {{"End", 29, -1},        {"shift+Up", 28, 29}, {"Home", 0, -1},
                         {"Next", pageRows, -1}, {"Prior", 0, -1},     {"shift+Next", pageRows, 0},
                         {"End", 29, -1}};
            for (const auto& move : moves) {
                SCOPED_TRACE(move.key);
                std::vector<std::string> wanted;
                const int first = move.from < 0 ? move.index : std::min(move.from, move.index);
                const int last = move.from < 0 ? move.index : std::max(move.from, move.index);
                for (int index = first; index <= last; ++index) {
                    wanted.push_back(tide(index + 1));
                }
                pressAndSee(QString::fromLatin1(move.key), wanted);
                EXPECT_TRUE(ringShownAt(*rows, move.index)) << "the current row is out of view";
                QTest::qWait(400);
                EXPECT_TRUE(ringShownAt(*rows, move.index)) << "the list went back up";
            }
            keepPicture(QStringLiteral("%1-end-%2").arg(page.name).arg(round));

            // The menu key, and Shift+F10, open the current row's menu there; Escape closes it.
            pressAndSee(QStringLiteral("Up"), {tide(29)});
            ASSERT_NO_FATAL_FAILURE(
                openMenuByKeys(*rows, 28, QStringLiteral("Get Info"),
                               QStringLiteral("%1-menu-%2").arg(page.name).arg(round)));
            EXPECT_EQ(selectedTitles(*model), std::vector<std::string>{tide(29)});
            EXPECT_EQ(playingTitle(), tide(6)) << "the menu played a row";
            mApplication->windowContext()->select(Destination::Kind::Songs);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return test::shownItem(window(), page.pageName) == nullptr; }, kRealWaitMs));
        }
    }
}

// The open menu's row at `path` (indexes from the top panel down), or null.
QQuickItem* menuRow(QQuickWindow& window, const QList<int>& path) {
    QQuickItem* host = test::namedItem(window.contentItem(), QStringLiteral("contextMenuHost"));
    QQuickItem* panel = host != nullptr ? host->property("panel").value<QQuickItem*>() : nullptr;
    for (int depth = 0; panel != nullptr && depth < path.size(); ++depth) {
        if (depth + 1 == path.size()) {
            return test::namedItem(panel, QStringLiteral("row%1").arg(path[depth]));
        }
        QQuickItem* submenu = test::namedItem(panel, QStringLiteral("submenu"));
        panel = submenu != nullptr ? submenu->property("item").value<QQuickItem*>() : nullptr;
    }
    return nullptr;
}

// A menu the keys open takes them until it closes: Up and Down move its light past the
// separators, Right opens a submenu and Left closes it, Return and Space choose, and the list
// behind it (its selection, its current row, what plays, the Space bar's play and pause) hears
// none of them. Once it closes the list has the keys again.
TEST_F(RealListKeys, AMenuOpenedByTheKeysTakesThemUntilItCloses) {
    QQuickItem* rows = nullptr;
    SongListModel* list = nullptr;
    ASSERT_TRUE(showSongs(rows, list));
    const Player& player = mApplication->player();
    // The song menu in the songs list: Favorite, Add to Playlist (Tides), a separator, Go to
    // Album, Go to Artist, Share…, a separator, Get Info, Remove from Library, a separator,
    // Select.
    struct Press {
        const char* key;
        QList<int> lit;
    };
    const auto walk = [&](const std::vector<Press>& presses) {
        for (const Press& press : presses) {
            test::pressKey(QString::fromLatin1(press.key));
            EXPECT_TRUE(QTest::qWaitFor([&] { return keyPath() == press.lit; },
                                        kRealWaitMs))
                << "after " << press.key;
            QQuickItem* row = menuRow(window(), press.lit);
            EXPECT_TRUE(row != nullptr && QTest::qWaitFor([&] { return row->property("lit").toBool(); },
                                                          kRealWaitMs))
                << "the lit entry is not drawn lit after " << press.key;
        }
    };

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Tide 03 plays from a Return on its row, which stays current and selected.
        test::clickWhenStill(*itemAt(*rows, 2));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rows->hasActiveFocus(); }, kRealWaitMs));
        test::pressKey(QStringLiteral("Return"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return playingTitle() == tide(3) && player.isPlaying(); },
                                    kRealWaitMs));
        const std::vector<std::string> selected{tide(3)};

        test::pressKey(round == 1 ? QStringLiteral("shift+F10") : QStringLiteral("Menu"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return mMenu->isPresented(); }, kRealWaitMs));
        EXPECT_TRUE(keysDrive());
        walk({{"Down", {1}}, {"Down", {3}}, {"Down", {4}}, {"Up", {3}}, {"Up", {1}},
              {"Right", {1, 0}}, {"Left", {1}}, {"Up", {0}}, {"Up", {10}}, {"Up", {8}}});
        keepPicture(QStringLiteral("keys-menu-%1").arg(round));
        walk({{"Down", {10}}, {"Down", {0}}, {"Down", {1}}, {"Right", {1, 0}}, {"Left", {1}},
              {"Up", {0}}});
        EXPECT_EQ(selectedTitles(*list), selected) << "the list moved under the menu";
        EXPECT_EQ(list->currentRow(), 2);
        // Return chooses Favorite, then Space chooses Unfavorite.
        test::pressKey(round == 1 ? QStringLiteral("Return") : QStringLiteral("space"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !mMenu->isPresented(); }, kRealWaitMs))
            << "the choice did not close the menu";
        const QString wanted = round == 1 ? QStringLiteral("1") : QStringLiteral("0");
        EXPECT_EQ(test::libraryAnswer(QStringLiteral("SELECT isFavorite FROM songs WHERE "
                                                     "title = 'Tide 03'"),
                                      wanted),
                  wanted)
            << "the chosen entry did not run";
        EXPECT_EQ(playingTitle(), tide(3)) << "a key reached the list: it played a row";
        EXPECT_TRUE(player.isPlaying()) << "Space reached the play and pause";
        EXPECT_EQ(selectedTitles(*list), selected);

        // Closed, the keys are the list's again.
        pressAndExpect(QStringLiteral("Down"), *list, {tide(4)});
    }

    // A menu the pointer opens lights nothing until the pointer is over it, and the keys
    // are not its: Down moves the list (only Escape is the menu's).
    test::clickScreen(test::stillPoint(*itemAt(*rows, 4)), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return mMenu->isPresented(); }, kRealWaitMs));
    EXPECT_FALSE(keysDrive());
    EXPECT_TRUE(keyPath().isEmpty());
    test::pressKey(QStringLiteral("Escape"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mMenu->isPresented(); }, kRealWaitMs));
}

// The now-playing side's Up Next rows take a click and the same keys.
TEST_F(RealListKeys, UpNextTakesAClickAndTheKeys) {
    mApplication->windowContext()->select(Destination::Kind::Songs);
    QQuickItem* songRows = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            songRows = test::shownItem(window(), QStringLiteral("songRows"));
            return songRows != nullptr && songRows->property("count").toInt() == 30;
        },
        kRealWaitMs));
    QQuickItem* firstSong = nullptr;
    QMetaObject::invokeMethod(songRows, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, firstSong),
                              Q_ARG(int, 0));
    ASSERT_NE(firstSong, nullptr);

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Tide 01 plays from the songs: Up Next lists Tide 02 to Tide 20.
        test::clickWhenStill(*firstSong);
        ASSERT_TRUE(QTest::qWaitFor([&] { return songRows->hasActiveFocus(); }, kRealWaitMs));
        test::pressKey(QStringLiteral("Return"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return playingTitle() == tide(1); }, kRealWaitMs))
            << "the songs' Return played " << playingTitle();
        QQuickItem* upNext = nullptr;
        UpNextModel* model = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                upNext = test::shownItem(window(), QStringLiteral("upNextList"));
                model =
                    upNext != nullptr
                        ? qobject_cast<UpNextModel*>(upNext->property("model").value<QObject*>())
                        : nullptr;
                return model != nullptr && model->rowCount() == 19 && upNext->height() > 80;
            },
            kRealWaitMs))
            << "Up Next is not shown";
        const auto selected = [&] {
            std::vector<std::string> titles;
            for (int row = 0; row < model->rowCount(); ++row) {
                const QModelIndex index = model->index(row);
                if (model->data(index, UpNextModel::SelectedRole).toBool()) {
                    titles.push_back(
                        model->data(index, UpNextModel::TitleRole).toString().toStdString());
                }
            }
            return titles;
        };
        const auto pressAndSee = [&](const QString& key, const std::vector<std::string>& titles) {
            test::pressKey(key);
            std::vector<std::string> now;
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    now = selected();
                    return now == titles;
                },
                kRealWaitMs))
                << "after " << key.toStdString() << " Up Next selects "
                << (now.empty() ? std::string("nothing") : now.front() + " … " + now.back());
        };
        const auto ringShown = [&] {
            return QTest::qWaitFor(
                [&] {
                    QQuickItem* current = nullptr;
                    QMetaObject::invokeMethod(upNext, "itemAtIndex",
                                              Q_RETURN_ARG(QQuickItem*, current),
                                              Q_ARG(int, model->currentRow()));
                    QQuickItem* ring =
                        current != nullptr
                            ? test::namedItem(current, QStringLiteral("keyFocusRing"))
                            : nullptr;
                    return ring != nullptr && ring->isVisible() &&
                           test::whollyInside(*ring, *upNext);
                },
                kRealWaitMs);
        };

        // A click on the second row (Tide 03) selects it and gives Up Next the keys.
        QQuickItem* row = nullptr;
        QMetaObject::invokeMethod(upNext, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row),
                                  Q_ARG(int, 1));
        ASSERT_NE(row, nullptr);
        test::clickWhenStill(*row);
        ASSERT_TRUE(QTest::qWaitFor([&] { return selected() == std::vector<std::string>{tide(3)}; },
                                    kRealWaitMs))
            << "the click selected nothing";
        EXPECT_TRUE(QTest::qWaitFor([&] { return upNext->hasActiveFocus(); }, kRealWaitMs))
            << "the click did not give Up Next the keys";
        EXPECT_TRUE(ringShown()) << "the focus is not drawn";
        EXPECT_EQ(playingTitle(), tide(1)) << "a single click played a row";

        pressAndSee(QStringLiteral("Down"), {tide(4)});
        pressAndSee(QStringLiteral("shift+Down"), {tide(4), tide(5)});
        pressAndSee(QStringLiteral("Up"), {tide(4)});
        EXPECT_TRUE(ringShown()) << "the current row is not in view";
        keepPicture(QStringLiteral("up-next-%1").arg(round));
        pressAndSee(QStringLiteral("End"), {tide(20)});
        EXPECT_TRUE(ringShown()) << "the last row is not scrolled into view";
        pressAndSee(QStringLiteral("Home"), {tide(2)});
        EXPECT_TRUE(ringShown()) << "the first row is not scrolled into view";
        const int page = std::max(1, static_cast<int>(upNext->height() / 40));
        pressAndSee(QStringLiteral("Next"), {tide(2 + page)});
        pressAndSee(QStringLiteral("Prior"), {tide(2)});

        // The menu key, and Shift+F10, open the row's menu; Escape closes it.
        pressAndSee(QStringLiteral("Down"), {tide(3)});
        ASSERT_NO_FATAL_FAILURE(openMenuByKeys(*upNext, 1, QStringLiteral("Share…"),
                                               QStringLiteral("up-next-menu-%1").arg(round)));
        EXPECT_EQ(playingTitle(), tide(1)) << "the menu played a row";

        // Return plays the current row's song where it stands in the queue.
        test::pressKey(QStringLiteral("Return"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return playingTitle() == tide(3); }, kRealWaitMs))
            << "Return played " << playingTitle();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return model->rowCount() > 0 &&
                       model->data(model->index(0), UpNextModel::TitleRole).toString() ==
                           QString::fromStdString(tide(4));
            },
            kRealWaitMs))
            << "the queue did not go on from Tide 03";
    }
}

// The songs list keeps its place. Scrolled to the end, the current row the last: two songs
// removed from the library with the row menu, one at a time, then two refreshes with Ctrl+R. After each, the rows in sight are the
// ones that were (the removed one gone from among them), the current row keeps its song, or
// takes the nearest row left, and lies wholly in view.
TEST_F(RealListKeys, RemovalsAndRefreshesKeepTheListsPlaceAndItsCurrentRow) {
    const auto music = test::temporaryHome() / "Music";
    mApplication->settings().addFolder(QString::fromStdString(music.string()));
    mApplication->windowContext()->select(Destination::Kind::Songs);
    QQuickItem* rows = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            rows = test::shownItem(window(), QStringLiteral("songRows"));
            return rows != nullptr && rows->property("count").toInt() == 30 &&
                   itemAt(*rows, 0) != nullptr;
        },
        kRealWaitMs));
    auto* songs = qobject_cast<SongListModel*>(rows->property("model").value<QObject*>());
    ASSERT_NE(songs, nullptr);
    test::clickWhenStill(*itemAt(*rows, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows->hasActiveFocus(); }, kRealWaitMs));
    test::pressKey(QStringLiteral("End"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return songs->currentRow() == 30 - 1; }, kRealWaitMs));
    const QString top = topTitle(*rows, *songs);
    ASSERT_FALSE(top.isEmpty());
    ASSERT_NE(top, QStringLiteral("Tide 01")) << "End did not scroll the list";
    QString current = titleOf(*songs, songs->currentRow());
    const auto inView = [&](int row) {
        QQuickItem* item = itemAt(*rows, row);
        return item != nullptr && test::whollyInside(*item, *rows);
    };

    // The removals: the row above the current one, from its menu; the menu's click makes it
    // the current row, and with it gone the current row is the one that followed it.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("removal " + std::to_string(round));
        const int count = songs->count();
        const int target = songs->currentRow() - 1;
        ASSERT_GE(target, 0);
        const QString removed = titleOf(*songs, target);
        const QString following = titleOf(*songs, target + 1);
        QQuickItem* row = itemAt(*rows, target);
        ASSERT_NE(row, nullptr);
        test::clickScreen(test::stillPoint(*row), 3);
        ASSERT_TRUE(QTest::qWaitFor([&] { return mMenu->isPresented(); }, kRealWaitMs));
        QQuickItem* panel = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QQuickItem* host =
                    test::namedItem(window().contentItem(), QStringLiteral("contextMenuHost"));
                panel = host != nullptr ? host->property("panel").value<QQuickItem*>() : nullptr;
                return panel != nullptr && panel->isVisible();
            },
            kRealWaitMs));
        const QVariantList items = panel->property("items").toList();
        QQuickItem* remove = nullptr;
        for (int i = 0; i < items.size(); ++i) {
            if (items[i].toMap().value(QStringLiteral("title")).toString() ==
                QStringLiteral("Remove from Library")) {
                remove = test::namedItem(panel, QStringLiteral("row%1").arg(i));
            }
        }
        ASSERT_NE(remove, nullptr) << "no \"Remove from Library\" in the row's menu";
        test::clickAt(*remove);
        QQuickItem* keep = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                keep = test::shownItem(window(), QStringLiteral("keepButton"));
                return keep != nullptr && keep->width() > 0;
            },
            kRealWaitMs))
            << "the removal asks nothing";
        test::clickWhenStill(*keep);
        ASSERT_TRUE(QTest::qWaitFor([&] { return songs->count() == count - 1; }, kRealWaitMs))
            << "\"" << removed.toStdString() << "\" was not removed";
        keepPicture(QStringLiteral("removed-%1").arg(round));
        EXPECT_EQ(titleOf(*songs, songs->currentRow()), following)
            << "the current row is not the nearest row left";
        EXPECT_NE(topTitle(*rows, *songs), QStringLiteral("Tide 01"))
            << "the list went back to its top";
        EXPECT_TRUE(inView(songs->currentRow())) << "the current row left the view";
        current = titleOf(*songs, songs->currentRow());
    }

    // The refreshes: the rows in sight and the current song stay.
    SettingsModel& settings = mApplication->settings();
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("refresh " + std::to_string(round));
        const QString before = topTitle(*rows, *songs);
        ASSERT_TRUE(test::focusWindow(window()));
        test::pressKey(QStringLiteral("ctrl+r"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return settings.isScanning(); }, kRealWaitMs))
            << "Ctrl+R started no refresh";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !settings.isScanning(); }, kRealWaitMs));
        keepPicture(QStringLiteral("refreshed-%1").arg(round));
        EXPECT_EQ(titleOf(*songs, songs->currentRow()), current) << "the current row moved";
        EXPECT_EQ(topTitle(*rows, *songs), before) << "the rows in sight changed";
        EXPECT_TRUE(inView(songs->currentRow())) << "the current row left the view";
    }
}

} // namespace
} // namespace vorrata
