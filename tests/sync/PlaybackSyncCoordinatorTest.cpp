/*
 * Drives a PlaybackSyncCoordinator against a real library database in a temporary folder, with a
 * fake socket and a hand-moved clock in place of the relay and the passing of time. A test seeds
 * rows and cursors through the writer, starts the coordinator, then hands it relay messages or
 * advances the clock. Because the work runs asynchronously, a test waits until an expected effect
 * shows, and often runs the loop a little longer to catch effects that should not come. Results
 * are read from three places: the messages the socket recorded, the database, and the counters
 * behind the coordinator's callbacks.
 */
#include "sync/PlaybackSyncCoordinator.h"

#include "FakeSyncSocket.h"
#include "base/Log.h"
#include "database/DesktopLibraryWriter.h"
#include "database/SqlSteps.h"
#include "library/PlaybackContext.h"
#include "library/Track.h"
#include "support/LibraryFixtures.h"
#include "support/EventLoop.h"
#include "support/ManualClock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace vorrata {
namespace {

using M = SyncMessage;
using namespace std::chrono_literals;
using testing::ElementsAre;

// Serves both as the source device of this computer's plays and as the prefix of the event ids the
// coordinator makes, as in kOwnId + ":E1". Plays of other devices use "PHONE" in these tests.
const std::string kOwnId = "0D2B9C7E-1A2B-4C3D-8E9F-112233445566";

// Whether the loop waits for the reconnect delay.
bool waitsToReconnect(const test::ManualClock& clock) {
    // Tests wait for this before they advance the clock, so that the 3 s wait is already pending
    // when the time moves.
    const auto delays = clock.pendingDelays();
    return std::find(delays.begin(), delays.end(), test::ManualClock::Duration(3s)) != delays.end();
}

class Coordinator : public testing::Test {
protected:
    // The database lies inside mDir, so mDir has to be declared before writer: members are built
    // in declaration order and destroyed in reverse.
    Coordinator() : writer(mDir.filePath("vorrata.db").toStdString()) {}

    // The stop is awaited here, while the socket, clock and stores are still alive, and the extra
    // run lets work that is already queued finish. A test that reset the coordinator itself leaves
    // the optional empty and skips both.
    ~Coordinator() override {
        if (coordinator) {
            test::await(coordinator->stop());
            test::runFor();
        }
    }

    // Builds the coordinator without starting it, so a test can still set editStore first. The
    // store is bound here, so a test with its own store must point the store member at it before
    // this call. Token and time are read through the fixture at each call, which lets a test
    // change them later.
    PlaybackSyncCoordinator& make() {
        PlaybackSyncCoordinator::Settings settings;
        settings.baseUrl = QStringLiteral("wss://relay.test");
        coordinator.emplace(
            *store, DeviceIdentity{kOwnId, "Desk", "macos"}, socket,
            [this]() -> QCoro::Task<std::optional<std::string>> {
                // Counting the asks shows how many connection attempts reached the token step,
                // even when no socket was opened.
                ++tokenAsks;
                co_return token;
            },
            settings, clock, [this] { return nowMs; },
            [this] { return "E" + std::to_string(++eventIds); });
        // The callbacks only count, so a test can tell both that a change was reported and that it
        // was reported once.
        coordinator->onRecencyChanged = [this] { ++recencyCalls; };
        coordinator->onWishlistChanged = [this] { ++wishlistCalls; };
        coordinator->onLibraryEdited = [this] { ++libraryCalls; };
        return *coordinator;
    }

    // Starts and waits for the handshake to end (its last message is FetchWishlist, EditsSince
    // or PushEdits).
    void startConnected(size_t handshakeMessages) {
        make().start();
        // Without queued plays and without an edit store the handshake has 4 messages; each play
        // in the outbox adds one, so two queued plays make 6. The run that follows lets surplus
        // messages arrive as well.
        ASSERT_TRUE(test::runUntil([&] { return socket.sent.size() >= handshakeMessages; }));
        test::runFor();
    }

    void enqueue(const std::string& eventId, int64_t playedAt) {
        // The row goes straight into the database, past the coordinator, so queueing it does not
        // itself ask for a send.
        writer.enqueuePlay({eventId, "s1", {}, {}, {}, playedAt, kOwnId});
    }

    std::optional<std::string> state(const std::string& key) { return writer.syncStateValue(key); }

    // Reads the first column of the first row. A query without rows gives -1, which keeps a
    // missing row apart from a stored 0.
    int64_t integer(const std::string& sql) {
        return writer.read([&](ReadTransaction& tx) {
            auto statement = tx.prepare(sql);
            return statement.step() ? statement.row().get<int64_t>(0) : int64_t{-1};
        });
    }

