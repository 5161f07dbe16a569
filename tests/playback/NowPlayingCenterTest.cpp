#include "playback/NowPlayingCenter.h"

#include "PlayableTrack.h"
#include "PlayerSettle.h"
#include "audio/OfflineOutput.h"
#include "library/RandomSource.h"
#include "playback/Player.h"
#include "support/AudioFixture.h"
#include "support/ManualClock.h"
#include "support/Services.h"
#include "support/TestEnvironment.h"

#include <QDBusObjectPath>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace vorrata {
namespace {

using test::AudioSpec;

Track makeTrack(const std::string& id, const std::string& title, const std::filesystem::path& file,
                std::optional<std::string> art = std::nullopt) {
    Track track = test::playableTrack(id, file);
    track.title = title;
    track.durationMs = 40000;
    track.albumArtPath = std::move(art);
    return track;
}

// Runs playerctl against our player while this thread keeps serving the bus, which a
// blocking wait would not: playerctl would wait for our answers forever.
QString playerctl(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("playerctl"),
                  QStringList{QStringLiteral("-p"), QStringLiteral("vorrata")} + arguments);
    EXPECT_TRUE(process.waitForStarted(5000)) << "playerctl did not start";
    const bool done =
        QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000);
    EXPECT_TRUE(done) << "playerctl " << arguments.join(' ').toStdString() << " did not finish";
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

struct Fixture {
    test::ManualClock clock;
    OfflineOutput* output = new OfflineOutput;
    Player player{std::unique_ptr<AudioOutput>(output), clock, makeSeededRandom(3)};
    NowPlayingCenter center;
    std::filesystem::path folder = test::makeTemporaryFolder("mpris");

    Fixture() {
        center.setPlayer(&player);
        player.setOnStateChange([this] { center.update(); });
        player.setOnPositionTick([this] { center.updateElapsed(); });
    }

    // Starts open their file on the player's worker; this waits for the track to start.
    void settle() { ASSERT_TRUE(test::settle(player)); }
};

TEST(NowPlayingCenter, PlayerctlSeesTheTrackAndDrivesTheTransport) {
    VORRATA_REQUIRE_SERVICE("dbus");
    Fixture f;
    ASSERT_TRUE(f.center.install());
    auto audio = AudioSpec().format("flac").seconds(40).tone(0);
    auto a = test::makeAudioFile(f.folder, "a", audio);
    auto b = test::makeAudioFile(f.folder, "b", AudioSpec(audio).seconds(1));
    f.player.play({makeTrack("a", "Señal uno", a), makeTrack("b", "Two", b)}, 0, false,
                  std::nullopt);
    f.settle();

    EXPECT_EQ(playerctl({"metadata", "title"}), QStringLiteral("Señal uno"));
    EXPECT_EQ(playerctl({"status"}), QStringLiteral("Playing"));

    playerctl({"play-pause"});
    EXPECT_FALSE(f.player.isPlaying());
    EXPECT_EQ(playerctl({"status"}), QStringLiteral("Paused"));
    playerctl({"play-pause"});
    EXPECT_TRUE(f.player.isPlaying());

    QSignalSpy seeked(&f.center, &NowPlayingCenter::seeked);
    playerctl({"position", "30"});
    EXPECT_EQ(f.player.positionSec(), 30.0);
    EXPECT_EQ(f.player.seekCount(), 1);
    ASSERT_EQ(seeked.count(), 1);
    EXPECT_EQ(seeked.at(0).at(0).toLongLong(), 30000000);
    EXPECT_NEAR(playerctl({"position"}).toDouble(), 30.0, 0.1);

    playerctl({"next"});
    f.settle();
    EXPECT_EQ(f.player.currentIndex(), 1);
    EXPECT_EQ(playerctl({"metadata", "title"}), QStringLiteral("Two"));
    playerctl({"previous"});
    f.settle();
    EXPECT_EQ(f.player.currentIndex(), 0);
    EXPECT_EQ(f.player.positionSec(), 0.0);
}

