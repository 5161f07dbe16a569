// What the whole application does for the paired phones at start-up: the LAN server's state
// when it cannot be built or started, and the failure's line and message.
#include "app/Application.h"

#include "base/Log.h"
#include "database/LibraryPaths.h"
#include "support/OfflineServices.h"
#include "support/ScannedAlbum.h"
#include "support/ScopedHome.h"
#include "support/Services.h"
#include "ui/devices/DevicesModel.h"
#include "ui/library/LibraryModel.h"

#include <QQmlEngineExtensionPlugin>
#include <QQuickStyle>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

Q_IMPORT_QML_PLUGIN(VorrataPlugin)

namespace vorrata {
namespace {

constexpr int kWaitMs = 30000; // generous: the machine may be busy many times over

using ServerState = SidebarDeviceSource::ServerState;

Application::Options offlineOptions() {
    Application::Options options;
    options.services = test::offlineServices();
    options.memoryKeyStore = true;
    return options;
}

bool serverStops(Application& application) {
    return QTest::qWaitFor(
        [&] { return application.devices().serverState() == ServerState::NotRunningUnavailable; },
        kWaitMs);
}

// Without a library it may open, start-up says the sync server is not running and why, rather
// than leaving it starting for ever, and the start may be tried again.
TEST(ApplicationDevices, WithoutAWritableLibraryTheServerIsNotRunning) {
    VORRATA_REQUIRE_SERVICE("pulse");
    const test::ScopedHome home;
    // A folder where the library file belongs: it opens neither for writing nor for reading.
    std::filesystem::create_directories(LibraryPaths::databaseFile());

    Application application(offlineOptions());
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    ASSERT_TRUE(application.start());
    ASSERT_TRUE(serverStops(application));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !application.serverStartMessage().isEmpty(); }, kWaitMs));
    const QString message = application.serverStartMessage();
    EXPECT_TRUE(message.startsWith(u"LAN sync server did not start: ")) << message.toStdString();
    EXPECT_EQ(application.devices().property("panelStatus").toString(), message);
    EXPECT_TRUE(application.devices().property("canRetryServer").toBool());
}

// A server that cannot listen: the line goes to the log as the program's own, the message is
// kept and is what the devices page reads; once the port is free, trying again starts it.
TEST(ApplicationDevices, AFailedStartIsLoggedAndItsMessageKept) {
    VORRATA_REQUIRE_SERVICE("pulse");
    const test::ScopedHome home;
    test::scanAlbum(home.path() / "Music", {"Tide"}, 1);
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::Any, 0));
    Application::Options options = offlineOptions();
    options.lanServerPort = taken.serverPort();

    LogCapture log;
    Application application(std::move(options));
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    ASSERT_TRUE(application.start());
    ASSERT_TRUE(serverStops(application));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !application.serverStartMessage().isEmpty(); }, kWaitMs));
    const QString message = application.serverStartMessage();
    EXPECT_TRUE(message.startsWith(u"LAN sync server did not start: ")) << message.toStdString();
    EXPECT_GT(message.size(), QStringLiteral("LAN sync server did not start: ").size());
    EXPECT_TRUE(log.contains("[Application] " + message.toStdString()));
    EXPECT_EQ(application.devices().property("panelStatus").toString(), message);
    EXPECT_TRUE(application.devices().property("canRetryServer").toBool());

    taken.close();
    application.devices().tryServerAgain();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return application.devices().serverState() == ServerState::Running; }, kWaitMs));
    EXPECT_FALSE(application.devices().property("canRetryServer").toBool());
}

} // namespace
} // namespace vorrata
