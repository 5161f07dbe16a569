// A song whose file went away, played with the real pointer: the program's own window in an X
// server, a double-click from xdotool on the song's row, what the window says read back from
// its items and the server's screen, the song that plays from playerctl, the library from
// its file. Runs through tests/ui/search/real-keys, which gives it an X server and a session bus
// of its own; elsewhere it skips.
#include "app/Application.h"
#include "database/DesktopLibraryWriter.h"
#include "database/LibraryPaths.h"
#include "database/SettingsStore.h"
#include "library/Track.h"
#include "media/AVAudioMetadataReader.h"
#include "media/LibraryScanner.h"
#include "playback/Player.h"
#include "support/AudioFixture.h"
#include "support/OfflineServices.h"
#include "support/RealApplication.h"
#include "support/RealInput.h"
#include "support/ScannedAlbum.h"
#include "support/Services.h"
#include "support/TestEnvironment.h"
#include "ui/library/LibraryModel.h"
#include "ui/shell/SettingsModel.h"
#include "ui/shell/WindowContext.h"

#include <QGuiApplication>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

Q_IMPORT_QML_PLUGIN(VorrataPlugin)

namespace vorrata {
namespace {

using test::kRealWaitMs;

QString shownText(QQuickWindow& window, const char* name) {
    QQuickItem* item = test::shownItem(window, QString::fromLatin1(name));
    return item != nullptr ? item->property("text").toString() : QString();
}

void removeFileOf(Application& application, const std::string& title) {
    for (const Track& track : application.library()->tracks()) {
        if (track.title == title) {
            std::filesystem::remove(track.filePath);
        }
    }
}

void savePicture(QQuickWindow& window, const char* name) {
    if (const char* folder = std::getenv("VORRATA_REAL_PICTURES")) {
        window.grabWindow().save(QString::fromUtf8(folder) + QLatin1Char('/') +
                                 QString::fromLatin1(name));
    }
}

// On the title, away from the artwork (whose single click plays too).
void doubleClickRow(QQuickItem& row) {
    const QPoint title = test::screenPoint(row, QPointF(row.width() * 0.3, row.height() / 2));
    test::xdotool({QStringLiteral("mousemove"), QString::number(title.x()),
                   QString::number(title.y()), QStringLiteral("click"), QStringLiteral("--repeat"),
                   QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("80"),
                   QStringLiteral("1")});
}

// The song's file deleted after the scan. Played, the window says so, naming it; the queue
// stops on it, with a song after it as at the queue's end, and the panel and its position line
// both name the song that failed; "Remove from Library" then takes it out of the library.
TEST(RealMissingFile, PlayingASongWhoseFileIsGoneSaysSoAndKeepsThePanelTrue) {
    if (!test::onXServer()) {
        GTEST_SKIP() << "needs an X server: run it through tests/ui/search/real-keys";
    }
    VORRATA_REQUIRE_SERVICE("pulse");
    test::scanAlbum(test::temporaryHome() / "Music", {"Anchor", "Beacon", "Current"}, 30);
    Application application(test::offlineApplicationOptions());
    ASSERT_TRUE(test::startJourney(application));
    QQuickWindow& window = *application.window();
    application.windowContext()->select(Destination::Kind::Songs);
    Player& player = application.player();

    struct Round {
        const char* gone;      // the file deleted before this round, and the row played
        const char* named;     // the song the notice names
        const char* panel;     // what the panel shows afterwards
        const char* position;  // the panel's position line
        const char* picture;
    };
    const Round rounds[] = {
        {"Beacon", "Beacon by Ann", "Beacon", "Track 2 of 3", "missing-stops-on-it.png"},
        {"Current", "Current by Ann", "Current", "Track 3 of 3", "missing-stops.png"},
    };
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.gone);
        removeFileOf(application, round.gone);
        QQuickItem* row = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                row = test::songRow(window.contentItem(), QString::fromUtf8(round.gone));
                return row != nullptr && row->width() > 0;
            },
            kRealWaitMs));
        doubleClickRow(*row);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return shownText(window, "playbackProblemHeadline") ==
                           u"This song's file is missing" &&
                       shownText(window, "playbackProblemSong") == QString::fromUtf8(round.named);
            },
            kRealWaitMs))
            << "the notice says \"" << shownText(window, "playbackProblemHeadline").toStdString()
            << "\" about \"" << shownText(window, "playbackProblemSong").toStdString() << "\"";
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return shownText(window, "trackTitle") == QString::fromUtf8(round.panel) &&
                       shownText(window, "positionLine") == QString::fromUtf8(round.position) &&
                       !player.isPlaying() && !player.isOpening();
            },
            kRealWaitMs))
            << "the panel shows \"" << shownText(window, "trackTitle").toStdString() << "\" at \""
            << shownText(window, "positionLine").toStdString() << "\"";
        EXPECT_EQ(shownText(window, "playbackProblemSong"), QString::fromUtf8(round.named))
            << "the notice names the song the queue stopped on";
        QTest::qWait(300);
        savePicture(window, round.picture);
        if (&round != &rounds[std::size(rounds) - 1]) {
            test::clickShown(window, QStringLiteral("playbackProblemOk"));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return test::shownItem(window, QStringLiteral("playbackProblemHeadline")) == nullptr; },
                kRealWaitMs));
        }
    }

    // The song that stopped the queue is taken out of the library from the notice.
    test::clickShown(window, QStringLiteral("playbackProblemRemove"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return shownText(window, "removeMessage").contains(QStringLiteral("Current")) &&
                   test::shownItem(window, QStringLiteral("keepButton")) != nullptr;
        },
        kRealWaitMs))
        << "the removal question asks \"" << shownText(window, "removeMessage").toStdString()
        << "\"";
    EXPECT_EQ(test::shownItem(window, QStringLiteral("playbackProblemHeadline")), nullptr);
    test::clickShown(window, QStringLiteral("keepButton"));
    EXPECT_EQ(test::libraryAnswer(QStringLiteral("select group_concat(title, ',') from (select "
                                                 "title from songs order by title)"),
                                  QStringLiteral("Anchor,Beacon")),
              QStringLiteral("Anchor,Beacon"));
}

