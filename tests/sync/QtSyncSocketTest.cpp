/*
 * Drives a real QtSyncSocket against a relay on the loopback interface and checks what connect,
 * send, receive, ping and close do when things go well and when they go wrong. A test starts a
 * FakeRelay, steers it with JSON commands and runs each socket coroutine to its end with
 * QCoro::waitFor. Expected failures pass through failureOf, which turns them into strings that can
 * be compared. A connection that was refused or lost shows in the operation after it, not in
 * connect, which completes normally either way.
 */
#include "sync/QtSyncSocket.h"

#include "fakes/FakeRelay.h"
#include "support/SyncFixtures.h"
#include "sync/SyncDecodeError.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <QTemporaryDir>

#include <optional>
#include <string>

namespace vorrata {
namespace {

using M = SyncMessage;
using test::FakeRelay;
using namespace std::chrono_literals;

// The relay stand-in is a Python process that a loaded machine may keep waiting for seconds;
// only the tests that wait for a timeout to fire pass a shorter one.
QtSyncSocket::Options loopbackOptions(std::chrono::milliseconds timeouts = 15s) {
    QtSyncSocket::Options options;
    options.allowLoopbackWs = true;
    options.connectTimeout = timeouts;
    options.pingTimeout = timeouts;
    return options;
}

// The nested loop of QCoro::waitFor never ends for a task that throws: catch inside.
template <class T> QCoro::Task<std::optional<std::string>> failureIn(QCoro::Task<T> task) {
    try {
        co_await std::move(task);
        co_return std::nullopt;
    } catch (const SyncSocketError& error) {
        co_return std::string("SyncSocketError: ") + error.what();
    } catch (const SyncDecodeError&) {
        co_return std::string("SyncDecodeError");
    }
}

// The error a socket operation ends with; absent when it succeeded.
template <class T> std::optional<std::string> failureOf(QCoro::Task<T> task) {
    return QCoro::waitFor(failureIn(std::move(task)));
}

const std::string kNotConnected = "SyncSocketError: not connected";

M receiveOne(QtSyncSocket& socket) {
    return QCoro::waitFor(socket.receive());
}

// Receives the DeviceList that answers DeviceConnect, so a test's own first receive does not find
// it and commands naming the device come after its registration. A failing ASSERT_EQ returns from
// this helper only; the calling test carries on.
void connectAs(QtSyncSocket& socket, FakeRelay& relay, const std::string& device) {
    QCoro::waitFor(socket.connect(relay.url("token-a")));
    QCoro::waitFor(socket.send({M::DeviceConnect{device, "Desk", "macos"}}));
    ASSERT_EQ(receiveOne(socket).typeName(), "DeviceList");
}

TEST(QtSyncSocket, OperationsWithoutAConnectionFailAsNotConnected) {
    QtSyncSocket socket(loopbackOptions());
    EXPECT_EQ(failureOf(socket.send({M::Heartbeat{"d"}})), kNotConnected);
    EXPECT_EQ(failureOf(socket.receive()), kNotConnected);
    EXPECT_EQ(failureOf(socket.ping()), kNotConnected);
    // Closing a socket that was never connected completes without an error, and the same socket
    // can still be connected afterwards.
    QCoro::waitFor(socket.close());

    FakeRelay relay({});
    relay.listen();
    connectAs(socket, relay, "D");
    QCoro::waitFor(socket.close());
    // The second close finds no connection left and must complete as well.
    QCoro::waitFor(socket.close());
    EXPECT_EQ(failureOf(socket.send({M::Heartbeat{"d"}})), kNotConnected);
    EXPECT_EQ(failureOf(socket.receive()), kNotConnected);
    EXPECT_EQ(failureOf(socket.ping()), kNotConnected);
}

TEST(QtSyncSocket, FramesOfEveryKindReachReceiveInOrder) {
    FakeRelay relay({});
    relay.listen();
    QtSyncSocket socket(loopbackOptions());
    connectAs(socket, relay, "D");
    const std::string error = R"({"type":"Error","code":"c","message":"m"})";

    // An empty frame is skipped; binary and fragmented frames decode like text.
    EXPECT_EQ(relay.command({{"cmd", "send"}, {"device", "D"}, {"empty", true}})["sent"], 1);
    relay.command({{"cmd", "send"}, {"device", "D"}, {"binary", error}});
    // Neither fragment is valid JSON alone; joined they read {"type":"Heartbeat","deviceId":"x"}.
    // Both this message and the binary one are sent before the first receive, so arriving early
    // must not lose them or change their order.
    relay.command({{"cmd", "send"},
                   {"device", "D"},
                   {"fragments", {R"({"type":"Heartbeat",)", R"("deviceId":"x"})"}}});
    EXPECT_EQ(receiveOne(socket), (M{M::Error{"c", "m"}}));
    EXPECT_EQ(receiveOne(socket), (M{M::Heartbeat{"x"}}));

    // A ping is answered with its own payload while receive goes on waiting.
    EXPECT_EQ(relay.command({{"cmd", "send"}, {"device", "D"}, {"ping", "616263"}})["ponged"], 1);
    // The opposite direction: the socket sends the ping and waits for the relay's pong.
    QCoro::waitFor(socket.ping());

    // A frame that does not decode fails the receive that takes it, and only that one.
    relay.command({{"cmd", "send"}, {"device", "D"}, {"text", "[1,2"}});
    relay.command({{"cmd", "send"}, {"device", "D"}, {"text", error}});
    EXPECT_EQ(failureOf(socket.receive()), "SyncDecodeError");
    EXPECT_EQ(receiveOne(socket), (M{M::Error{"c", "m"}}));

    // A close frame ends the connection.
    relay.command({{"cmd", "send"}, {"device", "D"}, {"close", true}});
    EXPECT_EQ(failureOf(socket.receive()), kNotConnected);
}

TEST(QtSyncSocket, AMessageOver16MiBEndsTheConnection) {
    FakeRelay relay({});
    relay.listen();
    QtSyncSocket socket(loopbackOptions());
    connectAs(socket, relay, "D");
    // Just at the limit still arrives (a JSON string of 16 MiB in all).
    const int limit = 16 * 1024 * 1024;
    const std::string head = R"({"type":"Error","code":"c","message":")";
    const std::string tail = R"("})";
    // The filler makes the whole text exactly the limit: head has 38 bytes and tail 2, so 16777216
    // - 40 = 16777176 times 'x'.
    relay.command({{"cmd", "send"},
                   {"device", "D"},
                   {"text", head + std::string(limit - head.size() - tail.size(), 'x') + tail}});
    EXPECT_EQ(receiveOne(socket).typeName(), "Error");
    // One more than the limit costs the whole connection, not just this message, so the receive
    // ends as not connected and not with a decode error.
    relay.command({{"cmd", "send"}, {"device", "D"}, {"oversize", limit + 1}});
    EXPECT_EQ(failureOf(socket.receive()), kNotConnected);
}

