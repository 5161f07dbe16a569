/*
 * Tests how the sync coordinator pulls the wishlist over HTTP and stores it in the desktop
 * library. The fixture joins a real library file and a real HTTP transport to a fake server, a
 * fake socket and a clock moved by hand. Tests that start the coordinator let its own poll fetch,
 * store and move the cursor, then advance the clock by the poll interval to bring on the next
 * pull. The others leave it unstarted and call the pull directly, so the server sees no request
 * but theirs. Both ways turn the event loop until a condition holds.
 */
#include "fakes/FakeHttpServer.h"
#include "FakeSyncSocket.h"
#include "database/DesktopLibraryWriter.h"
#include "database/SqlSteps.h"
#include "net/QtHttpTransport.h"
#include "support/EventLoop.h"
#include "support/ManualClock.h"
#include "sync/PlaybackSyncCoordinator.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {
namespace {

using namespace std::chrono_literals;

// One wishlist element as the relay sends it. The id goes into the JSON unescaped, so it must hold
// no quotes or backslashes.
std::string row(const std::string& id, int64_t serverSeq) {
    return R"({"id":")" + id +
           R"(","source":"radio","title":"T","artist":"A","addedAt":1,"serverSeq":)" +
           std::to_string(serverSeq) + "}";
}

test::FakeReply jsonReply(const std::string& body, int status = 200) {
    return test::FakeReply::json(QByteArray::fromStdString(body), status);
}

// Builds no coordinator by itself: a test first sets the token, the poll interval and the stored
// cursor it wants, then calls make().
class WishlistPoll : public testing::Test {
protected:
    WishlistPoll()
        : writer(mDir.filePath("vorrata.db").toStdString()), transport([] {
              OnlineServices services = OnlineServices::defaults();
              services.allowLoopbackHttp = true;
              return services;
          }()) {}

    ~WishlistPoll() override {
        if (coordinator) {
            // Stopping is asynchronous and needs the event loop, so it is run to its end here,
            // while the members the coordinator was given still exist.
            runToEnd(coordinator->stop());
        }
    }

    // Runs `task` on the event loop until it ends; false when it did not end in time.
    static bool runToEnd(QCoro::Task<> task) {
        bool ended = false;
        // The lambda captures nothing on purpose: its closure is a temporary that dies with this
        // statement, while parameters live on in the coroutine's frame across the suspension.
        auto running = [](QCoro::Task<> inner, bool& done) -> QCoro::Task<> {
            co_await std::move(inner);
            done = true;
        }(std::move(task), ended);
        return test::runUntil([&] { return ended; });
    }

    // A pull that should succeed gets the time a loaded machine may need; only the failing
    // replies, a stall among them, are cut short.
    PlaybackSyncCoordinator& make(QString base, bool allowLoopback = true,
                                  std::chrono::milliseconds pullTimeout = 15s) {
        PlaybackSyncCoordinator::Settings settings;
        settings.baseUrl = std::move(base);
        settings.allowLoopbackWs = allowLoopback;
        settings.http = &transport;
        settings.wishlistPullTimeout = pullTimeout;
        // The interval is copied here, so changing pollInterval after make() has no effect on this
        // coordinator.
        settings.wishlistPollInterval = pollInterval;
        coordinator.emplace(
            writer, DeviceIdentity{"OWN", "Desk", "macos"}, socket,
            // A copy: the compiler moves from a member named in co_return.
            [this]() -> QCoro::Task<std::optional<std::string>> {
                // The token is read anew at each call, which lets a test sign out or change
                // account while the coordinator runs.
                std::optional<std::string> copy = token;
                co_return copy;
            },
            settings, clock, [] { return int64_t{1'800'000'000'000}; },
            [] { return std::string("E"); });
        coordinator->onWishlistChanged = [this] { ++changes; };
        return *coordinator;
    }

    // The address has the ws scheme of a relay, yet the wishlist request arrives at this same host
    // and port over HTTP.
    QString base() const { return QStringLiteral("ws://127.0.0.1:%1").arg(server.port()); }

    // Pulls once and applies what came, as the poll does.
    std::optional<size_t> pull(int64_t since) {
        // Gives the number of entries received, 0 for an empty array, and nullopt when the pull
        // failed or was never sent. make() must have been called before.
        std::optional<std::vector<WishlistEntry>> items;
        bool done = false;
        auto pulling = [](PlaybackSyncCoordinator& c, int64_t since,
                          std::optional<std::vector<WishlistEntry>>& out,
                          bool& finished) -> QCoro::Task<> {
            auto task = c.pullWishlist(since);
            out = co_await std::move(task);
            finished = true;
        }(*coordinator, since, items, done);
        EXPECT_TRUE(test::runUntil([&] { return done; }));
        return items ? std::optional<size_t>(items->size()) : std::nullopt;
    }

