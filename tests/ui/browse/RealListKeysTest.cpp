// The songs screen's list under real keys: a row clicked with the real pointer, then the arrows,
// Shift, Home, End, Page Down, Return, the menu key and Shift+F10 pressed with xdotool, and
// Return in the list's search; what is selected is read from the list's model, what plays from
// the player. Runs through tests/ui/search/real-keys, which gives it an X server and a session
// bus of its own; elsewhere it skips.
#include "app/Application.h"
#include "playback/Player.h"
#include "support/OfflineServices.h"
#include "support/RealInput.h"
#include "support/ScannedAlbum.h"
#include "support/Services.h"
#include "support/TestEnvironment.h"
#include "ui/browse/SongListModel.h"
#include "ui/kit/NeonContextMenuModel.h"
#include "ui/kit/NeonMenuEntry.h"
#include "ui/nowplaying/UpNextModel.h"
#include "ui/shell/WindowContext.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

Q_IMPORT_QML_PLUGIN(VorrataPlugin)

namespace vorrata {
namespace {

using test::kRealWaitMs;

class RealListKeys : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != u"xcb") {
            GTEST_SKIP() << "needs an X server: run it through tests/ui/search/real-keys";
        }
        VORRATA_REQUIRE_SERVICE("pulse");
        std::vector<std::string> titles;
        for (int i = 1; i <= 30; ++i) {
            // Two digits, so the title order is the number order.
            titles.push_back("Tide " + std::string(i < 10 ? "0" : "") + std::to_string(i));
        }
        // Long enough that nothing moves on by itself while the keys are pressed.
        test::scanAlbum(test::temporaryHome() / "Music", titles, 90);
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        Application::Options options;
        options.services = test::offlineServices();
        options.memoryKeyStore = true;
        mApplication = std::make_unique<Application>(std::move(options));
        ASSERT_TRUE(mApplication->start());
        ASSERT_TRUE(QTest::qWaitFor([&] { return mApplication->isLibraryShown(); }, kRealWaitMs));
        window().setPosition(0, 0);
        window().resize(1360, 800);
        test::pointerTo(QPoint(1590, 990));
        ASSERT_TRUE(test::focusWindow(window()));
        mMenu = NeonContextMenuModel::of(&window());
    }

    void TearDown() override {
        if (HasFailure() && mApplication) {
            const QString picture = QDir::temp().filePath(
                QStringLiteral("real-list-keys-%1.png").arg(QCoreApplication::applicationPid()));
            test::grabScreen(QRect(0, 0, 1600, 1000)).save(picture);
            std::cerr << "the screen: " << picture.toStdString() << '\n';
        }
        mApplication.reset();
    }

    QQuickWindow& window() { return *mApplication->window(); }

    // The selected rows' titles, in row order.
    std::vector<std::string> selectedTitles(SongListModel& list) {
        std::vector<std::string> titles;
        for (int row = 0; row < list.rowCount(); ++row) {
            const QModelIndex index = list.index(row);
            if (list.data(index, SongListModel::SelectedRole).toBool()) {
                titles.push_back(
                    list.data(index, SongListModel::TitleRole).toString().toStdString());
            }
        }
        return titles;
    }
    // Presses `key` and waits until the selection is `titles`.
    void pressAndExpect(const QString& key, SongListModel& list,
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
    [[nodiscard]] std::string playingTitle() {
        const auto& track = mApplication->player().currentTrack();
        return track ? track->title : std::string();
    }
    void keepPicture(const QString& name) {
        if (const QByteArray folder = qgetenv("VORRATA_REAL_LIST_PICTURES"); !folder.isEmpty()) {
            test::settledGrab(QRect(window().position(), window().size()))
                .save(QDir(QString::fromLocal8Bit(folder)).filePath(name + ".png"));
        }
    }

    std::unique_ptr<Application> mApplication;
    NeonContextMenuModel* mMenu = nullptr;
};

static std::string tide(int n) {
    return "Tide " + std::string(n < 10 ? "0" : "") + std::to_string(n);
}

TEST_F(RealListKeys, ArrowsShiftHomeEndPagesReturnAndTheMenuKeyWorkTheSongList) {
    mApplication->windowContext()->selectNamed(QStringLiteral("songs"));
    QQuickItem* rows = nullptr;
    SongListModel* list = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            rows = test::shownItem(window(), QStringLiteral("songRows"));
            list = rows != nullptr
                       ? qobject_cast<SongListModel*>(rows->property("model").value<QObject*>())
                       : nullptr;
            return list != nullptr && list->count() == 30 && list->controller().indexReady();
        },
        kRealWaitMs));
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
        for (const QString& key : {QStringLiteral("Menu"), QStringLiteral("shift+F10")}) {
            SCOPED_TRACE(key.toStdString());
            test::pressKey(key);
            ASSERT_TRUE(QTest::qWaitFor([&] { return mMenu->isPresented(); }, kRealWaitMs))
                << "no menu";
            const QStringList titles = menuTitles(mMenu->entries());
            EXPECT_TRUE(titles.contains(QStringLiteral("Get Info")))
                << titles.join(',').toStdString();
            test::pressKey(QStringLiteral("Escape"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !mMenu->isPresented(); }, kRealWaitMs));
        }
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

