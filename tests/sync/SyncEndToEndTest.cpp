#include "base/Clock.h"
#include "base/Log.h"
#include "base/SecureRandom.h"
#include "database/DesktopLibraryWriter.h"
#include "database/LocalEdits.h"
#include "fakes/FakeRelay.h"
#include "library/PlaybackContext.h"
#include "library/Track.h"
#include "support/LibraryFixtures.h"
#include "support/Process.h"
#include "support/SqliteText.h"
#include "support/SyncFixtures.h"
#include "sync/BootLoopClock.h"
#include "sync/PlaybackSyncCoordinator.h"
#include "sync/QtSyncSocket.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vorrata {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr int kWaitMs = 30000;
const std::vector<std::string> kSongs{"s1", "s2", "s3", "s4", "s5"};

void makeLibrary(const std::string& path) {
    DesktopLibraryWriter writer(path);
    writer.write([](WriteTransaction& tx) {
        for (const auto& id : kSongs) {
            test::SongFixture song;
            song.id = id;
            song.title = "Song " + id;
            test::insertSong(tx, song);
        }
    });
}

// The file's rows for `sql`, one a line; it waits out the coordinator's writes rather than
// fail on a busy file.
std::string query(const std::string& path, const std::string& sql) {
    return test::sqlRows(path, sql);
}

std::set<std::string> idsIn(const json& rows, const char* key, const char* inner = nullptr) {
    std::set<std::string> ids;
    for (const auto& row : rows) {
        ids.insert(inner ? row.at(key).at(inner).get<std::string>()
                         : row.at(key).get<std::string>());
    }
    return ids;
}

// One computer's coordinator on a real socket, over its own library file.
struct Node {
    /** `trusted`: the certificate of a relay spoken to over TLS. */
    Node(const std::string& path, DeviceIdentity identity, const QString& base,
         const std::optional<QString>& trusted = std::nullopt)
        : writer(path), socket(socketOptions(trusted)) {
        PlaybackSyncCoordinator::Settings settings;
        settings.baseUrl = base;
        settings.allowLoopbackWs = true;
        settings.reconnectDelay = 200ms;
        settings.heartbeatInterval = 1000ms;
        coordinator = std::make_unique<PlaybackSyncCoordinator>(
            writer, std::move(identity), socket,
            []() -> QCoro::Task<std::optional<std::string>> { co_return "token-a"; }, settings,
            clock, [] { return nowMillis(); }, [] { return randomUuid(UuidCase::Upper); });
        coordinator->editStore = &writer;
        QObject::connect(coordinator.get(), &PlaybackSyncCoordinator::isConnectedChanged,
                         coordinator.get(), [this] {
                             if (coordinator->isConnected()) {
                                 ++connects;
                             }
                         });
    }

    ~Node() { stop(); }

    void stop() {
        if (coordinator) {
            EXPECT_TRUE(test::stopAndWait(*coordinator, kWaitMs));
            coordinator.reset();
        }
    }

    static QtSyncSocket::Options socketOptions(const std::optional<QString>& trusted) {
        auto options =
            trusted ? test::trustingSocketOptions(*trusted) : test::loopbackSocketOptions();
        options.pingTimeout = 1s;
        return options;
    }

    void play(const std::string& songId) {
        Track track{};
        track.id = songId;
        track.title = "Song " + songId;
        track.albumId = "album";
        track.artistId = "artist";
        writer.recordPlay(songId, PlaybackContext::songs(), track.albumId, track.artistId,
                          nowMillis());
        coordinator->recordPlay(track, PlaybackContext::songs());
    }

    DesktopLibraryWriter writer;
    BootLoopClock clock;
    QtSyncSocket socket;
    std::unique_ptr<PlaybackSyncCoordinator> coordinator;
    int connects = 0;
};

