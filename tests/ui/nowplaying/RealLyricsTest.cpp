// The timed lyrics under the real pointer: the wheel turned over them with xdotool, and a seek
// made while paused through the media keys' bus (playerctl) and through a real click on the
// scrubber; the lit line read from the lyrics' controller, the clock from the scrubber. Runs
// through tests/ui/search/real-keys, which gives it an X server and a session bus of its own;
// elsewhere it skips.
#include "app/Application.h"
#include "database/DesktopLibraryWriter.h"
#include "lyrics_text/LRCLIBRecord.h"
#include "playback/Player.h"
#include "support/OfflineServices.h"
#include "support/RealApplication.h"
#include "support/RealInput.h"
#include "support/ScannedAlbum.h"
#include "support/Services.h"
#include "support/TestEnvironment.h"
#include "ui/library/LibraryModel.h"
#include "ui/shell/WindowContext.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

Q_IMPORT_QML_PLUGIN(VorrataPlugin)

namespace vorrata {
namespace {

using test::kRealWaitMs;

// Lines at 1, 3 and 6 seconds, then one a second to the song's end: more than the pane shows.
QString lyrics() {
    QString lrc = QStringLiteral("[00:01.00]One\n[00:03.00]Three\n[00:06.00]Six\n");
    for (int second = 7; second < 40; ++second) {
        lrc += QStringLiteral("[00:%1.00]Line %2\n").arg(second, 2, 10, QLatin1Char('0')).arg(second);
    }
    return lrc;
}

class RealLyrics : public test::RealWindowTest {
protected:
    void SetUp() override {
        RealWindowTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        keepScreenAs = QStringLiteral("real-lyrics");
        VORRATA_REQUIRE_SERVICE("pulse");
        test::scanAlbum(test::temporaryHome() / "Music", {"Harbour Lights"}, 40);
        ASSERT_TRUE(startWindow(test::offlineApplicationOptions(), {.parkPointer = true}));
        // The screen's full height, so the now-playing side has room for lines.
        window().resize(1360, 1000);
        const std::vector<Track> tracks = mApplication->library()->tracks();
        ASSERT_EQ(tracks.size(), 1U);
        LRCLIBRecord record;
        record.id = 1;
        record.trackName = "Harbour Lights";
        record.artistName = "Ann";
        record.syncedLyrics = lyrics().toStdString();
        DesktopLibraryWriter().chooseLyrics(tracks.front().id, record, 1700000000);
        // Playing, the lyrics tab chosen with a click.
        mApplication->player().play(tracks, 0, false, std::nullopt);
        ASSERT_TRUE(QTest::qWaitFor([&] { return mApplication->player().isPlaying(); },
                                    kRealWaitMs));
        QQuickItem* tab = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                tab = test::namedItem(window().contentItem(), QStringLiteral("lyricsTab"), true);
                return tab != nullptr && tab->width() > 0;
            },
            kRealWaitMs))
            << "no lyrics tab";
        test::clickWhenStill(*tab);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                mList = test::namedItem(window().contentItem(), QStringLiteral("timedList"), true);
                return mList != nullptr && mList->property("count").toInt() == 36 &&
                       mList->height() > 200;
            },
            kRealWaitMs))
            << "the timed lyrics are not shown";
        mTimed = mList->parentItem()->parentItem()->property("timed").value<QObject*>();
        ASSERT_NE(mTimed, nullptr);
    }

    [[nodiscard]] int litLine() const { return mTimed->property("activeIndex").toInt(); }
    [[nodiscard]] bool following() const { return mTimed->property("following").toBool(); }
    [[nodiscard]] double contentY() const { return mList->property("contentY").toDouble(); }

    void keepPicture(const QString& name) {
        if (const QByteArray folder = qgetenv("VORRATA_REAL_PICTURES"); !folder.isEmpty()) {
            test::settledGrab(QRect(window().position(), window().size()))
                .save(QDir(QString::fromLocal8Bit(folder)).filePath(name + ".png"));
        }
    }

    QQuickItem* mList = nullptr;
    QObject* mTimed = nullptr;
};

