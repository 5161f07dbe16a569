/*
 * Checks the desktop's media controls from both ends: playerctl and a listening bus connection act
 * as the desktop, while a Player with a manual clock and offline output does the playing. A
 * request goes from the bus through NowPlayingCenter to the player; the player's callbacks then
 * make the center publish what changed. The tests that need the bus call install() first, and the
 * others call the center's request methods directly. Tracks open on a worker, so settle() has to
 * follow a play or a skip before the state is read.
 */
#include "playback/NowPlayingCenter.h"

#include "PlayableTrack.h"
#include "support/PlayerSettle.h"
#include "audio/OfflineOutput.h"
#include "library/RandomSource.h"
#include "playback/Player.h"
#include "support/AudioFixture.h"
#include "support/ManualClock.h"
#include "support/Services.h"
#include "support/TestEnvironment.h"

#include <QDBusConnection>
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

// The 40000 ms is a fixed claim that need not match the file, which lets a test tell the track's
// stated length from the length of the audio itself.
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
    // The -p option limits playerctl to our player, so another one running on the same session bus
    // cannot answer.
    process.start(QStringLiteral("playerctl"),
                  QStringList{QStringLiteral("-p"), QStringLiteral("vorrata")} + arguments);
    EXPECT_TRUE(process.waitForStarted(5000)) << "playerctl did not start";
    // qWaitFor runs the event loop while it polls the process. By the time playerctl has exited
    // its request has been served, so callers can check the player right after this function
    // returns.
    const bool done =
        QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000);
    EXPECT_TRUE(done) << "playerctl " << arguments.join(' ').toStdString() << " did not finish";
    // Failures are recorded with EXPECT because the fatal ASSERT forms cannot be used in a
    // function that returns a value.
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Records the player interface's PropertiesChanged signals as a desktop panel receives
// them: on a bus connection of its own.
class ChangeListener : public QObject {
    Q_OBJECT

public:
    // The connection has a name of its own because Qt keeps connections by name; the default
    // session connection would be shared with the code under test.
    ChangeListener()
        : mBus(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                             QStringLiteral("mpris-listener"))) {
        // The empty service name matches signals from any sender, so the object path and interface
        // do the filtering.
        mBus.connect(QString(), QString::fromLatin1(NowPlayingCenter::kObjectPath),
                     QStringLiteral("org.freedesktop.DBus.Properties"),
                     QStringLiteral("PropertiesChanged"), this,
                     SLOT(changed(QString, QVariantMap, QStringList)));
    }
    // Removes the name from Qt's list, so that a later listener opens a new connection under it.
    ~ChangeListener() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("mpris-listener"));
    }

    /** Waits for a signal announcing `property` as `value`, dropping the ones before it. */
    bool waitFor(const QString& property, const QVariant& value) {
        return QTest::qWaitFor(
            [&] {
                // Consumes the queue up to and including the match and leaves later changes in
                // place. Waits must therefore be written in the order the changes happen: after
                // waiting for Shuffle false, an earlier LoopStatus is gone.
                while (!mChanges.isEmpty()) {
                    const QVariantMap change = mChanges.takeFirst();
                    if (change.contains(property) && change.value(property) == value) {
                        return true;
                    }
                }
                return false;
            },
            5000);
    }

public slots:
    // The parameter types must agree with the SLOT string above, which Qt matches by text at run
    // time. PropertiesChanged serves every interface on the object, so those other than the
    // player's are dropped here.
    void changed(const QString& interface, const QVariantMap& properties, const QStringList&) {
        if (interface == QStringLiteral("org.mpris.MediaPlayer2.Player")) {
            mChanges.append(properties);
        }
    }

private:
    QDBusConnection mBus;
    QList<QVariantMap> mChanges;
};

// Members are initialised in the order they are declared, so clock and output must stay above
// player, which is built from them. The player owns the output; the pointer here is only a view of
// it. A fixed seed makes the shuffled order repeat from run to run.
struct Fixture {
    test::ManualClock clock;
    OfflineOutput* output = new OfflineOutput;
    Player player{std::unique_ptr<AudioOutput>(output), clock, makeSeededRandom(3)};
    NowPlayingCenter center;
    std::filesystem::path folder = test::makeTemporaryFolder("mpris");