// The album's folder renamed while one of its songs plays, the next one already opened to
// follow it without a gap: that one plays, and the queue stops on the song after it, whose
// file is missing, the notice naming it, though more of the folder's songs and one elsewhere
// come after it. The notice's main answer is Refresh Library, with Remove from Library beside
// it. Clicked, the refresh finds the songs at their new place under their ids, nothing is
// recorded as removed, and the queue plays on from the song that failed, from its new place.
// Twice, the second time from the song the first refresh played.
TEST(RealMissingFile, AFolderRenamedWhileItPlaysIsFoundByTheNoticesRefreshWhichPlaysOn) {
    if (!test::onXServer()) {
        GTEST_SKIP() << "needs an X server: run it through tests/ui/search/real-keys";
    }
    VORRATA_REQUIRE_SERVICE("pulse");
    const std::filesystem::path music = test::temporaryHome() / "Music";
    const std::vector<std::string> titles = {"Anchor", "Beacon", "Current", "Drift", "Ember"};
    std::filesystem::create_directories(music / "Harbour");
    std::filesystem::create_directories(music / "Bonus");
    for (size_t i = 0; i < titles.size(); ++i) {
        test::makeAudioFile(music / "Harbour", "song" + std::to_string(i),
                            test::AudioSpec()
                                .format("flac")
                                .seconds(5)
                                .tag("title", titles[i])
                                .tag("artist", "Ann")
                                .tag("album", "Harbour")
                                .tag("track", std::to_string(i + 1)));
    }
    // The album's last song lies in a folder of its own, which stays where it is.
    test::makeAudioFile(music / "Bonus", "song9",
                        test::AudioSpec()
                            .format("flac")
                            .seconds(5)
                            .tag("title", "Zephyr")
                            .tag("artist", "Ann")
                            .tag("album", "Harbour")
                            .tag("track", "9"));
    {
        DesktopLibraryWriter writer;
        AVAudioMetadataReader tags;
        writer.applyScan(
            LibraryScanner(tags, LibraryPaths::artDirectory()).scan({music}, writer.scanRecord()));
        SettingsStore(writer.database()).setMusicDirectories({music.string()});
    }
    const QString ids =
        QStringLiteral("select group_concat(id, ',') from (select id from songs order by title)");
    const QString stored = test::libraryRows(ids);
    ASSERT_EQ(stored.count(u','), 5) << stored.toStdString();
    Application application(test::offlineApplicationOptions());
    // The keyboard only once the start-up refresh is over.
    ASSERT_TRUE(test::startJourney(application, {.focus = false}));
    QQuickWindow& window = *application.window();
    SettingsModel& settings = application.settings();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !settings.isScanning() && settings.scanProgress().startsWith(u"Library updated");
        },
        kRealWaitMs));
    ASSERT_TRUE(test::focusWindow(window));
    application.windowContext()->select(Destination::Kind::Songs);
    Player& player = application.player();
    // Every song the panel came to, in order.
    QStringList reached;
    QObject::connect(&player, &Player::currentTrackChanged, &player, [&] {
        if (player.currentTrack()) {
            reached.append(QString::fromStdString(player.currentTrack()->title));
        }
    });
    QQuickItem* row = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            row = test::songRow(window.contentItem(), QStringLiteral("Anchor"));
            return row != nullptr && row->width() > 0;
        },
        kRealWaitMs));
    (void)test::stillPoint(*row);
    doubleClickRow(*row);

    std::filesystem::path folder = music / "Harbour";
    struct Round {
        const char* renamed;
        const char* playing; // the song playing as its folder is renamed
        const char* opened;  // the next, already opened to follow it
        const char* failed;  // the one after, which the queue stops on
    };
    for (const Round& round : {Round{"Harbour (2009)", "Anchor", "Beacon", "Current"},
                               Round{"Harbour (Live)", "Current", "Drift", "Ember"}}) {
        SCOPED_TRACE(round.renamed);
        const QString playing = QString::fromUtf8(round.playing);
        const QString failed = QString::fromUtf8(round.failed);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return player.isPlaying() && shownText(window, "trackTitle") == playing &&
                       player.hasArmedTrack();
            },
            kRealWaitMs));
        std::filesystem::rename(folder, music / round.renamed);
        folder = music / round.renamed;
        reached.clear();
        // The songs play to their ends; the one after the opened one cannot be opened.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return shownText(window, "playbackProblemHeadline") ==
                           u"This song's file is missing" &&
                       !player.isPlaying() && !player.isOpening();
            },
            2 * kRealWaitMs));
        EXPECT_EQ(shownText(window, "playbackProblemSong"), failed + QStringLiteral(" by Ann"))
            << "the notice names the first song that failed";
        EXPECT_EQ(shownText(window, "trackTitle"), failed);
        EXPECT_EQ(reached, (QStringList{QString::fromUtf8(round.opened), failed}))
            << "the queue went no further than the song that failed";
        QQuickItem* refresh = test::shownItem(window, QStringLiteral("playbackProblemRefresh"));
        QQuickItem* remove = test::shownItem(window, QStringLiteral("playbackProblemRemove"));
        ASSERT_NE(refresh, nullptr);
        ASSERT_NE(remove, nullptr);
        EXPECT_TRUE(refresh->property("prominent").toBool());
        EXPECT_FALSE(remove->property("prominent").toBool());
        // A folder renamed is not away: the notice says nothing of it.
        EXPECT_EQ(test::shownItem(window, QStringLiteral("playbackProblemFolderAway")), nullptr);
        QTest::qWait(300);
        savePicture(window, "missing-refresh.png");
        test::clickShown(window, QStringLiteral("playbackProblemRefresh"));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return player.isPlaying() && shownText(window, "trackTitle") == failed &&
                       player.currentTrack() &&
                       player.currentTrack()->filePath.starts_with(folder.string() + "/");
            },
            kRealWaitMs))
            << "the panel shows \"" << shownText(window, "trackTitle").toStdString() << "\" from "
            << (player.currentTrack() ? player.currentTrack()->filePath : std::string("nothing"));
        EXPECT_EQ(test::shownItem(window, QStringLiteral("playbackProblemHeadline")), nullptr);
        EXPECT_EQ(test::libraryAnswer(ids, stored), stored);
        EXPECT_EQ(test::libraryAnswer(QStringLiteral("select count(*) from removed_files"),
                                      QStringLiteral("0")),
                  QStringLiteral("0"));
    }
}

} // namespace
} // namespace vorrata