    // Unlike rows(), this does not look whether the table exists, so call it only once a wishlist
    // write has been made. The order by id makes the result comparable as a list.
    std::vector<std::string> rowIds() {
        return writer.read([](ReadTransaction& tx) {
            std::vector<std::string> ids;
            auto statement = tx.prepare("SELECT id FROM wishlist ORDER BY id");
            while (statement.step()) {
                ids.push_back(statement.row().get<std::string>(0));
            }
            return ids;
        });
    }

    int64_t rows() {
        // The table is made with the first wishlist write.
        return writer.read([](ReadTransaction& tx) {
            // SQLite refuses to prepare a SELECT on a missing table, so the schema is asked first
            // and a missing table counts as no rows.
            auto exists = tx.prepare("SELECT COUNT(*) FROM sqlite_master WHERE name = 'wishlist'");
            if (!exists.step() || exists.row().get<int64_t>(0) == 0) {
                return int64_t{0};
            }
            auto statement = tx.prepare("SELECT COUNT(*) FROM wishlist");
            return statement.step() ? statement.row().get<int64_t>(0) : int64_t{-1};
        });
    }

    // Members are destroyed in reverse order: the directory comes first so that the library inside
    // it is closed before the directory is removed.
    QTemporaryDir mDir;
    DesktopLibraryWriter writer;
    test::FakeHttpServer server;
    QtHttpTransport transport;
    test::FakeSyncSocket socket;
    test::ManualClock clock;
    std::optional<std::string> token = "tok";
    std::chrono::milliseconds pollInterval = 60s;
    int changes = 0;
    // Last, so that it goes before the writer, transport, socket and clock it was built on.
    std::optional<PlaybackSyncCoordinator> coordinator;
};

TEST_F(WishlistPoll, FirstPullAsksFromZeroThenFromTheStoredCursorWithTheBearer) {
    // A cursor left from before must not narrow the first pull: the request still has to say
    // since=0, not since=9.
    writer.setSyncState("wishlist_cursor", "9");
    server.setHandler([](const test::FakeRequest& request) {
        // The highest serverSeq comes first, so the expected cursor of 12 shows that the maximum
        // is taken, not the last element's 11.
        return request.target == "/wishlist?since=0"
                   ? jsonReply("[" + row("w1", 12) + "," + row("w2", 11) + "]")
                   : jsonReply("[]");
    });
    // The relay is refused, so only the poll talks.
    socket.refuse = true;
    make(base()).start();
    ASSERT_TRUE(test::runUntil([&] { return changes == 1; }));
    EXPECT_EQ(writer.syncStateValue("wishlist_cursor"), "12");
    EXPECT_EQ(rows(), 2);
    // Exactly the fixture's default interval, enough to end the poll's sleep once.
    clock.advance(60s);
    ASSERT_TRUE(test::runUntil([&] { return server.requests().size() >= 2; }));
    const auto requests = server.requests();
    EXPECT_EQ(requests[0].target, "/wishlist?since=0");
    EXPECT_EQ(requests[1].target, "/wishlist?since=12");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer tok");
    // An empty answer stores nothing and tells nobody.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_EQ(changes, 1);
}