    Fixture() {
        center.setPlayer(&player);
        // These two callbacks are the only link from the player back to the center in these tests.
        // Without the first, a change made on the player itself would not be announced.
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
    // playerctl takes seconds while the interface counts microseconds, so 30 arrives as a position
    // of 30000000 and is announced as the same number in the seeked signal.
    playerctl({"position", "30"});
    EXPECT_EQ(f.player.positionSec(), 30.0);
    EXPECT_EQ(f.player.seekCount(), 1);
    ASSERT_EQ(seeked.count(), 1);
    EXPECT_EQ(seeked.at(0).at(0).toLongLong(), 30000000);
    // Read back as printed text and converted to a number, hence the tolerance, unlike the exact
    // check on the player above.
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

// Lists the queue in its present playing order, so comparing two results shows whether a shuffle
// moved anything.
std::vector<std::string> queueIds(const Player& player) {
    std::vector<std::string> ids;
    for (const auto& track : player.queue()) {
        ids.push_back(track.id);
    }
    return ids;
}

// The desktop's shuffle and loop controls and the window's buttons drive the same player:
// each side sees what the other set, announced as it changes.
TEST(NowPlayingCenter, PlayerctlReadsAndSetsShuffleAndLoop) {
    VORRATA_REQUIRE_SERVICE("dbus");
    Fixture f;
    ASSERT_TRUE(f.center.install());
    ChangeListener listener;
    auto audio = AudioSpec().format("flac").seconds(20).tone(0);
    std::vector<Track> tracks;
    std::vector<std::string> natural;
    for (const char* id : {"a", "b", "c", "d", "e", "f"}) {
        tracks.push_back(makeTrack(id, id, test::makeAudioFile(f.folder, id, audio)));
        natural.push_back(id);
    }
    // Starts at index 2 and not at 0, so that moving the current song to the front, and putting it
    // back, are both visible.
    f.player.play(tracks, 2, false, std::nullopt);
    f.settle();
    EXPECT_EQ(playerctl({"shuffle"}), QStringLiteral("Off"));
    EXPECT_EQ(playerctl({"loop"}), QStringLiteral("None"));

    // Both controls end a round where they began, off and None. The second round shows that
    // setting them from either side leaves nothing behind that changes the next use.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first round" : "second round");
        // The desktop sets, the player follows and the change is announced.
        playerctl({"shuffle", "On"});
        EXPECT_TRUE(f.player.shuffleEnabled());
        EXPECT_TRUE(listener.waitFor(QStringLiteral("Shuffle"), true));
        EXPECT_EQ(f.player.currentTrack()->id, "c") << "shuffling keeps the song playing";
        EXPECT_EQ(f.player.queue().front().id, "c") << "the shuffled order starts at it";
        EXPECT_EQ(playerctl({"shuffle"}), QStringLiteral("On"));
        // Kept to show that a repeated On is no new shuffle, which would be likely to deal the six
        // songs in another order.
        const auto shuffled = queueIds(f.player);
        playerctl({"shuffle", "On"}); // already on: the order stays
        EXPECT_EQ(queueIds(f.player), shuffled);
        playerctl({"shuffle", "Off"});
        EXPECT_FALSE(f.player.shuffleEnabled());
        // Turning shuffle off restores the order given to play(), and the index moves with the
        // song: "c" goes from the front back to 2.
        EXPECT_EQ(queueIds(f.player), natural);
        EXPECT_EQ(f.player.currentIndex(), 2);
        EXPECT_TRUE(listener.waitFor(QStringLiteral("Shuffle"), false));

        struct Row {
            const char* status;
            RepeatMode mode;
        };
        // None comes last so that repeat is off again for the cycling below, whose expected
        // sequence starts from there.
        for (const Row& row : {Row{"Playlist", RepeatMode::All}, Row{"Track", RepeatMode::One},
                               Row{"None", RepeatMode::Off}}) {
            SCOPED_TRACE(row.status);
            playerctl({"loop", row.status});
            EXPECT_EQ(f.player.repeatMode(), row.mode);
            EXPECT_TRUE(listener.waitFor(QStringLiteral("LoopStatus"), QString(row.status)));
            EXPECT_EQ(playerctl({"loop"}), QString(row.status));
        }

        // The window's buttons set, the desktop reads and hears of it.
        f.player.toggleShuffle();
        EXPECT_TRUE(listener.waitFor(QStringLiteral("Shuffle"), true));
        EXPECT_EQ(playerctl({"shuffle"}), QStringLiteral("On"));
        f.player.toggleShuffle();
        EXPECT_TRUE(listener.waitFor(QStringLiteral("Shuffle"), false));
        EXPECT_EQ(playerctl({"shuffle"}), QStringLiteral("Off"));
        // Each press moves one step: Off to All, to One, and back to Off, which the desktop reads
        // as Playlist, Track and None.
        for (const char* status : {"Playlist", "Track", "None"}) {
            f.player.cycleRepeat();
            EXPECT_TRUE(listener.waitFor(QStringLiteral("LoopStatus"), QString(status)));
            EXPECT_EQ(playerctl({"loop"}), QString(status));
        }
    }
}

// A desktop may send a loop status of a later version of the interface, or shuffle before
// anything is queued.
TEST(NowPlayingCenter, UnknownLoopStatusChangesNothingAndShuffleWorksWithoutAQueue) {
    Fixture f;
    // Moves repeat from Off to All first, so that an unknown status falling back to Off would show
    // up as a change.
    f.player.cycleRepeat();
    // Near misses of the real names: matching is exact, so a lower-case letter or a trailing space
    // makes a status unknown.
    for (const char* status : {"", "playlist", "Shuffle", "Track "}) {
        SCOPED_TRACE(status);
        f.center.requestLoopStatus(QString::fromLatin1(status));
        EXPECT_EQ(f.player.repeatMode(), RepeatMode::All);
        EXPECT_EQ(f.center.loopStatus(), QStringLiteral("Playlist"));
    }
    f.center.requestShuffle(true);
    EXPECT_TRUE(f.player.shuffleEnabled());
    EXPECT_TRUE(f.center.shuffle());
    f.center.requestShuffle(false);
    EXPECT_FALSE(f.center.shuffle());
}

TEST(NowPlayingCenter, SetPositionForAnotherTrackOrOutsideTheTrackIsIgnored) {
    VORRATA_REQUIRE_SERVICE("dbus");
    Fixture f;
    auto a = test::makeAudioFile(f.folder, "a", AudioSpec().format("flac").seconds(40).tone(0));
    // The space and the slash in the id are not allowed within one element of a D-Bus object path,
    // so the center has to encode them.
    f.player.play({makeTrack("a b/c", "A", a)}, 0, false, std::nullopt);
    f.settle();
    const QString path = f.center.currentTrackPath();
    // QDBusObjectPath drops a path that is not valid, so the text survives the round trip only if
    // the encoding worked.
    EXPECT_TRUE(QDBusObjectPath(path).path() == path) << path.toStdString();
    // Positions are in microseconds and seekCount is the running total. The three ignored requests
    // come first and must leave it at 0; 41000000 is one second past the 40 s file.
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
    // A few bytes will do: the table below expects the art address for a file that exists, whether
    // or not it holds a whole picture.
    file.write("\xff\xd8\xff");
    file.close();
    // A folder exists on disk too, yet it must give no art, so a bare test for existence would not
    // pass.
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
        // One second in microseconds, taken from the audio file: the track itself claims 40000 ms,
        // which would give 40000000.
        EXPECT_EQ(metadata.value(QStringLiteral("mpris:length")).toLongLong(), 1000000);
    }
}

TEST(NowPlayingCenter, WithoutAPlayerItPublishesStoppedAndIgnoresRequests) {
    // The fixture has already set a player, so the first checks cover one with an empty queue; the
    // case of no player comes at the end.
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
    // The second call must not act as a toggle, which would start the song again.
    f.center.requestPause();
    EXPECT_FALSE(f.player.isPlaying()) << "pause while paused changes nothing";
    EXPECT_EQ(f.center.playbackStatus(), QStringLiteral("Paused"));

    // The center is never told that this player is going away; it has to notice the destruction by
    // itself. It must not fall back to the fixture's player either, which still holds a paused
    // track and would give Paused and a title.
    auto gone = std::make_unique<Player>(std::make_unique<OfflineOutput>(), f.clock);
    f.center.setPlayer(gone.get());
    gone.reset();
    EXPECT_EQ(f.center.playbackStatus(), QStringLiteral("Stopped"));
    EXPECT_TRUE(f.center.metadata().isEmpty());
    f.center.requestNext(); // must not touch a destroyed player
}

} // namespace
} // namespace vorrata

#include "NowPlayingCenterTest.moc"
