#include "app/InstanceChannel.h"

#include "support/EventLoop.h"
#include "support/TestEnvironment.h"
#include "ui/sharing/AddLink.h"

#include <QLocalSocket>
#include <gtest/gtest.h>

#include <thread>

namespace vorrata {
namespace {

constexpr const char* kWebHost = "vorrata.example";

TEST(InstanceChannel, ASecondStartHandsItsLinksToTheFirstThroughItsSocket) {
    const auto folder = test::makeTemporaryFolder();
    const QString endpoint = InstanceChannel::endpointFor(folder);
    EXPECT_NE(endpoint, InstanceChannel::endpointFor(test::makeTemporaryFolder()));
    EXPECT_FALSE(InstanceChannel::sendToRunning(endpoint, {"vorrata://add/AbC1234"}));

    {
        // A socket file left by a program that died is taken over.
        InstanceChannel dead;
        ASSERT_TRUE(dead.listen(endpoint));
    }
    InstanceChannel first(kWebHost);
    ASSERT_TRUE(first.listen(endpoint));
    QList<QList<QUrl>> received;
    QObject::connect(&first, &InstanceChannel::linksReceived,
                     [&](const QList<QUrl>& links) { received.append(links); });

    // The sender blocks while the listener runs on this thread, so it connects from a thread.
    bool sent = false;
    std::thread sender([&] {
        sent = InstanceChannel::sendToRunning(endpoint, {"vorrata://add/AbC1234", "garbage",
                                                         "https://vorrata.example/add/r/AbC1234"});
    });
    ASSERT_TRUE(test::runUntil([&] { return !received.isEmpty(); }));
    sender.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(received.front(), (QList<QUrl>{QUrl("vorrata://add/AbC1234"),
                                             QUrl("https://vorrata.example/add/r/AbC1234")}));

    // A client that sends garbage without end is cut off at the limit.
    QLocalSocket flood;
    flood.connectToServer(endpoint);
    ASSERT_TRUE(flood.waitForConnected(10000));
    flood.write(QByteArray(3 * AddLink::kMaxIntake, 'x'));
    flood.flush();
    ASSERT_TRUE(test::runUntil([&] { return received.size() == 2; }));
    EXPECT_TRUE(received.back().isEmpty());
}

} // namespace
} // namespace vorrata