TEST(QtSyncSocket, AddressesOutsideTheAllowedOnesOpenNothing) {
    FakeRelay relay({});
    const int port = relay.listen();
    const struct {
        QString url;
        bool allowLoopbackWs;
    } cases[] = {
        {QStringLiteral("ws://localhost:%1/ws/sync?token=token-a").arg(port), true},
        {QStringLiteral("ws://127.0.0.1:%1/ws/sync?token=token-a").arg(port), false},
        {QStringLiteral("http://127.0.0.1:%1/ws/sync?token=token-a").arg(port), true},
        {QStringLiteral("ftp://127.0.0.1:%1/ws/sync?token=token-a").arg(port), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        auto options = loopbackOptions();
        options.allowLoopbackWs = c.allowLoopbackWs;
        QtSyncSocket socket(options);
        QCoro::waitFor(socket.connect(QUrl(c.url)));
        EXPECT_EQ(failureOf(socket.send({M::Heartbeat{"d"}})), kNotConnected);
        EXPECT_EQ(failureOf(socket.receive()), kNotConnected);
        EXPECT_EQ(relay.connections(), 0);
    }
}

TEST(QtSyncSocket, AnUnknownTokenARefusalOrASilentListenerEndInAFailingReceive) {
    FakeRelay relay({});
    const int port = relay.listen();
    const int silent = relay.command({{"cmd", "silent"}})["port"];
    // The silent listener can only be given up on by a timeout, hence the short one. The same
    // socket makes all the attempts, so a failed connect must leave it ready for the next.
    QtSyncSocket socket(loopbackOptions(1s));
    for (const auto& url :
         {relay.url("wrong"),
          QUrl(QStringLiteral("ws://127.0.0.1:%1/ws/sync?token=t").arg(silent))}) {
        SCOPED_TRACE(url.port());
        QCoro::waitFor(socket.connect(url));
        EXPECT_EQ(failureOf(socket.receive()), kNotConnected);
    }
    // From here on even the good token cannot help, because the relay has stopped.
    relay.command({{"cmd", "stop"}});
    QCoro::waitFor(
        socket.connect(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws/sync?token=token-a").arg(port))));
    EXPECT_EQ(failureOf(socket.receive()), kNotConnected);
}

TEST(QtSyncSocket, APingWithoutPongFailsAfterItsTimeout) {
    FakeRelay relay({});
    relay.listen();
    // Long enough for the first pong on a loaded machine.
    QtSyncSocket socket(loopbackOptions(4s));
    connectAs(socket, relay, "D");
    // This pong shows that the relay answers in time, so the failure after the freeze comes from
    // the missing pong and not from a slow start.
    QCoro::waitFor(socket.ping());
    relay.command({{"cmd", "freeze"}});
    EXPECT_EQ(failureOf(socket.ping()), kNotConnected);
}

TEST(QtSyncSocket, WssInAnyCaseIsVerifiedTls) {
    // Declared before the relay, and so destroyed after it, because the relay is given the path of
    // a key inside this directory.
    QTemporaryDir dir;
    const auto cert = test::makeRelayCertificate(dir);
    ASSERT_TRUE(cert);
    FakeRelay relay({{{"token-a", "a"}}, *cert, dir.filePath("key.pem"), {}});
    const int port = relay.listen();
    const QUrl upper(QStringLiteral("WSS://127.0.0.1:%1/ws/sync?token=token-a").arg(port));

    auto options = loopbackOptions();
    options.ssl = test::trustingSocketOptions(*cert).ssl;
    QtSyncSocket trusting(options);
    QCoro::waitFor(trusting.connect(upper));
    QCoro::waitFor(trusting.send({M::DeviceConnect{"D", "Desk", "macos"}}));
    EXPECT_EQ(receiveOne(trusting).typeName(), "DeviceList");

    // Same URL, but the options do not include the relay's certificate, so the TLS handshake must
    // fail. The relay's count stays at 1, the connection of the trusting socket.
    QtSyncSocket systemRoots(loopbackOptions());
    QCoro::waitFor(systemRoots.connect(upper));
    EXPECT_EQ(failureOf(systemRoots.receive()), kNotConnected);
    EXPECT_EQ(relay.connections(), 1);
}

} // namespace
} // namespace vorrata