const DeviceIdentity kA{"5C1E0C1D-0D8B-4E55-9A51-6A1C2B3D4E5F", "Studio", "macos"};
const DeviceIdentity kB{"9A0B1C2D-3E4F-4A5B-8C6D-7E8F90A1B2C3", "Kitchen", "macos"};

// Plays and edits made while the relay is away, across a restart of the sending side, all
// reach the relay once and the other computer's library; then a frozen connection is noticed
// and replaced.
TEST(SyncEndToEnd, NothingMadeOfflineIsLostAndAFrozenConnectionIsReplaced) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string pathA = dir.filePath("a.db").toStdString();
    const std::string pathB = dir.filePath("b.db").toStdString();
    makeLibrary(pathA);
    makeLibrary(pathB);

    test::FakeRelay relay({});
    ASSERT_GT(relay.listen(), 0);
    relay.command({{"cmd", "stop"}});

    auto a = std::make_unique<Node>(pathA, kA, relay.base());
    a->coordinator->start();
    const std::vector<std::string> played{"s1", "s2", "s3"};
    for (const auto& id : played) {
        a->play(id);
    }
    (void)a->writer.applyEdits(
        stampLocalEdits({{LibraryEdit::Favorite{"s4", true}}, {LibraryEdit::Favorite{"s5", true}}},
                        nowMillis()),
        nowMillis());
    // The outbox rows are written on the coordinator's worker; wait for them before the restart.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return a->writer.playOutboxPage(100, 0).size() == played.size(); }, kWaitMs));
    a.reset();

    a = std::make_unique<Node>(pathA, kA, relay.base());
    ASSERT_GT(relay.listen(), 0);
    Node b(pathB, kB, relay.base());
    a->coordinator->start();
    b.coordinator->start();

    // B takes A's plays, and passes over A's edits: an edit made on a desktop comes back only
    // to that desktop, yet B's relay cursor moves past them.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return query(pathB, "SELECT count(*) FROM songs WHERE lastPlayed IS NOT NULL AND id "
                                "IN ('s1','s2','s3');") == "3\n" &&
                   query(pathB, "SELECT value FROM sync_state WHERE key = "
                                "'relay_edit_cursor';") == "2\n";
        },
        kWaitMs))
        << query(pathB, "SELECT id, lastPlayed FROM songs;")
        << query(pathB, "SELECT * FROM sync_state;");
    EXPECT_EQ(query(pathB, "SELECT count(*) FROM songs WHERE isFavorite = 1;"), "0\n");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return query(pathA, "SELECT count(*) FROM play_outbox;") == "0\n" &&
                   query(pathA, "SELECT count(*) FROM library_edits WHERE relaySeq IS NULL;") ==
                       "0\n";
        },
        kWaitMs));
    const json dump = relay.command({{"cmd", "dump"}});
    ASSERT_EQ(dump.at("plays").size(), played.size()) << dump.dump();
    EXPECT_EQ(idsIn(dump["plays"], "songId"), std::set<std::string>(played.begin(), played.end()));
    ASSERT_EQ(dump.at("edits").size(), 2u) << dump.dump();
    EXPECT_EQ(idsIn(dump["edits"], "fromDeviceId"), std::set<std::string>{kA.id});

    const int before = a->connects;
    relay.command({{"cmd", "freeze"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return a->connects > before; }, kWaitMs));
    EXPECT_TRUE(a->coordinator->isConnected());
}