TEST_F(WishlistPoll, FailedOrBadRepliesChangeNothing) {
    // Not started, so each queued reply is used up by the one pull made for it. The short timeout
    // is there for the stalled reply.
    make(base(), true, 1s);
    struct Case {
        const char* name;
        test::FakeReply reply;
    };
    test::FakeReply stall;
    stall.stall = true;
    test::FakeReply redirect;
    redirect.status = 302;
    redirect.headers.append(
        qMakePair(QByteArray("Location"), QByteArray("http://10.0.0.1/wishlist")));
    // Where possible one thing alone is wrong: the 401 and 500 bodies would parse, and the last is
    // a valid empty array of 16,777,219 bytes, one 16 MiB run of spaces plus three. In the bad
    // element case the good w1 must not be returned without w2.
    const Case cases[] = {
        {"401", jsonReply("[]", 401)},
        {"500", jsonReply("[" + row("w1", 5) + "]", 500)},
        {"an object", jsonReply(R"({"items":[]})")},
        {"one bad element", jsonReply("[" + row("w1", 5) + R"(,{"id":"w2"}])")},
        {"a stall", stall},
        {"a redirect to http elsewhere", redirect},
        {"over 16 MiB", jsonReply("[" + std::string(16 * 1024 * 1024 + 1, ' ') + "]")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue(c.reply);
        // Tests for nullopt, not for a count of zero: an optional holding 0 is true and would fail
        // here.
        EXPECT_FALSE(pull(0));
    }
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(changes, 0);
}

TEST_F(WishlistPoll, NoRequestWithoutATokenOrASafeAddress) {
    server.setHandler([](const test::FakeRequest&) { return jsonReply("[]"); });
    token.reset();
    make(base());
    EXPECT_FALSE(pull(0));
    token = "tok";
    // Plain http to a loopback address only when allowed; no other scheme.
    coordinator.reset();
    make(base(), false);
    EXPECT_FALSE(pull(0));
    coordinator.reset();
    make(QStringLiteral("ftp://127.0.0.1:%1").arg(server.port()));
    EXPECT_FALSE(pull(0));
    EXPECT_TRUE(server.requests().empty());
    coordinator.reset();
    // The counterpart to the refusals: with a token and an allowed address the same server is
    // reached, so the empty request list above was not due to the setup.
    make(base());
    EXPECT_EQ(pull(0), 0U);
    EXPECT_EQ(server.requests().size(), 1U);
}

TEST_F(WishlistPoll, RowsBelowTheCursorAreStoredAndKeepIt) {
    // The row's serverSeq of 7 is below the stored 50. The first pull asks from zero and so can
    // bring such rows; they are kept, but the cursor must not fall back to 7.
    writer.setSyncState("wishlist_cursor", "50");
    server.enqueue(jsonReply("[" + row("w1", 7) + "]"));
    socket.refuse = true;
    make(base()).start();
    ASSERT_TRUE(test::runUntil([&] { return changes == 1; }));
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(writer.syncStateValue("wishlist_cursor"), "50");
}

// Signing out takes the account's wishlist with it, a pull already on its way included, and the
// next account's first pull brings that account's own rows.
TEST_F(WishlistPoll, ASignOutTakesTheAccountsRowsAndTheNextAccountPullsItsOwn) {
    std::promise<void> release;
    // Shared because the handler is copied into a std::function-like holder, and a plain future
    // cannot be copied.
    std::shared_future<void> released = release.get_future().share();
    server.setHandler([released](const test::FakeRequest& request) {
        const QByteArray bearer = request.header("Authorization");
        if (bearer == "Bearer A" && request.target == "/wishlist?since=0") {
            return jsonReply("[" + row("w1", 3) + "," + row("w2", 4) + "]");
        }
        if (bearer == "Bearer A") {
            // Answers only once the account has signed out.
            released.wait();
            return jsonReply("[" + row("w3", 5) + "]");
        }
        return jsonReply(request.target == "/wishlist?since=0" ? "[" + row("w9", 1) + "]"
                                                               : std::string("[]"));
    });
    // Lets the held reply go at most once, since a second set_value would throw. The destructor
    // does it when a failed ASSERT leaves the test early, so the handler is not left waiting.
    struct Release {
        std::promise<void>& promise;
        bool done = false;
        void operator()() {
            if (!std::exchange(done, true)) {
                promise.set_value();
            }
        }
        ~Release() { (*this)(); }
    } answer{release};
    // An interval of its own tells the poll's sleep from the other loops'.
    pollInterval = 61s;
    const auto pollSleeps = [&] {
        const auto delays = clock.pendingDelays();
        return std::find(delays.begin(), delays.end(), test::ManualClock::Duration(61s)) !=
               delays.end();
    };
    token = "A";
    socket.refuse = true;
    make(base()).start();
    // The change alone is not enough: if the clock moved before the poll had begun its sleep, that
    // sleep would start after the advance and not end.
    ASSERT_TRUE(test::runUntil([&] { return changes == 1 && pollSleeps(); }));
    EXPECT_EQ(rowIds(), (std::vector<std::string>{"w1", "w2"}));

    clock.advance(61s);
    // The second request has been received but its reply is held back, so the sign-out below
    // happens with a pull under way.
    ASSERT_TRUE(test::runUntil([&] { return server.requests().size() == 2; }));
    token.reset();
    ASSERT_TRUE(runToEnd(coordinator->disconnectAndReset()));
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(changes, 2) << "the library is told the rows went";
    answer();
    // The late answer is dropped and the poll sleeps again.
    ASSERT_TRUE(test::runUntil(pollSleeps));
    EXPECT_EQ(rows(), 0);

    token = "B";
    clock.advance(61s);
    // Account A's cursor stood at 4. Had it survived, B would ask since=4, get an empty array and
    // changes would stay at 2. The third change is B's own, so the late w3 caused none.
    ASSERT_TRUE(test::runUntil([&] { return changes == 3; }));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].target, "/wishlist?since=0");
    EXPECT_EQ(rowIds(), (std::vector<std::string>{"w9"}));
}

} // namespace
} // namespace vorrata
