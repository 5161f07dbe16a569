/*
 * Plays whole handoffs against a PlaybackSyncCoordinator with no network and no real waiting.
 * Messages enter through the fake socket's queue, the coordinator turns received sessions into a
 * pending offer, and the tests read that offer, the callbacks noted in `events` and the messages
 * recorded in `socket.sent`. Two times are kept apart: `nowMs` is the wall time that ages and the
 * away window are measured by, while `clock` wakes the sleeping loops, so a test has to move the
 * one its rule depends on. A test connects first through `startConnected`, which also clears the
 * opening messages, so later counts start from zero.
 */
#include "FakeSyncSocket.h"
#include "database/DesktopLibraryWriter.h"
#include "support/EventLoop.h"
#include "support/ManualClock.h"
#include "sync/PlaybackSyncCoordinator.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vorrata {
namespace {

using M = SyncMessage;
using namespace std::chrono_literals;

// Passed as this device's identity, so a session that arrives under this id is the coordinator's
// own echo.
const std::string kOwnId = "0D2B9C7E-1A2B-4C3D-8E9F-112233445566";
// Both the starting `nowMs` and the default session timestamp, so a session made without a
// timestamp has age 0 until a test moves the time.
constexpr int64_t kStart = 1'800'000'000'000;

// The index is fixed at 1, so the second queue entry is the current song: "b" in {"a", "b"}. A
// queue of one song therefore has its index past the end, which several tests use to get an offer
// without a current track.
PlaybackSessionDto session(const std::string& id, std::vector<std::string> queue,
                           int64_t timestamp = kStart) {
    PlaybackSessionDto s;
    s.sessionId = id;
    s.queue = std::move(queue);
    s.index = 1;
    s.positionMs = 30'000;
    s.isPlaying = true;
    s.timestamp = timestamp;
    return s;
}

// Wraps a session as the socket would receive it, with `from` as the source device that a later
// pause is addressed to.
M sync(const std::string& from, PlaybackSessionDto s) {
    return M{M::SessionSync{from, std::move(s)}};
}

// Holds a coordinator together with everything it is built from. Its callbacks read the fixture's
// fields when they are called, not when they are set, so a test can change `library`, `snapshot`
// or `nowMs` halfway through.
class Handoff : public testing::Test {
protected:
    Handoff() : writer(mDir.filePath("vorrata.db").toStdString()) {
        PlaybackSyncCoordinator::Settings settings;
        settings.baseUrl = QStringLiteral("wss://relay.test");
        // The time comes from `nowMs`, so ages change only when a test says so, and new session
        // ids are counted up from "SESSION-1", which lets a test tell a kept session from a new
        // one.
        coordinator.emplace(
            writer, DeviceIdentity{kOwnId, "Desk", "macos"}, socket,
            []() -> QCoro::Task<std::optional<std::string>> { co_return "token"; }, settings, clock,
            [this] { return nowMs; }, [] { return std::string("E"); },
            [this] { return "SESSION-" + std::to_string(++sessionIds); });
        // Looks in `library` at each call and leaves out ids it lacks. Removing a song between an
        // offer and its acceptance is therefore seen by the acceptance.
        coordinator->songsById = [this](const std::vector<std::string>& ids) {
            SongsById found;
            for (const auto& id : ids) {
                if (library.count(id) > 0) {
                    Track t{};
                    t.id = id;
                    t.title = "Song " + id;
                    found.emplace(id, t);
                }
            }
            return found;
        };
        // Notes how many messages had been sent at the moment of the resume. That number proves
        // the order: "sent 0" means playback was taken over here before the other device was told
        // to pause.
        coordinator->onResumeSession = [this](const ResumePlan& plan, const PlaybackSessionDto&) {
            events.push_back("resume " + plan.tracks.at(static_cast<size_t>(plan.index)).id +
                             " at " + std::to_string(plan.positionMs) + " sent " +
                             std::to_string(socket.sent.size()));
        };
        coordinator->onRemotePause = [this] { events.push_back("paused here"); };
        coordinator->snapshotProvider = [this] { return snapshot; };
    }

    // The coordinator's loops are stopped and awaited while the socket, clock and fields they use
    // still exist; the extra run of the event loop lets remaining work finish before the members
    // go.
    ~Handoff() override {
        test::await(coordinator->stop());
        test::runFor();
    }