// The relay drops every connection while a long outbox is being sent; after the reconnection
// the relay holds each play once and the outbox is empty.
TEST(SyncEndToEnd, ADropWhileSendingLosesNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("a.db").toStdString();
    makeLibrary(path);
    test::FakeRelay relay({});
    ASSERT_GT(relay.listen(), 0);
    Node a(path, kA, relay.base());
    a.coordinator->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.connects > 0; }, kWaitMs));

    // Three outbox pages' worth, recorded at once; the drop comes while they go out.
    constexpr size_t kPlays = 120;
    for (size_t i = 0; i < kPlays; ++i) {
        a.play(kSongs[i % kSongs.size()]);
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !relay.command({{"cmd", "dump"}}).at("plays").empty();
        },
        kWaitMs));
    relay.command({{"cmd", "stop"}});
    ASSERT_GT(relay.listen(), 0);

    // The outbox is written on the coordinator's worker, so it can stand empty for a moment
    // between rows written and sent and rows still to come: wait for the relay to hold them.
    // The coordinator sends from this thread, so the looks are spaced out to leave it the
    // thread: a look that runs a program and asks the relay takes long on a busy machine.
    json plays;
    std::string outbox;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QTest::qWait(200);
            plays = relay.command({{"cmd", "dump"}}).at("plays");
            if (plays.size() < kPlays) {
                return false;
            }
            outbox = query(path, "SELECT count(*) FROM play_outbox;");
            return outbox == "0\n";
        },
        4 * kWaitMs))
        << plays.size() << " plays at the relay, outbox " << outbox;
    EXPECT_EQ(plays.size(), kPlays);
    EXPECT_EQ(idsIn(plays, "eventId").size(), kPlays);
}

// This computer on a relay over TLS, as the relay is met, taking what a phone pushed.
struct RelayedPhone {
    RelayedPhone() {
        EXPECT_TRUE(dir.isValid());
        cert = test::makeRelayCertificate(dir);
        path = dir.filePath("a.db").toStdString();
        makeLibrary(path);
        relay = std::make_unique<test::FakeRelay>(test::FakeRelay::Options{
            {{"token-a", "a"}}, cert.value_or(""), dir.filePath("key.pem"), {}});
        EXPECT_GT(relay->listen(), 0);
        node = std::make_unique<Node>(path, kA, relay->base(), cert);
        node->coordinator->start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return node->coordinator->isConnected(); }, kWaitMs));
    }

    // An edit as the phone writes it: `rest` the keys after the common ones.
    static std::string edit(const std::string& id, int64_t at, const std::string& rest) {
        return R"({"id":")" + id + R"(","deviceId":"phone","at":)" + std::to_string(at) + "," +
               rest + "}";
    }
    static std::string favourite(const std::string& id, int64_t at, const char* song, bool on) {
        return edit(id, at,
                    std::string(R"("type":"favorite","songId":")") + song + R"(","on":)" +
                        (on ? "true" : "false"));
    }

    // Pushes `edits` as the phone wrote them, which the relay hands on at once, and waits until
    // this computer's cursor has passed them all; false when it never did.
    bool push(const std::vector<std::string>& edits) {
        std::string text = "[";
        for (const std::string& one : edits) {
            text += (text.size() > 1 ? "," : "") + one;
        }
        const json pushed =
            relay->command({{"cmd", "push"}, {"device", "phone"}, {"text", text + "]"}});
        EXPECT_EQ(pushed.value("count", 0), static_cast<int>(edits.size()));
        pushedCount += edits.size();
        return QTest::qWaitFor(
            [&] {
                return query(path, "SELECT value FROM sync_state WHERE key = "
                                   "'relay_edit_cursor';") == std::to_string(pushedCount) + "\n";
            },
            kWaitMs);
    }

    QTemporaryDir dir;
    std::optional<QString> cert;
    std::string path;
    std::unique_ptr<test::FakeRelay> relay;
    std::unique_ptr<Node> node;
    size_t pushedCount = 0;
};