TEST(NowPlayingCenter, SetPositionForAnotherTrackOrOutsideTheTrackIsIgnored) {
    VORRATA_REQUIRE_SERVICE("dbus");
    Fixture f;
    auto a = test::makeAudioFile(f.folder, "a", AudioSpec().format("flac").seconds(40).tone(0));
    f.player.play({makeTrack("a b/c", "A", a)}, 0, false, std::nullopt);
    f.settle();
    const QString path = f.center.currentTrackPath();
    EXPECT_TRUE(QDBusObjectPath(path).path() == path) << path.toStdString();
    struct Row {
        const char* name;
        QString track;
        qlonglong position;
        int seekCount;
    };
    const Row rows[] = {
        {"another track", QStringLiteral("/org/vorrata/track/tother"), 10000000, 0},
        {"negative", path, -1, 0},
        {"past the end", path, 41000000, 0},
        {"this track", path, 10000000, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        f.center.requestSetPosition(row.track, row.position);
        EXPECT_EQ(f.player.seekCount(), row.seekCount);
    }
    EXPECT_EQ(f.player.positionSec(), 10.0);
}

TEST(NowPlayingCenter, MetadataNamesArtOnlyWhenTheImageExists) {
    Fixture f;
    auto a = test::makeAudioFile(f.folder, "a", AudioSpec().format("flac").seconds(1).tone(0));
    const auto art = f.folder / "cover.jpg";
    QFile file(QString::fromStdString(art.string()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\xff\xd8\xff");
    file.close();
    struct Row {
        const char* name;
        std::optional<std::string> art;
        bool hasArt;
    };
    const Row rows[] = {
        {"no art", std::nullopt, false},
        {"missing file", (f.folder / "gone.jpg").string(), false},
        {"a folder", f.folder.string(), false},
        {"existing file", art.string(), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        f.player.play({makeTrack("a", "A", a, row.art)}, 0, false, std::nullopt);
        f.settle();
        const auto metadata = f.center.metadata();
        EXPECT_EQ(metadata.contains(QStringLiteral("mpris:artUrl")), row.hasArt);
        if (row.hasArt) {
            EXPECT_EQ(metadata.value(QStringLiteral("mpris:artUrl")).toString(),
                      QStringLiteral("file://") + QString::fromStdString(art.string()));
        }
        EXPECT_EQ(metadata.value(QStringLiteral("mpris:length")).toLongLong(), 1000000);
    }
}

TEST(NowPlayingCenter, WithoutAPlayerItPublishesStoppedAndIgnoresRequests) {
    Fixture f;
    EXPECT_EQ(f.center.playbackStatus(), QStringLiteral("Stopped"));
    EXPECT_TRUE(f.center.metadata().isEmpty());
    f.center.requestPlayPause();
    EXPECT_FALSE(f.player.isPlaying()) << "an empty queue plays nothing";

    auto a = test::makeAudioFile(f.folder, "a", AudioSpec().format("flac").seconds(1).tone(0));
    f.player.play({makeTrack("a", "A", a)}, 0, false, std::nullopt);
    f.settle();
    EXPECT_EQ(f.center.playbackStatus(), QStringLiteral("Playing"));
    f.center.requestPlay();
    EXPECT_TRUE(f.player.isPlaying()) << "play while playing changes nothing";
    f.center.requestPause();
    f.center.requestPause();
    EXPECT_FALSE(f.player.isPlaying()) << "pause while paused changes nothing";
    EXPECT_EQ(f.center.playbackStatus(), QStringLiteral("Paused"));

    auto gone = std::make_unique<Player>(std::make_unique<OfflineOutput>(), f.clock);
    f.center.setPlayer(gone.get());
    gone.reset();
    EXPECT_EQ(f.center.playbackStatus(), QStringLiteral("Stopped"));
    EXPECT_TRUE(f.center.metadata().isEmpty());
    f.center.requestNext(); // must not touch a destroyed player
}

} // namespace
} // namespace vorrata