// The wheel over the lines scrolls them, as a drag does, and following pauses; a click on a line
// follows again, and the wheel scrolls again. Then lines at 1, 3 and 6 s; played from 7 s for
// 1.5 s, paused, then sought to 2 s (through the media keys' bus, then with a click on the
// scrubber): the 1 s line is lit, and stays lit while paused, and the clock reads 0:02.
TEST_F(RealLyrics, TheWheelScrollsTheLinesAndASeekWhilePausedLightsTheLineOfItsPlace) {
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(QTest::qWaitFor([&] { return following(); }, kRealWaitMs));
        // Once the glide to the lit line is over.
        (void)test::settledGrab(QRect(test::screenPoint(*mList, QPointF(0, 0)),
                                      QSize(static_cast<int>(mList->width()),
                                            static_cast<int>(mList->height()))));
        const double before = contentY();
        test::pointerTo(test::screenPoint(*mList));
        const QString wheel = round == 1 ? QStringLiteral("5") : QStringLiteral("4");
        if (round == 2) {
            // Up needs room above: first down a good way.
            test::xdotool({QStringLiteral("click"), QStringLiteral("--repeat"),
                           QStringLiteral("6"), QStringLiteral("5")});
            EXPECT_TRUE(QTest::qWaitFor([&] { return contentY() > before + 100; }, kRealWaitMs));
        }
        const double from = contentY();
        test::xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("3"),
                       wheel});
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return round == 1 ? contentY() > from + 20 : contentY() < from - 20; },
            kRealWaitMs))
            << "the wheel did not scroll the lines: " << from << " to " << contentY();
        EXPECT_FALSE(following()) << "following went on under the wheel";
        keepPicture(QStringLiteral("lyrics-wheel-%1").arg(round));
        // A click on a line in view seeks there and follows again.
        QQuickItem* line = nullptr;
        QMetaObject::invokeMethod(mList, "itemAt", Q_RETURN_ARG(QQuickItem*, line),
                                  Q_ARG(qreal, mList->width() / 2),
                                  Q_ARG(qreal, contentY() + mList->height() / 2));
        if (line == nullptr) {
            ADD_FAILURE() << "no line in the middle of the view";
            break;
        }
        test::clickWhenStill(*line);
    }

    Player& player = mApplication->player();
    QQuickItem* slider =
        test::namedItem(window().contentItem(), QStringLiteral("scrubSlider"), true);
    QQuickItem* elapsed =
        test::namedItem(window().contentItem(), QStringLiteral("elapsedText"), true);
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(elapsed, nullptr);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round == 1 ? "through the bus" : "with the scrubber");
        player.seek(7.0);
        if (!player.isPlaying()) {
            ASSERT_TRUE(player.togglePlayPause());
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return player.currentPosition() >= 8.5; },
                                    kRealWaitMs));
        test::runReal(QStringLiteral("playerctl"),
                      {QStringLiteral("-p"), QStringLiteral("vorrata"), QStringLiteral("pause")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !player.isPlaying(); }, kRealWaitMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return litLine() >= 3; }, kRealWaitMs))
            << "the line of 8.5 s is not lit";
        const int seeks = player.seekCount();
        if (round == 1) {
            test::runReal(QStringLiteral("playerctl"),
                          {QStringLiteral("-p"), QStringLiteral("vorrata"),
                           QStringLiteral("position"), QStringLiteral("2")});
        } else {
            // 2 s of 40 along the scrubber.
            test::clickScreen(test::screenPoint(
                *slider, QPointF(slider->width() * 2.0 / 40.0, slider->height() / 2)));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return player.seekCount() == seeks + 1; },
                                    kRealWaitMs))
            << "no seek";
        ASSERT_GT(player.positionSec(), 1.0);
        ASSERT_LT(player.positionSec(), 3.0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return litLine() == 0; }, kRealWaitMs))
            << "the lit line is " << litLine();
        for (int look = 0; look < 6; ++look) {
            QTest::qWait(100);
            EXPECT_EQ(litLine(), 0) << "look " << look;
        }
        EXPECT_EQ(elapsed->property("text").toString(), QStringLiteral("0:02"));
        EXPECT_FALSE(player.isPlaying());
        keepPicture(QStringLiteral("lyrics-seek-%1").arg(round));
    }
}

} // namespace
} // namespace vorrata