// An album's page and an artist's page take the same keys from their rows.
TEST_F(RealListKeys, AnAlbumAndAnArtistPageTakeTheKeys) {
    const std::vector<Track> tracks = mApplication->library()->tracks();
    ASSERT_FALSE(tracks.empty());
    struct Page {
        const char* name;
        QString rowsName;
        std::function<void()> open;
    };
    const std::vector<Page> pages{
        {"album", QStringLiteral("albumRows"),
         [&] {
             mApplication->windowContext()->openAlbum(QString::fromStdString(tracks[0].albumId));
         }},
        {"artist", QStringLiteral("artistRows"),
         [&] {
             mApplication->windowContext()->openArtist(QString::fromStdString(tracks[0].artistId));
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
                    rows = test::shownItem(window(), page.rowsName);
                    if (rows == nullptr || rows->property("count").toInt() < 30) {
                        return false;
                    }
                    QMetaObject::invokeMethod(rows, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row),
                                              Q_ARG(int, 3));
                    return row != nullptr && row->height() > 0;
                },
                kRealWaitMs))
                << "the page shows no rows";
            QQuickItem* trackRow = test::namedItem(row, QStringLiteral("trackRow"));
            ASSERT_NE(trackRow, nullptr);
            test::clickWhenStill(*trackRow);
            ASSERT_TRUE(QTest::qWaitFor([&] { return rows->hasActiveFocus(); }, kRealWaitMs))
                << "the click did not give the list the keys";
            test::pressKey(QStringLiteral("Down"));
            test::pressKey(QStringLiteral("shift+Down"));
            QQuickItem* ring = nullptr;
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    QQuickItem* current = nullptr;
                    QMetaObject::invokeMethod(rows, "itemAtIndex",
                                              Q_RETURN_ARG(QQuickItem*, current), Q_ARG(int, 5));
                    ring = current != nullptr
                               ? test::namedItem(current, QStringLiteral("keyFocusRing"))
                               : nullptr;
                    return ring != nullptr && ring->isVisible();
                },
                kRealWaitMs))
                << "the current row's focus is not drawn";
            keepPicture(QStringLiteral("%1-%2").arg(page.name).arg(round));
            test::pressKey(QStringLiteral("Return"));
            EXPECT_TRUE(QTest::qWaitFor([&] { return playingTitle() == tide(6); }, kRealWaitMs))
                << "Return played " << playingTitle();

            // The list follows the current row wherever the keys take it, and it stays there
            // once the rows below have been built and the list has settled.
            const auto currentShown = [&](int index) {
                return QTest::qWaitFor(
                    [&] {
                        QQuickItem* current = nullptr;
                        QMetaObject::invokeMethod(rows, "itemAtIndex",
                                                  Q_RETURN_ARG(QQuickItem*, current),
                                                  Q_ARG(int, index));
                        QQuickItem* shownRing =
                            current != nullptr
                                ? test::namedItem(current, QStringLiteral("keyFocusRing"))
                                : nullptr;
                        return shownRing != nullptr && shownRing->isVisible() &&
                               test::whollyInside(*shownRing, *rows);
                    },
                    kRealWaitMs);
            };
            const int pageRows = std::max(1, static_cast<int>(rows->height() / 48));
            const struct {
                const char* key;
                int index;
            } moves[] = {{"End", 29}, {"Home", 0}, {"Next", pageRows}, {"End", 29}};
            for (const auto& move : moves) {
                SCOPED_TRACE(move.key);
                test::pressKey(QString::fromLatin1(move.key));
                EXPECT_TRUE(currentShown(move.index)) << "the current row is out of view";
                QTest::qWait(400);
                EXPECT_TRUE(currentShown(move.index)) << "the list went back up";
            }
            keepPicture(QStringLiteral("%1-end-%2").arg(page.name).arg(round));
            test::pressKey(QStringLiteral("Menu"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return mMenu->isPresented(); }, kRealWaitMs))
                << "the menu key opened no menu";
            test::pressKey(QStringLiteral("Escape"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !mMenu->isPresented(); }, kRealWaitMs));
            mApplication->windowContext()->selectNamed(QStringLiteral("songs"));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return test::shownItem(window(), page.rowsName) == nullptr; }, kRealWaitMs));
        }
    }
}

// The now-playing side's Up Next rows take a click and the same keys.
TEST_F(RealListKeys, UpNextTakesAClickAndTheKeys) {
    mApplication->windowContext()->selectNamed(QStringLiteral("songs"));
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
        for (const QString& key : {QStringLiteral("Menu"), QStringLiteral("shift+F10")}) {
            SCOPED_TRACE(key.toStdString());
            test::pressKey(key);
            ASSERT_TRUE(QTest::qWaitFor([&] { return mMenu->isPresented(); }, kRealWaitMs))
                << "no menu";
            const QStringList titles = menuTitles(mMenu->entries());
            EXPECT_TRUE(titles.contains(QStringLiteral("Share…")))
                << titles.join(',').toStdString();
            keepPicture(QStringLiteral("up-next-menu-%1").arg(round));
            test::pressKey(QStringLiteral("Escape"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !mMenu->isPresented(); }, kRealWaitMs));
        }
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

} // namespace
} // namespace vorrata
