#include "app/SyncWiring.h"

#include "audio/OfflineOutput.h"
#include "library/RandomSource.h"
#include "base/Clock.h"
#include "base/SecureRandom.h"
#include "database/DesktopLibraryReader.h"
#include "database/DesktopLibraryWriter.h"
#include "fakes/FakeRelay.h"
#include "playback/Player.h"
#include "support/AudioFixture.h"
#include "support/LibraryFixtures.h"
#include "support/ManualClock.h"
#include "support/SyncFixtures.h"
#include "sync/BootLoopClock.h"
#include "sync/PlaybackSyncCoordinator.h"
#include "sync/QtSyncSocket.h"
#include "ui/nowplaying/BroadcastCardModel.h"
#include "ui/nowplaying/CoordinatorPickupOffers.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {
namespace {

constexpr int kWaitMs = 30000;

// One computer: its own library file, a real player on the offline output and a coordinator
// on a real socket to the relay, wired to the player as the application wires them. The player's loops run
// on a clock that never moves, so its position stays where the calls under test put it.
struct Peer {
    Peer(const QString& databasePath, DeviceIdentity identity, const QString& base)
        : writer(databasePath.toStdString()),
          reader(DesktopLibraryReader::unowned, databasePath.toStdString()),
          socket(test::loopbackSocketOptions()) {
        PlaybackSyncCoordinator::Settings settings;
        settings.baseUrl = base;
        settings.allowLoopbackWs = true;
        coordinator = std::make_unique<PlaybackSyncCoordinator>(
            writer, std::move(identity), socket,
            []() -> QCoro::Task<std::optional<std::string>> { co_return "token-a"; }, settings,
            syncClock, [] { return nowMillis(); }, [] { return randomUuid(UuidCase::Upper); });
        library = reader.songs();
        wirePlayer(
            *coordinator, player, [this]() -> const std::vector<Track>& { return library; },
            [this]() -> const std::vector<Playlist>& { return playlists; });
        // Counts the pauses other devices ask for, on top of the wired pause.
        coordinator->onRemotePause = [this, pause = coordinator->onRemotePause] {
            ++remotePauses;
            pause();
        };
        offers.setCoordinator(coordinator.get());
    }

    ~Peer() {
        offers.setCoordinator(nullptr);
        EXPECT_TRUE(test::stopAndWait(*coordinator, kWaitMs));
        coordinator.reset();
    }

    [[nodiscard]] BroadcastCardModel& card() {
        return *static_cast<BroadcastCardModel*>(offers.card());
    }

    DesktopLibraryWriter writer;
    DesktopLibraryReader reader;
    std::vector<Track> library;
    std::vector<Playlist> playlists;
    BootLoopClock syncClock;
    QtSyncSocket socket;
    test::ManualClock playerClock;
    Player player{std::make_unique<OfflineOutput>(), playerClock};
    std::unique_ptr<PlaybackSyncCoordinator> coordinator;
    CoordinatorPickupOffers offers;
    int remotePauses = 0;
};

const DeviceIdentity kStudio{"5C1E0C1D-0D8B-4E55-9A51-6A1C2B3D4E5F", "Studio", "macos"};
const DeviceIdentity kKitchen{"9A0B1C2D-3E4F-4A5B-8C6D-7E8F90A1B2C3", "Kitchen", "macos"};

// The whole road of a hand-off: A plays, B is offered A's session, B takes it over and A
// pauses at B's request.
TEST(PickupEndToEnd, AnotherComputerTakesOverWherePlaybackStands) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pathA = dir.filePath("a.db");
    const QString pathB = dir.filePath("b.db");
    {
        DesktopLibraryWriter seed(pathA.toStdString());
        seed.write([&](WriteTransaction& tx) {
            for (int n = 1; n <= 3; ++n) {
                const std::string id = "song-" + std::to_string(n);
                const auto file = test::makeAudioFile(dir.path().toStdString(), id,
                                                      test::AudioSpec().seconds(40).tone(220 * n));
                test::SongFixture song;
                song.id = id;
                song.title = "Track " + std::to_string(n);
                song.albumId = "alb";
                song.albumName = "Generated";
                song.trackNumber = n;
                song.durationMs = 40000;
                song.filePath = file.string();
                test::insertSong(tx, song);
            }
        });
    }
    // Both computers are fed from one library, so their song ids agree.
    ASSERT_TRUE(QFile::copy(pathA, pathB));

    test::FakeRelay relay({});
    ASSERT_GT(relay.listen(), 0);
    Peer a(pathA, kStudio, relay.base());
    Peer b(pathB, kKitchen, relay.base());
    // A is online first, so the device list B gets on connecting names it.
    a.coordinator->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.coordinator->isConnected(); }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto devices = relay.command({{"cmd", "dump"}}).value("devices", nlohmann::json());
            return devices.is_array() && devices.size() == 1 && devices[0] == kStudio.id;
        },
        kWaitMs));
    b.coordinator->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.coordinator->isConnected(); }, kWaitMs));

    const auto album = a.reader.albumSongs("alb");
    ASSERT_EQ(album.size(), 3u);
    a.player.restore(album, 1, false, RepeatMode::Off, PlaybackContext::album("alb"), 30.0);
    ASSERT_TRUE(a.player.togglePlayPause());
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.player.isPlaying(); }, kWaitMs));

    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto& offer = b.coordinator->pendingOffer();
            return offer && offer->track && offer->track->id == "song-2";
        },
        kWaitMs));
    EXPECT_TRUE(b.offers.hasOffer());
    EXPECT_EQ(b.card().status(), QStringLiteral("ON AIR"));
    EXPECT_EQ(b.card().deviceLine(), QStringLiteral("STUDIO"));
    EXPECT_EQ(b.card().title(), QStringLiteral("Track 2"));
    const int64_t publishedMs = b.coordinator->pendingOffer()->session.positionMs;
    EXPECT_EQ(publishedMs, 30000);

    b.offers.accept();
    EXPECT_FALSE(b.offers.hasOffer());
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.player.isPlaying(); }, kWaitMs));
    EXPECT_EQ(b.player.currentIndex(), 1);
    ASSERT_EQ(b.player.queue().size(), 3u);
    EXPECT_EQ(b.player.queue()[1].id, "song-2");
    EXPECT_NEAR(b.player.currentPosition(), static_cast<double>(publishedMs) / 1000.0, 0.05);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !a.player.isPlaying(); }, kWaitMs));
    EXPECT_EQ(a.remotePauses, 1);
    const auto dump = relay.command({{"cmd", "dump"}});
    ASSERT_EQ(dump.at("commands").size(), 1u) << dump.dump();
    EXPECT_EQ(dump["commands"][0].value("from", ""), kKitchen.id);
    EXPECT_EQ(dump["commands"][0].value("target", ""), kStudio.id);
    EXPECT_EQ(dump["commands"][0]["command"].value("type", ""), "Pause");
}

} // namespace
} // namespace vorrata