// What a phone pushed through the relay reaches this computer in the order the phone made it,
// whatever the phone's clock says: an hour ahead, three seconds past the allowance, two edits
// of one stamp. The ids are those a tie-break by id would decide the wrong way.
TEST(SyncEndToEnd, RelayedEditsKeepThePhonesOrderWhateverItsClockSays) {
    RelayedPhone phone;
    ASSERT_TRUE(phone.cert);
    // Stamped just before the push.
    const int64_t now = nowMillis();
    constexpr int64_t kHour = 3'600'000;
    using P = RelayedPhone;
    ASSERT_TRUE(phone.push({
        P::favourite("z-on-1", now + kHour - 5'000, "s1", true),
        P::favourite("a-off-1", now + kHour, "s1", false),
        P::favourite("z-on-2", now + 3'000, "s2", true),
        P::favourite("a-off-2", now + 8'000, "s2", false),
        P::edit("c-gone", now - 60'000,
                R"("type":"createPlaylist","playlistId":"p2","name":"Gone")"),
        P::edit("z-archive", now - 30'000, R"("type":"archivePlaylist","playlistId":"p2")"),
        P::edit("a-delete", now - 30'000, R"("type":"deletePlaylistForever","playlistId":"p2")"),
    }));
    EXPECT_EQ(query(phone.path, "SELECT id, isFavorite FROM songs WHERE id IN ('s1','s2') "
                                "ORDER BY id;"),
              "s1|0\ns2|0\n");
    EXPECT_EQ(query(phone.path, "SELECT count(*) FROM playlists WHERE id = 'p2';"), "0\n");
    EXPECT_EQ(query(phone.path, "SELECT count(*) FROM library_edits WHERE id = 'a-delete';"),
              "1\n");

    // The next page, the phone's clock still an hour ahead: its favourite holds.
    ASSERT_TRUE(phone.push({P::favourite("b-again-1", nowMillis() + kHour, "s1", true)}));
    EXPECT_EQ(query(phone.path, "SELECT isFavorite FROM songs WHERE id = 's1';"), "1\n");
}

// One edit the relay hands on that cannot be read costs only itself: the page is applied, the
// cursor moves past every entry, the connection goes on, and a name cut inside an emoji keeps
// its edit with U+FFFD.
TEST(SyncEndToEnd, OneRelayedEditThatCannotBeReadHoldsNoneBack) {
    RelayedPhone phone;
    ASSERT_TRUE(phone.cert);
    const int64_t now = nowMillis();
    using P = RelayedPhone;
    LogCapture capture;
    ASSERT_TRUE(phone.push({
        P::edit("c-half", now - 60'000,
                R"("type":"createPlaylist","playlistId":"p1","name":"Half \ud83c")"),
        P::edit("bad-on", now - 20'000, R"("type":"favorite","songId":"s3","on":"yes")"),
        R"({"id":"bad-at","deviceId":"phone","at":1767225600000.0,"type":"favorite",)"
        R"("songId":"s3","on":true})",
        P::edit("bad-track", now - 15'000,
                R"("type":"favorite","songId":"s3","on":true,"track":{"title":"T"})"),
        P::favourite("good-3", now - 10'000, "s3", true),
    }));
    EXPECT_EQ(query(phone.path, "SELECT isFavorite FROM songs WHERE id = 's3';"), "1\n");
    EXPECT_EQ(query(phone.path, "SELECT name FROM playlists WHERE id = 'p1';"),
              "Half \xEF\xBF\xBD\n");
    EXPECT_TRUE(capture.contains("[RelayEdit] relay entry 2: edit bad-on cannot be read"));
    EXPECT_TRUE(phone.node->coordinator->isConnected()) << "the page did not end the connection";
}

#ifdef VORRATA_SYNC_TOOL
// The command-line driver, killed with work outstanding and started again, still hands every
// play and edit to the relay exactly once.
TEST(SyncEndToEnd, AKilledToolLosesNothing) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral(".vorrata")));
    const std::string path = home.filePath(".vorrata/vorrata.db").toStdString();
    makeLibrary(path);

    test::FakeRelay relay({});
    ASSERT_GT(relay.listen(), 0);
    relay.command({{"cmd", "stop"}});
    const auto tool = [&](std::initializer_list<std::string> extra) {
        std::vector<std::string> argv{VORRATA_SYNC_TOOL,
                                      "--home",
                                      home.path().toStdString(),
                                      "--base",
                                      relay.base().toStdString(),
                                      "--token",
                                      "token-a"};
        argv.insert(argv.end(), extra);
        return argv;
    };

    test::ChildProcess offline(tool({"--play", "s1", "--play", "s2", "--favorite", "s3"}));
    std::string said;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            said += offline.output();
            return said.find("\"recorded\"") != std::string::npos || !offline.running();
        },
        kWaitMs));
    ASSERT_TRUE(offline.running());
    offline.kill();
    ASSERT_FALSE(offline.running());
    EXPECT_EQ(query(path, "SELECT count(*) FROM play_outbox;"), "2\n");

    ASSERT_GT(relay.listen(), 0);
    test::ChildProcess online(tool({"--play", "s4", "--until-idle", "--timeout-ms", "60000"}));
    const std::optional<int> exitCode = online.wait(90s);
    ASSERT_TRUE(exitCode.has_value());
    const QByteArray output = QByteArray::fromStdString(online.output());
    ASSERT_EQ(*exitCode, 0) << output.toStdString();
    const json state = json::parse(output.trimmed().split('\n').last().toStdString());
    EXPECT_EQ(state.value("event", ""), "state");
    EXPECT_TRUE(state.at("outbox").empty());
    EXPECT_TRUE(state.at("pendingEdits").empty());

    const json dump = relay.command({{"cmd", "dump"}});
    EXPECT_EQ(idsIn(dump.at("plays"), "songId"), (std::set<std::string>{"s1", "s2", "s4"}));
    EXPECT_EQ(dump["plays"].size(), 3u);
    EXPECT_EQ(dump.at("edits").size(), 1u);
    EXPECT_EQ(query(path, "SELECT count(*) FROM play_outbox;"), "0\n");
    EXPECT_EQ(query(path, "SELECT count(*) FROM library_edits WHERE relaySeq IS NULL;"), "0\n");
}

// On one home the tool is the same device as the window: it announces the identity kept in the
// program's settings, taken over from where builds without an organisation name kept it.
TEST(SyncEndToEnd, TheToolIsTheProgramsDevice) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral(".vorrata")));
    makeLibrary(home.filePath(".vorrata/vorrata.db").toStdString());
    {
        QSettings earlier(home.filePath(".config/Unknown Organization/Vorrata.conf"),
                          QSettings::IniFormat);
        earlier.setValue("vorrata.sync.deviceId", "0D2B9C7E-0000-4C3D-8E9F-0000000000AA");
        earlier.setValue("vorrata.sync.deviceName", "Old Desk");
    }
    test::FakeRelay relay({});
    ASSERT_GT(relay.listen(), 0);
    test::ChildProcess tool({VORRATA_SYNC_TOOL, "--home", home.path().toStdString(), "--base",
                             relay.base().toStdString(), "--token", "token-a", "--until-idle",
                             "--timeout-ms", "60000"});
    const std::optional<int> exitCode = tool.wait(90s);
    ASSERT_TRUE(exitCode.has_value());
    const QByteArray output = QByteArray::fromStdString(tool.output());
    ASSERT_EQ(*exitCode, 0) << output.toStdString();
    const json state = json::parse(output.trimmed().split('\n').last().toStdString());
    EXPECT_EQ(state.value("deviceId", ""), "0D2B9C7E-0000-4C3D-8E9F-0000000000AA");
    const QSettings own(home.filePath(".config/Vorrata/Vorrata.conf"), QSettings::IniFormat);
    EXPECT_EQ(own.value("vorrata.sync.deviceId").toString(),
              "0D2B9C7E-0000-4C3D-8E9F-0000000000AA");
    EXPECT_EQ(own.value("vorrata.sync.deviceName").toString(), "Old Desk");
}
#endif

} // namespace
} // namespace vorrata