    // Waits until at least four opening messages are out, lets the event loop settle, then forgets
    // them. Tests that expect `socket.sent` to be empty or to hold one message depend on this
    // clearing.
    void startConnected() {
        coordinator->start();
        ASSERT_TRUE(test::runUntil([&] { return socket.sent.size() >= 4; }));
        test::runFor();
        socket.sent.clear();
    }

    // Runs the event loop after queuing the message, so the coordinator has reacted by the time
    // this returns and a test can check the result on the next line.
    void deliver(M message) {
        socket.deliver(std::move(message));
        test::runFor();
    }

    std::vector<M> sentOf(const std::string& type) const {
        std::vector<M> found;
        for (const auto& message : socket.sent) {
            if (message.typeName() == type) {
                found.push_back(message);
            }
        }
        return found;
    }

    QTemporaryDir mDir;
    DesktopLibraryWriter writer;
    test::FakeSyncSocket socket;
    test::ManualClock clock;
    // Moving this wakes nobody: a changed age is noticed at the next message, refresh or timer of
    // `clock`.
    int64_t nowMs = kStart;
    int sessionIds = 0;
    std::set<std::string> library{"a", "b", "c"};
    std::vector<std::string> events;
    std::optional<PlaybackSessionSnapshot> snapshot;
    // Declared last so that it is destroyed first, before the socket, clock and writer it was
    // built from. It is optional because the constructor body has to prepare the settings first.
    std::optional<PlaybackSyncCoordinator> coordinator;
};

// Follows one offer through its life: ignored from this device, made, left alone by a repeat,
// updated, replaced by another device's session, withdrawn and made again.
TEST_F(Handoff, ReceivedSessionsMakeReplaceAndWithdrawTheOffer) {
    startConnected();
    struct {
        int n = 0;
        [[nodiscard]] int count() const { return n; }
    } changes;
    QObject::connect(&*coordinator, &PlaybackSyncCoordinator::pendingOfferChanged,
                     [&changes] { ++changes.n; });

    // A session under this device's own id gives no offer and no change signal, even though its
    // songs are in the library.
    deliver(sync(kOwnId, session("OWN", {"a", "b"})));
    EXPECT_FALSE(coordinator->pendingOffer());
    EXPECT_EQ(changes.count(), 0);

    deliver(sync("PHONE-A", session("SA", {"a", "b"})));
    ASSERT_TRUE(coordinator->pendingOffer());
    EXPECT_EQ(coordinator->pendingOffer()->id(), "SA");
    EXPECT_EQ(coordinator->pendingOffer()->track->id, "b");
    EXPECT_EQ(coordinator->pendingOffer()->sourceDeviceId, "PHONE-A");
    EXPECT_EQ(changes.count(), 1);

    // The same session again tells nobody; a new position does.
    deliver(sync("PHONE-A", session("SA", {"a", "b"})));
    EXPECT_EQ(changes.count(), 1);
    auto moved = session("SA", {"a", "b"});
    moved.positionMs = 31'000;
    deliver(sync("PHONE-A", moved));
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(coordinator->pendingOffer()->session.positionMs, 31'000);

    // Index 1 points at "x", which the library lacks. The offer is still made because "c" is here,
    // and it counts one available song.
    deliver(sync("TABLET-B", session("SB", {"c", "x"})));
    EXPECT_EQ(coordinator->pendingOffer()->id(), "SB");
    EXPECT_EQ(coordinator->pendingOffer()->sourceDeviceId, "TABLET-B");
    EXPECT_EQ(coordinator->pendingOffer()->availableCount, 1);

    // `reset()` makes the queue absent, which differs from the empty list the helper stored. An
    // update without a queue leaves nothing to resume, so the standing offer goes.
    auto queueless = session("SB", {});
    queueless.queue.reset();
    deliver(sync("TABLET-B", queueless));
    EXPECT_FALSE(coordinator->pendingOffer());
    deliver(sync("TABLET-B", session("SC", {"a"})));
    EXPECT_EQ(coordinator->pendingOffer()->id(), "SC");
    EXPECT_TRUE(sentOf("RemoteCommand").empty());
}

// Names and sessions arrive in separate messages and in either order, so a device list has to fill
// in an offer that already stands. Within one list the first entry for a device counts; a later
// list renames the devices it holds and leaves the others as they were.
TEST_F(Handoff, DeviceNamesFillTheOfferFirstEntryWinsAndOldNamesStay) {
    startConnected();
    deliver(sync("PHONE", session("S1", {"a"})));
    EXPECT_FALSE(coordinator->pendingOffer()->sourceDeviceName);

    deliver(M{M::DeviceList{{{"PHONE", "Kitchen phone", "ios"},
                             {"TAB", "Tablet", "android"},
                             {"PHONE", "Second entry", "ios"}}}});
    EXPECT_EQ(coordinator->pendingOffer()->sourceDeviceName, "Kitchen phone");

    deliver(M{M::DeviceList{{{"TAB", "Renamed tablet", "android"}}}});
    EXPECT_EQ(coordinator->deviceNames().at("PHONE"), "Kitchen phone");
    EXPECT_EQ(coordinator->deviceNames().at("TAB"), "Renamed tablet");
    EXPECT_EQ(coordinator->pendingOffer()->sourceDeviceName, "Kitchen phone");

    // A sign-out forgets the sessions, never the names.
    test::await(coordinator->disconnectAndReset());
    EXPECT_FALSE(coordinator->pendingOffer());
    EXPECT_EQ(coordinator->deviceNames().size(), 2U);
}

// Declining is remembered by session id: "S1" stays hidden when it is sent again, while "S2" from
// the same device is offered. The source device is told nothing.
TEST_F(Handoff, DeclineHidesThatSessionForGood) {
    startConnected();
    deliver(sync("PHONE", session("S1", {"a"})));
    coordinator->declineOffer();
    EXPECT_FALSE(coordinator->pendingOffer());
    deliver(sync("PHONE", session("S1", {"a"})));
    EXPECT_FALSE(coordinator->pendingOffer());
    deliver(sync("PHONE", session("S2", {"a"})));
    EXPECT_EQ(coordinator->pendingOffer()->id(), "S2");
    EXPECT_TRUE(socket.sent.empty());
}

// Two acceptances are started before either is awaited, as with a double click. The second must
// neither resume again nor send another pause. In {"x", "b", "c"} the current song is "b", so the
// resume starts there at the session's 30,000 ms, although "x" is missing.
TEST_F(Handoff, AcceptResumesThenSendsExactlyOnePause) {
    startConnected();
    deliver(sync("PHONE", session("S1", {"x", "b", "c"})));
    auto first = coordinator->acceptOffer();
    auto second = coordinator->acceptOffer();
    test::await(std::move(first));
    test::await(std::move(second));
    EXPECT_FALSE(coordinator->pendingOffer());
    // Resumed before anything was sent; then one pause to the source.
    EXPECT_EQ(events, (std::vector<std::string>{"resume b at 30000 sent 0"}));
    ASSERT_EQ(socket.sent.size(), 1U);
    EXPECT_EQ(socket.sent[0], (M{M::RemoteCommand{"PHONE", PlayerCommandDto::pause()}}));
    // Taken is handled: the same session is not offered again.
    deliver(sync("PHONE", session("S1", {"x", "b", "c"})));
    EXPECT_FALSE(coordinator->pendingOffer());
}

TEST_F(Handoff, AcceptSendsNothingWithoutASourceOrOnceTheSongsLeft) {
    startConnected();
    // No source device (an empty id on the wire): resumed, nothing sent.
    deliver(sync("", session("S1", {"a"})));
    ASSERT_TRUE(coordinator->pendingOffer());
    test::await(coordinator->acceptOffer());
    EXPECT_EQ(events.size(), 1U);
    EXPECT_TRUE(socket.sent.empty());

    // The songs left the library after the offer was made: nothing plays, nothing is sent.
    events.clear();
    deliver(sync("PHONE", session("S2", {"a", "b"})));
    ASSERT_TRUE(coordinator->pendingOffer());
    // Emptied after the offer was made, so acceptance has to look the songs up afresh. With none
    // left there is nothing to resume, and pausing the source would leave both devices silent; the
    // offer is still removed.
    library.clear();
    test::await(coordinator->acceptOffer());
    EXPECT_FALSE(coordinator->pendingOffer());
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(socket.sent.empty());
}

// A pause from another device means playback has moved there, so offers wait for 12,000 ms. At
// 11,999 ms "S2" is held back but not forgotten: one millisecond later a plain refresh brings it
// up without a new message.
TEST_F(Handoff, ARemotePauseHoldsOffersBackForTwelveSeconds) {
    startConnected();
    deliver(sync("PHONE", session("S1", {"a"})));
    ASSERT_TRUE(coordinator->pendingOffer());
    deliver(M{M::RemoteCommandReceived{PlayerCommandDto::pause()}});
    EXPECT_FALSE(coordinator->pendingOffer());
    EXPECT_EQ(events, (std::vector<std::string>{"paused here"}));

    nowMs += 11'999;
    deliver(sync("PHONE", session("S2", {"a"}, nowMs)));
    EXPECT_FALSE(coordinator->pendingOffer());
    nowMs += 1;
    coordinator->refreshOffer();
    EXPECT_EQ(coordinator->pendingOffer()->id(), "S2");
    // The paused-away session stays handled.
    deliver(sync("PHONE", session("S1", {"a"}, nowMs)));
    EXPECT_FALSE(coordinator->pendingOffer());
}

// The limit of 21,600,000 ms is inclusive: at exactly that age the offer survives a refresh. One
// millisecond later it is too old, yet it stays until the next refresh, which comes a full 60 s
// after the last one, hence the step of 59 s and then 1 s.
TEST_F(Handoff, TheRefreshWithdrawsAnOfferOlderThanSixHours) {
    startConnected();
    deliver(sync("PHONE", session("S1", {"a"})));
    ASSERT_TRUE(coordinator->pendingOffer());
    nowMs = kStart + 21'600'000;
    clock.advance(60s);
    test::runFor();
    EXPECT_TRUE(coordinator->pendingOffer());
    nowMs = kStart + 21'600'001;
    clock.advance(59s);
    test::runFor();
    EXPECT_TRUE(coordinator->pendingOffer());
    clock.advance(1s);
    test::runFor();
    EXPECT_FALSE(coordinator->pendingOffer());
}

TEST_F(Handoff, ThePushLoopPublishesPerConnectionAndEndsWithItWhileTheRefreshGoesOn) {
    snapshot = PlaybackSessionSnapshot{{"a", "b"}, 0, true, false, "OFF", 1000, "NONE", {}, {}};
    startConnected();
    clock.advance(1s);
    test::runFor();
    auto updates = sentOf("SessionUpdate");
    ASSERT_EQ(updates.size(), 1U);
    const auto& firstUpdate = std::get<M::SessionUpdate>(updates[0].value).session;
    EXPECT_EQ(firstUpdate.sessionId, "SESSION-1");
    EXPECT_TRUE(firstUpdate.queue);

    // Quiet ticks, then the heartbeat without the queue.
    socket.sent.clear();
    // `nowMs` jumps once and then stands still while four seconds of ticks run, so exactly one
    // update falls due. Its queue is left out because it has not changed since the first update.
    nowMs += 5000;
    clock.advance(4s);
    test::runFor();
    updates = sentOf("SessionUpdate");
    ASSERT_EQ(updates.size(), 1U);
    EXPECT_FALSE(std::get<M::SessionUpdate>(updates[0].value).session.queue);

    // The connection ends: no pushes, but an offer still expires at the refresh.
    deliver(sync("PHONE", session("S1", {"a"})));
    ASSERT_TRUE(coordinator->pendingOffer());
    // Set before the drop, so reconnecting fails too and the coordinator stays offline while the
    // refresh is checked.
    socket.refuse = true;
    socket.drop();
    ASSERT_TRUE(test::runUntil([&] { return !coordinator->isConnected(); }));
    socket.sent.clear();
    nowMs = kStart + 21'600'001;
    clock.advance(60s);
    test::runFor();
    EXPECT_TRUE(sentOf("SessionUpdate").empty());
    EXPECT_FALSE(coordinator->pendingOffer());

    // The next connection's first update carries the queue again, same session.
    ASSERT_TRUE(test::runUntil([&] {
        // Waits until the coordinator is asleep for its 3 s reconnect delay. Advancing the clock
        // before that sleep is registered would wake nothing, and the connection would not return.
        const auto delays = clock.pendingDelays();
        return !coordinator->isConnected() &&
               std::find(delays.begin(), delays.end(), test::ManualClock::Duration(3s)) !=
                   delays.end();
    }));
    socket.refuse = false;
    clock.advance(3s);
    ASSERT_TRUE(test::runUntil([&] { return coordinator->isConnected(); }));
    test::runFor();
    // Drops what the new connection sent on opening, so the single update counted below comes from
    // the push loop's next tick.
    socket.sent.clear();
    clock.advance(1s);
    test::runFor();
    updates = sentOf("SessionUpdate");
    ASSERT_EQ(updates.size(), 1U);
    const auto& again = std::get<M::SessionUpdate>(updates[0].value).session;
    EXPECT_TRUE(again.queue);
    EXPECT_EQ(again.sessionId, "SESSION-1");
}

} // namespace
} // namespace vorrata