    QTemporaryDir mDir;
    DesktopLibraryWriter writer;
    // A test's own store lives here, not in the test's body: the coordinator's database thread
    // can still run a queued call against it while the fixture tears the coordinator down.
    std::unique_ptr<PlaySyncStore> ownStore;
    // Points at the real library unless a test swaps in its own store, which must happen before
    // make().
    PlaySyncStore* store = &writer;
    test::FakeSyncSocket socket;
    test::ManualClock clock;
    // The space, plus sign and slash are there because each has to be escaped in the query of the
    // address.
    std::optional<std::string> token = "tok en+/";
    int tokenAsks = 0;
    // Stands still unless a test moves it, so the playedAt of a recorded play can be compared
    // exactly.
    int64_t nowMs = 1'800'000'000'000;
    int eventIds = 0;
    int recencyCalls = 0;
    int wishlistCalls = 0;
    int libraryCalls = 0;
    // Declared last and so destroyed first: it holds references to the store, the socket and the
    // clock above.
    std::optional<PlaybackSyncCoordinator> coordinator;
};

// Six messages are expected: the device, two queued plays and three fetches. Plays go before
// FetchHistory.
TEST_F(Coordinator, HandshakeSendsInOrderWithStoredCursorsAndTheEscapedToken) {
    LogCapture log;
    enqueue("OWN:2", 20);
    // Queued second but played first (10 before 20), so it must be sent first: the outbox goes out
    // by play time, not by order of insertion.
    enqueue("OWN:1", 10);
    // Stored cursors are text and are parsed leniently: "+42" counts as 42, while the recency
    // value below is one more than the largest int64_t and so counts as 0. The wishlist cursor is
    // not set at all and also gives 0.
    writer.setSyncState("history_cursor", "+42");
    writer.setSyncState("recency_cursor", "9223372036854775808");
    startConnected(6);

    EXPECT_TRUE(coordinator->isConnected());
    ASSERT_EQ(socket.urls.size(), 1U);
    EXPECT_EQ(socket.urls[0].toEncoded().toStdString(),
              "wss://relay.test/ws/sync?token=tok%20en%2B%2F");
    EXPECT_THAT(socket.sentTypes(), ElementsAre("DeviceConnect", "RecordPlay", "RecordPlay",
                                                "FetchHistory", "FetchRecency", "FetchWishlist"));
    EXPECT_EQ(socket.sent[0], (M{M::DeviceConnect{kOwnId, "Desk", "macos"}}));
    EXPECT_EQ(socket.sent[1].as<M::RecordPlay>()->event.eventId, "OWN:1");
    EXPECT_EQ(socket.sent[3], (M{M::FetchHistory{42}}));
    EXPECT_EQ(socket.sent[4], (M{M::FetchRecency{0}}));
    EXPECT_EQ(socket.sent[5], (M{M::FetchWishlist{0}}));
    // Looks for "tok" alone, so even a log line that merely contains the word "token" would fail
    // here.
    for (const auto& line : log.lines()) {
        EXPECT_THAT(line, testing::Not(testing::HasSubstr("tok")));
    }
}

TEST_F(Coordinator, HandshakeWithAnEditStoreAsksForEditsAndPushesPendingOnes) {
    LibraryEdit edit{"e1", "mac", 5, {LibraryEdit::Favorite{"s1", true}}, std::nullopt};
    // The song has to exist before the edit that marks it as a favorite is applied.
    writer.write([](WriteTransaction& tx) { test::insertSong(tx, {.id = "s1"}); });
    (void)writer.applyEdits({edit}, 6);
    // The edit store is set between make() and start(), since the handshake looks for it. With it,
    // EditsSince and PushEdits follow the usual four messages.
    make().editStore = &writer;
    coordinator->start();
    ASSERT_TRUE(test::runUntil([&] { return socket.sent.size() >= 6; }));
    test::runFor();
    EXPECT_THAT(socket.sentTypes(), ElementsAre("DeviceConnect", "FetchHistory", "FetchRecency",
                                                "FetchWishlist", "EditsSince", "PushEdits"));
    EXPECT_EQ(socket.sent[4], (M{M::EditsSince{0}}));
    ASSERT_EQ(socket.sent[5].as<M::PushEdits>()->edits.size(), 1U);
    EXPECT_EQ(socket.sent[5].as<M::PushEdits>()->edits[0].id, "e1");
}

TEST_F(Coordinator, WithoutAUsableTokenNothingConnectsAndTheTokenIsAskedEveryDelay) {
    for (const std::optional<std::string>& missing :
         {std::optional<std::string>(), std::optional<std::string>("t")}) {
        token = missing;
        socket.urls.clear();
        tokenAsks = 0;
        make();
        if (missing) {
            // A token for a plain address to another host counts as none.
            coordinator.reset();
            PlaybackSyncCoordinator::Settings settings;
            settings.baseUrl = QStringLiteral("ws://relay.test");
            settings.allowLoopbackWs = true;
            coordinator.emplace(
                writer, DeviceIdentity{kOwnId, "Desk", "macos"}, socket,
                [this]() -> QCoro::Task<std::optional<std::string>> {
                    ++tokenAsks;
                    co_return token;
                },
                settings, clock, [] { return int64_t{0}; }, [] { return std::string("E"); });
        }
        coordinator->start();
        // A second start must not begin a second loop; otherwise the token would be asked for
        // twice at once.
        coordinator->start();
        test::runFor();
        EXPECT_EQ(tokenAsks, 1);
        // 2999 ms and then 1 ms pin the delay to exactly 3000 ms: no new ask just before it, one
        // at it.
        clock.advance(2999ms);
        test::runFor();
        EXPECT_EQ(tokenAsks, 1);
        clock.advance(1ms);
        test::runFor();
        EXPECT_EQ(tokenAsks, 2);
        EXPECT_TRUE(socket.urls.empty());
        EXPECT_FALSE(coordinator->isConnected());
        // Each pass ends its own coordinator before the next is built, and the fixture's
        // destructor then finds none left to stop.
        test::await(coordinator->stop());
        test::runFor();
        coordinator.reset();
    }
}

TEST_F(Coordinator, ALostConnectionIsRetriedAfterTheDelayWithAFreshToken) {
    // A refused attempt still records its address, so the size of urls counts attempts and not
    // successes.
    socket.refuse = true;
    make().start();
    ASSERT_TRUE(test::runUntil([&] { return socket.urls.size() == 1 && waitsToReconnect(clock); }));
    EXPECT_FALSE(coordinator->isConnected());
    EXPECT_EQ(tokenAsks, 1);
    socket.refuse = false;
    clock.advance(3s);
    ASSERT_TRUE(test::runUntil([&] { return socket.urls.size() == 2 && coordinator->isConnected(); }));
    // The second attempt asks again instead of reusing the first token, so a token that changed in
    // between is picked up.
    EXPECT_EQ(tokenAsks, 2);
}

// An offline computer tries again every 3 s: the log says once that the relay is gone and once
// that it answers again, however many attempts lie between.
TEST_F(Coordinator, AnUnreachableRelayIsLoggedOnceAndItsReturnOnce) {
    LogCapture log;
    // Runs count refused attempts one at a time. Each step waits for one new address and for the
    // loop to be back in its delay, so that the next 3 s are not spent before the loop waits for
    // them.
    const auto attempts = [&](size_t count) {
        for (size_t i = 0; i < count; ++i) {
            const size_t made = socket.urls.size();
            clock.advance(3s);
            ASSERT_TRUE(test::runUntil([&] {
                return socket.urls.size() == made + 1 && !coordinator->isConnected() &&
                       waitsToReconnect(clock);
            }));
        }
    };
    const auto startsOfLines = [&] {
        std::vector<std::string> starts;
        for (const auto& line : log.lines()) {
            // Keeps only the text before the first colon, so that error details do not matter. A
            // line without a colon is kept whole, because find then gives npos.
            starts.push_back(line.substr(0, line.find(':')));
        }
        return starts;
    };
    socket.refuse = true;
    make().start();
    ASSERT_TRUE(test::runUntil([&] { return socket.urls.size() == 1 && waitsToReconnect(clock); }));
    attempts(5);
    EXPECT_THAT(startsOfLines(),
                ElementsAre("[PlaybackSyncCoordinator] sending to the relay failed"));

    socket.refuse = false;
    clock.advance(3s);
    // Waits for the four handshake messages too, so that the drop below hits a connection that is
    // fully set up.
    ASSERT_TRUE(test::runUntil([&] { return coordinator->isConnected() && socket.sent.size() >= 4; }));
    test::runFor();
    socket.drop();
    ASSERT_TRUE(test::runUntil([&] { return !coordinator->isConnected() && waitsToReconnect(clock); }));
    socket.refuse = true;
    attempts(5);
    // The five refused attempts after the drop add no line, because the ended connection has
    // already been reported as the loss.
    EXPECT_THAT(startsOfLines(),
                ElementsAre("[PlaybackSyncCoordinator] sending to the relay failed",
                            "[PlaybackSyncCoordinator] the relay answers again",
                            "[PlaybackSyncCoordinator] the relay connection ended"));

    // A sign-out closes the connection on purpose: that is no loss of the relay.
    socket.refuse = false;
    clock.advance(3s);
    // Attempt 13 is the first refusal plus 5 more, one success, 5 refusals after the drop, and
    // this success.
    ASSERT_TRUE(test::runUntil([&] { return coordinator->isConnected() && socket.urls.size() == 13; }));
    test::runFor();
    test::await(coordinator->disconnectAndReset());
    test::runFor();
    // Four lines in all: failed, answers again, ended, answers again. The last one comes from the
    // reconnect just above, so the sign-out added nothing.
    EXPECT_EQ(log.lines().size(), 4u) << testing::PrintToString(log.lines());
    EXPECT_EQ(startsOfLines().back(), "[PlaybackSyncCoordinator] the relay answers again");
}

TEST_F(Coordinator, AFailingPingClosesTheSocketAndTheLoopReconnects) {
    startConnected(4);
    // Every 10 s the connection is checked with a ping, and a Heartbeat message goes out as well.
    clock.advance(10s);
    test::runFor();
    EXPECT_EQ(socket.pings, 1);
    EXPECT_EQ(socket.sent.back(), (M{M::Heartbeat{kOwnId}}));
    EXPECT_EQ(socket.closes, 0);

    socket.failPings = true;
    clock.advance(10s);
    // A failed ping takes the same way as any lost connection: the socket is closed once, then the
    // loop waits its 3 s.
    ASSERT_TRUE(test::runUntil([&] { return !coordinator->isConnected() && waitsToReconnect(clock); }));
    EXPECT_EQ(socket.closes, 1);
    socket.failPings = false;
    clock.advance(3s);
    ASSERT_TRUE(test::runUntil([&] { return socket.urls.size() == 2 && coordinator->isConnected(); }));
}

TEST_F(Coordinator, StopKeepsCursorsAndResetRewindsThem) {
    writer.setSyncState("history_cursor", "7");
    startConnected(4);
    test::await(coordinator->stop());
    EXPECT_FALSE(coordinator->isConnected());
    EXPECT_EQ(state("history_cursor"), "7");

    // A stopped coordinator can be started again; its second connection comes from the same
    // object.
    coordinator->start();
    ASSERT_TRUE(test::runUntil([&] { return socket.urls.size() == 2 && coordinator->isConnected(); }));
    test::runFor();
    // Set only after the handshake has settled. The edit cursor must be rewound even though this
    // coordinator has no edit store.
    writer.setSyncState("relay_edit_cursor", "12");
    writer.setSyncState("wishlist_cursor", "-3");
    test::await(coordinator->disconnectAndReset());
    EXPECT_FALSE(coordinator->isConnected());
    for (const char* key :
         {"history_cursor", "recency_cursor", "wishlist_cursor", "relay_edit_cursor"}) {
        // A reset writes "0" instead of removing the key. This holds for the recency cursor too,
        // which the test never set.
        EXPECT_EQ(state(key), "0") << key;
    }
}

TEST_F(Coordinator, HistoryRemovesOutboxRowsStampsOtherDevicesAndMovesTheCursor) {
    writer.write([](WriteTransaction& tx) {
        test::insertSong(tx, {.id = "s1", .albumId = "al1", .lastPlayed = 100});
        test::insertSong(tx, {.id = "s2", .albumId = "al2"});
    });
    enqueue(kOwnId + ":A", 1);
    enqueue(kOwnId + ":B", 2);
    writer.setSyncState("history_cursor", "50");
    // The four fixed messages plus the two queued plays.
    startConnected(6);

    // Empty: nothing written, nothing called.
    socket.deliver({M::HistorySync{}});
    test::runFor();
    EXPECT_EQ(state("history_cursor"), "50");

    // Only own plays: rows go, the cursor is written, no recency call.
    socket.deliver(
        {M::HistorySync{{PlayEventRecord{kOwnId + ":A", "s1", {}, {}, {}, 900, kOwnId, 3}}}});
    ASSERT_TRUE(test::runUntil([&] { return writer.playOutboxPage(10, 0).size() == 1; }));
    test::runFor();
    EXPECT_EQ(recencyCalls, 0);
    EXPECT_EQ(state("history_cursor"), "50");

    // Another device's play without a context stamps only the song; the cursor takes the max.
    socket.deliver(
        {M::HistorySync{{PlayEventRecord{"P:1", "s2", {}, {}, {}, 5000, "PHONE", 61},
                         PlayEventRecord{kOwnId + ":B", "s1", {}, {}, {}, 900, kOwnId, 60}}}});
    ASSERT_TRUE(test::runUntil([&] { return recencyCalls == 1; }));
    EXPECT_TRUE(writer.playOutboxPage(10, 0).empty());
    // The highest of 50, 61 and 60. The page is not in number order, so taking the last entry
    // would have given 60.
    EXPECT_EQ(state("history_cursor"), "61");
    EXPECT_EQ(integer("SELECT lastPlayed FROM songs WHERE id = 's2'"), 5000);
    // The own play at 900 came back too, but s1 keeps its 100: only plays of other devices stamp
    // songs.
    EXPECT_EQ(integer("SELECT lastPlayed FROM songs WHERE id = 's1'"), 100);
}

TEST_F(Coordinator, APlayThatCouldNotBeStoredHoldsTheHistoryCursorUntilItIs) {
    writer.write([](WriteTransaction& tx) {
        for (const char* id : {"s1", "s2", "s3"}) {
            test::insertSong(tx, {.id = id});
        }
        // The store refuses s2's stamp, as a full disk or a locked file would.
        tx.exec("CREATE TRIGGER refuse_s2 BEFORE UPDATE ON songs WHEN NEW.id = 's2' "
                "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
    });
    writer.setSyncState("history_cursor", "9");
    startConnected(4);

    const std::vector<PlayEventRecord> page{
        PlayEventRecord{"P:1", "s1", {}, {}, {}, 1000, "PHONE", 10},
        PlayEventRecord{"P:2", "s2", {}, {}, {}, 2000, "PHONE", 11},
        PlayEventRecord{"P:3", "s3", {}, {}, {}, 3000, "PHONE", 12},
        PlayEventRecord{kOwnId + ":A", "s1", {}, {}, {}, 900, kOwnId, 13}};
    socket.deliver({M::HistorySync{page}});
    ASSERT_TRUE(test::runUntil([&] { return recencyCalls == 1; }));
    // Play 10 was stored and 11 was not, so the cursor stops at 10 although 12 was stored as well.
    // With 12 or 13 in the cursor, play 11 would never be asked for again.
    EXPECT_EQ(state("history_cursor"), "10");
    EXPECT_EQ(integer("SELECT lastPlayed FROM songs WHERE id = 's1'"), 1000);
    EXPECT_EQ(integer("SELECT lastPlayed IS NULL FROM songs WHERE id = 's2'"), 1);
    EXPECT_EQ(integer("SELECT lastPlayed FROM songs WHERE id = 's3'"), 3000);

    // The next connection asks again from the last play stored in order.
    socket.drop();
    ASSERT_TRUE(test::runUntil([&] { return !coordinator->isConnected() && waitsToReconnect(clock); }));
    clock.advance(3s);
    ASSERT_TRUE(test::runUntil([&] { return socket.sent.size() >= 8; }));
    // The first connection sent messages 0 to 3. The second starts with DeviceConnect at 4, so its
    // FetchHistory is at 5.
    EXPECT_EQ(socket.sent[5], (M{M::FetchHistory{10}}));

    // Once the store takes it, the refetched page moves the cursor past every play.
    writer.write([](WriteTransaction& tx) { tx.exec("DROP TRIGGER refuse_s2"); });
    // Plays 11 to 13, which is what a fetch from 10 asks for. Play 12 arrives for the second time,
    // and storing it again leaves s3 at 3000.
    socket.deliver({M::HistorySync{{page.begin() + 1, page.end()}}});
    ASSERT_TRUE(test::runUntil([&] { return recencyCalls == 2; }));
    EXPECT_EQ(state("history_cursor"), "13");
    EXPECT_EQ(integer("SELECT lastPlayed FROM songs WHERE id = 's2'"), 2000);
    EXPECT_EQ(integer("SELECT lastPlayed FROM songs WHERE id = 's3'"), 3000);
}

// A store that refuses a write, as a full disk or a locked file would: the coordinator says in
// one line what was lost and why, and the flow goes on as it does for every other failure.
TEST_F(Coordinator, AWriteTheStoreRefusesIsLoggedOnceAndTheFlowGoesOn) {
    // The rows must exist beforehand: SQLite triggers fire per row, so an update or delete that
    // matches nothing would not be refused. This is also why wishlist row w2 is saved below.
    writer.write([](WriteTransaction& tx) {
        test::insertSong(tx, {.id = "s1"});
        test::insertSong(tx, {.id = "s2"});
    });
    writer.saveWishlistItem({WishlistItem{"w2", "radio", "T", "A", {}, {}, 1, 2}});
    startConnected(4);
    Track track;
    track.id = "s1";
    // Makes an action that delivers one message. The message is copied into it because the action
    // runs later, in the loop over the cases.
    const auto deliver = [&](M message) { return [&, message] { socket.deliver(message); }; };
    // The cases share one connection, one database and one set of counters, so their order
    // matters: the wishlist removal expects wishlistCalls to be 2 because the case before it made
    // the first call.
    const struct {
        const char* name;
        const char* refused; // the trigger's table and event
        std::function<void()> act;
        std::string line; // the start of the one line logged
        std::function<bool()> after;
    } cases[] = {
        {"a play of another device", "BEFORE UPDATE ON songs",
         deliver({M::HistorySync{{PlayEventRecord{"P:1", "s2", {}, {}, {}, 5000, "PHONE", 70}}}}),
         "[PlaybackSyncCoordinator] storing a play of another device failed",
         [&] { return state("history_cursor") == "0" && recencyCalls == 0; }},
        {"this computer's play into the outbox", "BEFORE INSERT ON play_outbox",
         [&] { coordinator->recordPlay(track, PlaybackContext::songs()); },
         "[PlaybackSyncCoordinator] queueing play " + kOwnId + ":E",
         [&] { return socket.sentTypes().back() != "RecordPlay"; }},
        {"delivered plays out of the outbox", "BEFORE DELETE ON play_outbox",
         [&] {
             enqueue(kOwnId + ":A", 1);
             enqueue(kOwnId + ":B", 2);
             socket.deliver({M::HistorySync{
                 {PlayEventRecord{kOwnId + ":A", "s1", {}, {}, {}, 1, kOwnId, 71},
                  PlayEventRecord{kOwnId + ":B", "s1", {}, {}, {}, 2, kOwnId, 72}}}});
         },
         "[PlaybackSyncCoordinator] removing a delivered play from the outbox failed",
         [&] { return state("history_cursor") == "72"; }},
        {"last-played times", "BEFORE UPDATE ON songs",
         deliver({M::RecencySync{{RecencyEntry{"SONG", "s1", 777, 30}}}}),
         "[PlaybackSyncCoordinator] storing last-played times from the relay failed",
         [&] { return recencyCalls == 1 && state("recency_cursor") == "30"; }},
        {"wishlist rows", "BEFORE INSERT ON wishlist",
         deliver({M::WishlistSync{{WishlistEntry{"w1", "radio", "T", "A", {}, {}, 1, 9}}}}),
         "[PlaybackSyncCoordinator] storing wishlist rows failed",
         [&] { return wishlistCalls == 1 && state("wishlist_cursor") == "9"; }},
        {"a wishlist removal", "BEFORE DELETE ON wishlist", deliver({M::WishlistRemove{"w2", 10}}),
         "[PlaybackSyncCoordinator] removing wishlist row w2 failed",
         [&] { return wishlistCalls == 2 && state("wishlist_cursor") == "10"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases use the same trigger name, so each must drop its trigger before the next
        // creates one.
        writer.write([&](WriteTransaction& tx) {
            tx.exec(std::string("CREATE TRIGGER refuse ") + c.refused +
                    " BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
        });
        // Opened for each case anew, so that the line count covers this case alone.
        LogCapture capture;
        c.act();
        ASSERT_TRUE(test::runUntil([&] { return !capture.lines().empty() && c.after(); }));
        // Gives a second, unwanted line time to appear before the count is taken.
        test::runFor();
        writer.write([](WriteTransaction& tx) { tx.exec("DROP TRIGGER refuse"); });
        const auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
        // rfind with position 0 matches only at the start of the line, so this is a prefix check.
        // The part between prefix and ending is left open, such as the number in the event id.
        EXPECT_EQ(lines[0].rfind(c.line, 0), 0u) << lines[0];
        EXPECT_TRUE(lines[0].ends_with("failed: disk I/O error")) << lines[0];
    }
    EXPECT_TRUE(coordinator->isConnected());
}

TEST_F(Coordinator, RecencyAndWishlistMoveTheirCursorsOnlyForward) {
    writer.write([](WriteTransaction& tx) { test::insertSong(tx, {.id = "s1"}); });
    writer.setSyncState("recency_cursor", "20");
    writer.setSyncState("wishlist_cursor", "8");
    startConnected(4);

    // The entry's number equals the stored cursor 20: the cursor stays, yet the stamp 777 is still
    // applied.
    socket.deliver({M::RecencySync{{RecencyEntry{"SONG", "s1", 777, 20}}}});
    ASSERT_TRUE(test::runUntil([&] { return recencyCalls == 1; }));
    EXPECT_EQ(state("recency_cursor"), "20");
    EXPECT_EQ(integer("SELECT lastPlayed FROM songs WHERE id = 's1'"), 777);

    socket.deliver({M::WishlistSync{{WishlistEntry{"w1", "radio", "T", "A", {}, {}, 1, 9}}}});
    ASSERT_TRUE(test::runUntil([&] { return wishlistCalls == 1; }));
    EXPECT_EQ(state("wishlist_cursor"), "9");

    // A removal numbered 0 lies behind the cursor 9. The row is deleted all the same, and only the
    // cursor ignores the lower number.
    socket.deliver({M::WishlistRemove{"w1", 0}});
    ASSERT_TRUE(test::runUntil([&] { return wishlistCalls == 2; }));
    EXPECT_EQ(state("wishlist_cursor"), "9");
    EXPECT_EQ(integer("SELECT COUNT(*) FROM wishlist"), 0);
}

TEST_F(Coordinator, MessagesThatChangeNothingChangeNothingAndErrorsPrintOneEscapedLine) {
    startConnected(4);
    // Capturing starts after the handshake, so that the comparison covers only what these messages
    // print.
    testing::internal::CaptureStdout();
    for (const M& message :
         {M{M::SessionSync{kOwnId, PlaybackSessionDto{"S"}}}, M{M::FetchHistory{1}},
          M{M::Unknown{}}, M{M::RemoteCommandReceived{PlayerCommandDto::seekTo(3)}},
          M{M::Error{"c\x1b[31m", "line\nbreak\xc2\x85\x7f"}}, M{M::Error{"", ""}}}) {
        socket.deliver(message);
    }
    // There is no effect to wait for, so the loop just runs for longer than usual.
    test::runFor(200);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PlaybackSyncCoordinator: relay error [c\\u001B[31m] line\\u000Abreak\\u0085\\u007F\n"
              "PlaybackSyncCoordinator: relay error [] \n");
    EXPECT_EQ(recencyCalls + wishlistCalls + libraryCalls, 0);
    EXPECT_TRUE(coordinator->isConnected());
}

TEST_F(Coordinator, TheOutboxIsSentInPagesAndPlaysAreStoredWithTheirContext) {
    for (int i = 0; i < 120; ++i) {
        enqueue("OWN:" + std::to_string(1000 + i), 1000 + i);
    }
    // 120 queued plays plus the four fixed messages.
    startConnected(124);
    const auto types = socket.sentTypes();
    EXPECT_EQ(std::count(types.begin(), types.end(), "RecordPlay"), 120);

    Track track;
    track.id = "s9";
    track.title = "T";
    track.artistName = "A";
    track.albumName = "B";
    track.albumId = "al9";
    track.artistId = "ar9";
    // Only the playlist case sends a contextId. An album context leaves it empty although it was
    // given al9; the event's albumId carries that id.
    const struct {
        PlaybackContext context;
        const char* type;
        std::optional<std::string> id;
    } cases[] = {
        {PlaybackContext::playlist("p1"), "PLAYLIST", "p1"},
        {PlaybackContext::album("al9"), "ALBUM", std::nullopt},
        {PlaybackContext::songs(), "SONG", std::nullopt},
    };
    for (const auto& c : cases) {
        const size_t before = socket.sent.size();
        coordinator->recordPlay(track, c.context);
        // Every row still in the outbox goes again, the new one last (the newest play).
        ASSERT_TRUE(test::runUntil([&] { return socket.sent.size() >= before + 121; }));
        test::runFor();
        const auto& event = socket.sent.back().as<M::RecordPlay>()->event;
        EXPECT_EQ(event.eventId, kOwnId + ":E" + std::to_string(eventIds));
        EXPECT_EQ(event.contextType, c.type);
        EXPECT_EQ(event.contextId, c.id);
        EXPECT_EQ(event.albumId, "al9");
        EXPECT_EQ(event.sourceDeviceId, kOwnId);
        EXPECT_EQ(event.playedAt, nowMs);
        // Makes the next play later than this one, so that it is again the newest and goes out
        // last.
        ++nowMs;
    }
}

// The library's sync store with one operation that fails, as a full disk or a locked file would
// make it: plays of the song "refused" cannot be queued.
class RefusingStore final : public PlaySyncStore {
public:
    // Keeps a reference and owns nothing. The fixture declares writer before ownStore, so the
    // wrapped store outlives this one.
    explicit RefusingStore(PlaySyncStore& inner) : mInner(inner) {}

    void enqueuePlay(const PlayOutboxRecord& record) override {
        // Throws before the inner store is touched, so a refused play leaves no row behind.
        if (record.songId == "refused") {
            throw std::runtime_error("disk I/O error");
        }
        mInner.enqueuePlay(record);
    }
    std::vector<PlayOutboxRecord> playOutboxPage(int64_t limit, int64_t offset) override {
        return mInner.playOutboxPage(limit, offset);
    }
    void removePlayOutbox(const std::string& eventId) override { mInner.removePlayOutbox(eventId); }
    std::optional<std::string> syncStateValue(const std::string& key) override {
        return mInner.syncStateValue(key);
    }
    void setSyncState(const std::string& key, const std::string& value) override {
        mInner.setSyncState(key, value);
    }
    void applyRecency(const std::vector<RecencyStamp>& stamps) override {
        mInner.applyRecency(stamps);
    }
    void recordRemotePlay(const std::string& songId, const std::string& contextType,
                          const std::optional<std::string>& contextId,
                          const std::optional<std::string>& albumId,
                          const std::optional<std::string>& artistId, int64_t playedAt) override {
        mInner.recordRemotePlay(songId, contextType, contextId, albumId, artistId, playedAt);
    }
    void saveWishlistItem(const std::vector<WishlistItem>& items) override {
        mInner.saveWishlistItem(items);
    }
    void deleteWishlistItem(const std::string& id) override { mInner.deleteWishlistItem(id); }
    void clearWishlist() override { mInner.clearWishlist(); }

private:
    PlaySyncStore& mInner;
};

TEST_F(Coordinator, APlayTheOutboxRefusesIsLeftOutAndLaterPlaysStillGo) {
    ownStore = std::make_unique<RefusingStore>(writer);
    // Has to come before startConnected, because make() binds whatever store points at.
    store = ownStore.get();
    startConnected(4);
    const size_t handshake = socket.sent.size();

    Track refused;
    refused.id = "refused";
    Track kept;
    kept.id = "s1";
    // Both plays are recorded without a wait between them, so the failure of the first must not
    // take the second down with it.
    coordinator->recordPlay(refused, PlaybackContext::songs());
    coordinator->recordPlay(kept, PlaybackContext::songs());
    ASSERT_TRUE(test::runUntil([&] { return socket.sent.size() > handshake; }));
    test::runFor();

    std::vector<std::string> sentSongs;
    for (size_t i = handshake; i < socket.sent.size(); ++i) {
        if (const auto* play = socket.sent[i].as<M::RecordPlay>()) {
            sentSongs.push_back(play->event.songId);
        }
    }
    // Every row still in the outbox goes with each send, so the kept play may go twice.
    EXPECT_THAT(sentSongs,
                testing::AllOf(testing::Not(testing::IsEmpty()), testing::Each(testing::Eq("s1"))));
    // The kept play stays in the outbox although it was sent: a row is only removed when the play
    // comes back from the relay.
    ASSERT_EQ(writer.playOutboxPage(10, 0).size(), 1U);
    EXPECT_EQ(writer.playOutboxPage(10, 0).front().songId, "s1");
    EXPECT_TRUE(coordinator->isConnected());
}

TEST_F(Coordinator, FlushesAskedForMeanwhileRunOnceMoreAndRelayedPagesTriggerOne) {
    writer.write([](WriteTransaction& tx) {
        test::insertSong(tx, {.id = "s1"});
        test::insertSong(tx, {.id = "s2"});
    });
    (void)writer.applyEdits(
        {LibraryEdit{"e1", "mac", 5, {LibraryEdit::Favorite{"s1", true}}, std::nullopt}}, 6);
    make().editStore = &writer;
    coordinator->start();
    ASSERT_TRUE(test::runUntil([&] { return socket.sent.size() >= 6; }));
    test::runFor();
    // Counts every push since the start, the one from the handshake included.
    const auto pushes = [&] {
        const auto types = socket.sentTypes();
        return std::count(types.begin(), types.end(), "PushEdits");
    };
    ASSERT_EQ(pushes(), 1);

    // Three calls at once: one flush, which reads once more for the calls that came meanwhile.
    for (int i = 0; i < 3; ++i) {
        // The returned task is dropped at the end of each pass without being awaited; a QCoro
        // coroutine runs on without it.
        auto flush = coordinator->flushEdits();
        Q_UNUSED(flush);
    }
    // One push from the handshake, one from the first call, and one more that covers the second
    // and third together. Edit e1 goes each time because nothing has confirmed it yet.
    ASSERT_TRUE(test::runUntil([&] { return pushes() == 3; }));
    test::runFor(200);
    EXPECT_EQ(pushes(), 3);

    // Another device's edit: applied, reported, then a flush; the pushed edit coming back with
    // its number leaves nothing pending.
    const LibraryEdit phone{"p1", "PHONE", 7, {LibraryEdit::Favorite{"s2", true}}, std::nullopt};
    socket.deliver({M::EditsSync{
        {RelayEdit{1, "PHONE", phone},
         RelayEdit{
             2, kOwnId,
             LibraryEdit{"e1", "mac", 5, {LibraryEdit::Favorite{"s1", true}}, std::nullopt}}}}});
    ASSERT_TRUE(test::runUntil([&] { return libraryCalls == 1; }));
    test::runFor(200);
    EXPECT_EQ(integer("SELECT isFavorite FROM songs WHERE id = 's2'"), 1);
    // The flush that follows the page finds nothing to push: e1 came back as number 2 and is no
    // longer pending.
    EXPECT_EQ(pushes(), 3);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM library_edits WHERE relaySeq IS NULL"), 0);

    // A hole before the page: the same cursor is asked for again.
    const size_t before = socket.sent.size();
    socket.deliver({M::EditsSync{{RelayEdit{9, "PHONE", phone}}}});
    ASSERT_TRUE(test::runUntil([&] { return socket.sent.size() > before; }));
    // The cursor stands at 2 after the last page, so a page starting at 9 leaves 3 to 8
    // unaccounted for.
    EXPECT_EQ(socket.sent[before], (M{M::EditsSince{2}}));
    // The page with the hole is not reported as a library change; the count is still the one from
    // the first page.
    EXPECT_EQ(libraryCalls, 1);
}

} // namespace
} // namespace vorrata
