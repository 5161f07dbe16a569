#include "fakes/FakeHttpServer.h"
#include "FakeSyncSocket.h"
#include "database/DesktopLibraryWriter.h"
#include "database/SqlSteps.h"
#include "net/QtHttpTransport.h"
#include "support/ManualClock.h"
#include "sync/PlaybackSyncCoordinator.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <string>

namespace vorrata {
namespace {

using namespace std::chrono_literals;

bool pumpUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 20000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

std::string row(const std::string& id, int64_t serverSeq) {
    return R"({"id":")" + id +
           R"(","source":"radio","title":"T","artist":"A","addedAt":1,"serverSeq":)" +
           std::to_string(serverSeq) + "}";
}

test::FakeReply jsonReply(const std::string& body, int status = 200) {
    return test::FakeReply::json(QByteArray::fromStdString(body), status);
}

class WishlistPoll : public testing::Test {
protected:
    WishlistPoll()
        : writer(mDir.filePath("vorrata.db").toStdString()), transport([] {
              OnlineServices services = OnlineServices::defaults();
              services.allowLoopbackHttp = true;
              return services;
          }()) {
        writer.prepareEditLog();
    }

    ~WishlistPoll() override {
        if (coordinator) {
            bool stopped = false;
            auto stopping = [](PlaybackSyncCoordinator& c, bool& done) -> QCoro::Task<> {
                auto stop = c.stop();
                co_await std::move(stop);
                done = true;
            }(*coordinator, stopped);
            pumpUntil([&] { return stopped; });
        }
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
        coordinator.emplace(
            writer, DeviceIdentity{"OWN", "Desk", "macos"}, socket,
            // A copy: the compiler moves from a member named in co_return.
            [this]() -> QCoro::Task<std::optional<std::string>> {
                std::optional<std::string> copy = token;
                co_return copy;
            },
            settings, clock, [] { return int64_t{1'800'000'000'000}; },
            [] { return std::string("E"); });
        coordinator->onWishlistChanged = [this] { ++changes; };
        return *coordinator;
    }

    QString base() const { return QStringLiteral("ws://127.0.0.1:%1").arg(server.port()); }

    // Pulls once and applies what came, as the poll does.
    std::optional<size_t> pull(int64_t since) {
        std::optional<std::vector<WishlistEntry>> items;
        bool done = false;
        auto pulling = [](PlaybackSyncCoordinator& c, int64_t since,
                          std::optional<std::vector<WishlistEntry>>& out,
                          bool& finished) -> QCoro::Task<> {
            auto task = c.pullWishlist(since);
            out = co_await std::move(task);
            finished = true;
        }(*coordinator, since, items, done);
        EXPECT_TRUE(pumpUntil([&] { return done; }));
        return items ? std::optional<size_t>(items->size()) : std::nullopt;
    }

    int64_t rows() {
        // The table is made with the first wishlist write.
        return writer.read([](ReadTransaction& tx) {
            auto exists = tx.prepare("SELECT COUNT(*) FROM sqlite_master WHERE name = 'wishlist'");
            if (!exists.step() || exists.row().get<int64_t>(0) == 0) {
                return int64_t{0};
            }
            auto statement = tx.prepare("SELECT COUNT(*) FROM wishlist");
            return statement.step() ? statement.row().get<int64_t>(0) : int64_t{-1};
        });
    }

    QTemporaryDir mDir;
    DesktopLibraryWriter writer;
    test::FakeHttpServer server;
    QtHttpTransport transport;
    test::FakeSyncSocket socket;
    test::ManualClock clock;
    std::optional<std::string> token = "tok";
    int changes = 0;
    std::optional<PlaybackSyncCoordinator> coordinator;
};

TEST_F(WishlistPoll, FirstPullAsksFromZeroThenFromTheStoredCursorWithTheBearer) {
    writer.setSyncState("wishlist_cursor", "9");
    server.setHandler([](const test::FakeRequest& request) {
        return request.target == "/wishlist?since=0"
                   ? jsonReply("[" + row("w1", 12) + "," + row("w2", 11) + "]")
                   : jsonReply("[]");
    });
    // The relay is refused, so only the poll talks.
    socket.refuse = true;
    make(base()).start();
    ASSERT_TRUE(pumpUntil([&] { return changes == 1; }));
    EXPECT_EQ(writer.syncStateValue("wishlist_cursor"), "12");
    EXPECT_EQ(rows(), 2);
    clock.advance(60s);
    ASSERT_TRUE(pumpUntil([&] { return server.requests().size() >= 2; }));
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
    make(base());
    EXPECT_EQ(pull(0), 0U);
    EXPECT_EQ(server.requests().size(), 1U);
}

TEST_F(WishlistPoll, RowsBelowTheCursorAreStoredAndKeepIt) {
    writer.setSyncState("wishlist_cursor", "50");
    server.enqueue(jsonReply("[" + row("w1", 7) + "]"));
    socket.refuse = true;
    make(base()).start();
    ASSERT_TRUE(pumpUntil([&] { return changes == 1; }));
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(writer.syncStateValue("wishlist_cursor"), "50");
}

} // namespace
} // namespace vorrata
