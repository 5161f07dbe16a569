// The add-a-device page over its own QML and a real LAN server on 127.0.0.1, in virtual time:
// what a person sees on it (the code, read back from a grab of the window as a phone reads
// it, or why there is none) and what a phone gets from the server meanwhile.
#include "DevicesTestSupport.h"
#include "base/UserDefaults.h"
#include "database/DesktopLibraryReader.h"
#include "database/DesktopLibraryWriter.h"
#include "database/LibraryPaths.h"
#include "server/LanAddresses.h"
#include "server/LibraryServer.h"
#include "server/PairLink.h"
#include "server/PairingDesk.h"
#include "server/ServerTLSKeyStore.h"
#include "support/ManualClock.h"
#include "support/Process.h"
#include "support/QrScan.h"
#include "support/ScopedHome.h"
#include "support/TlsTestClient.h"
#include "ui/devices/DevicesModel.h"
#include "ui/devices/LanServerControl.h"
#include "ui/devices/PairingCodeImageProvider.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

Q_IMPORT_QML_PLUGIN(VorrataPlugin)

namespace vorrata {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using State = SidebarDeviceSource::ServerState;
using test::pump;
using test::pumpUntil;
using test::run;

class DevicesPage : public ::testing::Test {
protected:
    DevicesPage() {
        // Grabs of an offscreen window are drawn by the software scene graph.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        options.bindAddress = "127.0.0.1";
        options.publishBonjour = false;
        options.inhibitSleep = false;
        options.openReader = [] {
            return std::make_unique<DesktopLibraryReader>(DesktopLibraryReader::unowned,
                                                          LibraryPaths::databaseFile().string());
        };
        options.clock = [this] { return nowMs.load(); };
        // The link names a LAN address whatever network the test machine has.
        options.lanAddresses = [] { return std::vector<std::string>{"192.0.2.10"}; };
        server = std::make_unique<LibraryServer>(reader, writer, writer, keys, nullptr,
                                                 LibraryPaths::artDirectory(),
                                                 LibraryPaths::artistImagesDirectory(), options);
        control = std::make_unique<LibraryServerControl>(*server);
    }

    ~DevicesPage() override {
        page.reset();
        pump();
        if (window) {
            // A last frame takes the page's nodes, and the textures they hold, out of the scene.
            (void)window->grabWindow();
        }
        window.reset();
        // The scene graph hands its textures over to be deleted later.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        engine.reset();
        model.reset();
        pump();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The devices model over the home's library, its server asked for on `port`.
    void makeModel(uint16_t port) {
        DevicesModel::Options devicesOptions;
        devicesOptions.library = std::make_shared<DatabaseOwner>(LibraryPaths::databaseFile());
        devicesOptions.now = [this] { return nowMs.load(); };
        devicesOptions.lanAddresses = [] { return std::vector<std::string>{"192.0.2.10"}; };
        devicesOptions.serverPort = port;
        model = std::make_unique<DevicesModel>(defaults, clock, devicesOptions);
    }

    // The page as the window shows it when Devices › + is chosen.
    void openPage() {
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        auto* pictures = new PairingCodeImageProvider();
        pictures->follow(*model);
        engine->addImageProvider(QString::fromLatin1(PairingCodeImageProvider::kName), pictures);
        window = std::make_unique<QQuickWindow>();
        window->resize(1100, 760);
        QQmlComponent component(engine.get());
        component.setData("import Vorrata\nDevicesScreen { width: 1100; height: 760 }",
                          QUrl(QStringLiteral("qrc:/devices-page-test/Page.qml")));
        page.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{QStringLiteral("devices"),
              QVariant::fromValue(static_cast<QObject*>(model.get()))}})));
        ASSERT_TRUE(page) << component.errorString().toStdString();
        page->setParentItem(window->contentItem());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    [[nodiscard]] QQuickItem* child(const char* name) const {
        return page->findChild<QQuickItem*>(QString::fromLatin1(name));
    }

    // The code panel shows a loaded picture.
    [[nodiscard]] bool codeShown() const {
        const QQuickItem* panel = child("codePanel");
        const QQuickItem* picture = panel ? panel->findChild<QQuickItem*>("codeImage") : nullptr;
        return panel && panel->isVisible() && picture && picture->isVisible() &&
               picture->property("status").toInt() == 1; // Image.Ready
    }

    // What a phone's camera reads off the window now.
    [[nodiscard]] std::string shownCode() const { return test::scannedCode(window->grabWindow()); }

    // One second of the pairing loop, once it sleeps.
    void tick() {
        ASSERT_TRUE(pumpUntil([&] {
            for (const auto delay : clock.pendingDelays()) {
                if (delay == test::ManualClock::Duration(1s)) {
                    return true;
                }
            }
            return false;
        }));
        nowMs += 1000;
        clock.advance(1s);
        pump();
    }

    // Another program listens on the port the model's server is asked for, so its start fails.
    uint16_t failToStartOnAHeldPort() {
        holder = std::make_unique<QTcpServer>();
        EXPECT_TRUE(holder->listen(QHostAddress::LocalHost, 0));
        const uint16_t port = holder->serverPort();
        makeModel(port);
        EXPECT_THROW(run(model->startServer(*control)), LibraryServerError);
        return port;
    }

    [[nodiscard]] std::string statusText() const {
        return child("panelStatus")->property("text").toString().toStdString();
    }

    test::ScopedHome home;
    DesktopLibraryWriter writer;
    DesktopLibraryReader reader{DesktopLibraryReader::unowned,
                                LibraryPaths::databaseFile().string()};
    InMemoryServerTLSKeyStore keys;
    LibraryServerOptions options;
    std::atomic<int64_t> nowMs{1'800'000'000'000};
    std::unique_ptr<LibraryServer> server;
    std::unique_ptr<LibraryServerControl> control;
    UserDefaults defaults{home.path() / "defaults.json"};
    test::ManualClock clock;
    std::unique_ptr<DevicesModel> model;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> page;
    std::unique_ptr<QTcpServer> holder;
};

std::string secretOf(const std::string& link) {
    const auto decoded = PairLink::decode(link);
    return std::holds_alternative<PairLink>(decoded) ? std::get<PairLink>(decoded).secret
                                                     : std::string();
}

// Left open past the five minutes of its ticket, the page shows a new code of its own accord:
// the picture on screen changes, the old secret is refused and the new one pairs the phone,
// whose page then opens.
TEST_F(DevicesPage, AnExpiredCodeIsReplacedOnScreenAndTheNewSecretPairs) {
    if (!test::hasProgram("zbarimg")) {
        GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    }
    makeModel(0);
    run(model->startServer(*control));
    openPage();
    QSignalSpy opened(page.get(), SIGNAL(selectDevice(QString)));
    ASSERT_TRUE(pumpUntil([&] { return model->pairing() && codeShown(); }));
    const std::string first = shownCode();
    ASSERT_EQ(first, model->pairing()->link);
    ASSERT_FALSE(secretOf(first).empty()) << first;

    for (int i = 0; i < 3; ++i) {
        tick();
    }
    EXPECT_EQ(model->pairing()->link, first) << "a live ticket is kept";

    nowMs += PairingSession::kLifetimeMs;
    tick();
    ASSERT_TRUE(pumpUntil(
        [&] { return model->pairing() && model->pairing()->link != first && codeShown(); }));
    const std::string second = shownCode();
    EXPECT_NE(second, first) << "the picture on screen changed";
    EXPECT_EQ(second, model->pairing()->link);

    const auto pair = [&](const std::string& link) {
        json body{{"secret", secretOf(link)}, {"deviceId", "phone-1"}, {"deviceName", "Pixel"}};
        return test::TlsTestClient(*server->boundPort()).request("POST", "/pair", body.dump());
    };
    const auto refused = pair(first);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
    EXPECT_EQ(refused->body, R"({"error":"notPairing"})");
    const auto granted = pair(second);
    ASSERT_TRUE(granted);
    EXPECT_EQ(granted->status, 200) << granted->body;
    tick();
    ASSERT_TRUE(pumpUntil([&] { return opened.count() == 1; }));
    EXPECT_EQ(opened.at(0).at(0).toString(), QStringLiteral("phone-1"));
}

// The port is taken when the program starts: the page says why the server is down and offers
// to try again; once the port is free, Try Again starts the server and phones reach it.
TEST_F(DevicesPage, ABusyPortIsShownWithItsReasonAndTryAgainStartsTheServer) {
    const uint16_t port = failToStartOnAHeldPort();
    // Opening the page tries again, and the port is still taken.
    openPage();
    ASSERT_TRUE(pumpUntil([&] { return model->serverState() == State::NotRunningUnavailable; }));
    const std::string reason = statusText();
    EXPECT_EQ(reason.rfind("LAN sync server did not start: Failed to bind", 0), 0U) << reason;
    EXPECT_NE(reason.find("port " + std::to_string(port) + "."), std::string::npos) << reason;
    QQuickItem* button = child("tryServerAgainButton");
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isVisible());
    EXPECT_FALSE(child("codePanel")->isVisible());

    holder.reset(); // the port is free again
    QTest::mouseClick(
        window.get(), Qt::LeftButton, Qt::NoModifier,
        button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    ASSERT_TRUE(pumpUntil([&] { return model->serverState() == State::Running; }));
    EXPECT_EQ(server->boundPort(), port);
    tick();
    ASSERT_TRUE(pumpUntil([&] { return codeShown(); }));
    EXPECT_FALSE(button->isVisible());
    EXPECT_EQ(statusText(), "");
    const auto ping = test::TlsTestClient(port).request("GET", "/ping");
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->status, 200);
}

// A server whose start failed is started again when the page opens, without a click.
TEST_F(DevicesPage, OpeningThePageStartsAServerWhoseStartFailed) {
    const uint16_t port = failToStartOnAHeldPort();
    EXPECT_EQ(model->serverStartFailure().rfind("LAN sync server did not start: ", 0), 0U);
    holder.reset(); // the port is free again

    openPage();
    ASSERT_TRUE(pumpUntil([&] { return model->serverState() == State::Running; }));
    ASSERT_TRUE(pumpUntil([&] { return codeShown(); }));
    EXPECT_EQ(server->boundPort(), port);
    EXPECT_EQ(model->serverStartFailure(), "");
    EXPECT_FALSE(child("tryServerAgainButton")->isVisible());
}

std::vector<std::string> hostsOf(const std::string& link) {
    const auto decoded = PairLink::decode(link);
    return std::holds_alternative<PairLink>(decoded) ? std::get<PairLink>(decoded).hosts
                                                     : std::vector<std::string>();
}

/**
 * The page on a network of its own (tests/support/private-network): the server and the model
 * read the namespace's own addresses, and the model hears them change. Only the pairing loop
 * runs in virtual time, and it is never moved on here: whatever the code does, it does because
 * a change was heard.
 */
class DevicesPageOnItsOwnNetwork : public DevicesPage {
protected:
    void SetUp() override {
        if (std::getenv("VORRATA_PRIVATE_NETWORK") == nullptr) {
            GTEST_SKIP() << "needs the network namespace of tests/support/private-network";
        }
        if (!test::hasProgram("zbarimg")) {
            GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
        }
        options.lanAddresses = nullptr;
        server = std::make_unique<LibraryServer>(reader, writer, writer, keys, nullptr,
                                                 LibraryPaths::artDirectory(),
                                                 LibraryPaths::artistImagesDirectory(), options);
        control = std::make_unique<LibraryServerControl>(*server);
        DevicesModel::Options devicesOptions;
        devicesOptions.library = std::make_shared<DatabaseOwner>(LibraryPaths::databaseFile());
        devicesOptions.now = [this] { return nowMs.load(); };
        devicesOptions.lanAddresses = [] { return LanAddresses::current(); };
        devicesOptions.serverPort = 0;
        devicesOptions.watchAddresses = true;
        model = std::make_unique<DevicesModel>(defaults, clock, devicesOptions);
    }

    static void ip(const std::string& arguments) {
        const auto result = test::runProcess({"sh", "-c", "ip " + arguments});
        ASSERT_EQ(result.exitCode, 0) << arguments << ": " << result.output;
    }

    // What the camera reads once the window shows a code naming `hosts`, read as often as a
    // person would look: the last reading when it never does.
    std::string codeNaming(const std::vector<std::string>& hosts) {
        std::string read;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20'000) {
            if (codeShown()) {
                read = shownCode();
                if (hostsOf(read) == hosts) {
                    break;
                }
            }
            QTest::qWait(100);
        }
        return read;
    }
};

// The machine's address moves, goes and comes back while the page shows its code: the code on
// screen follows within moments, for the same ticket, says the computer is off the network
// while it is, and the secret it carries still pairs the phone.
TEST_F(DevicesPageOnItsOwnNetwork, TheCodeFollowsTheAddressItNames) {
    run(model->startServer(*control));
    openPage();
    const std::string first = codeNaming({"192.0.2.10"});
    ASSERT_EQ(hostsOf(first), std::vector<std::string>{"192.0.2.10"}) << first;
    const std::string secret = secretOf(first);
    ASSERT_FALSE(secret.empty());

    struct Change {
        const char* name;
        const char* arguments;
        std::vector<std::string> hosts; // none: off the network
    } changes[] = {
        {"moved",
         "addr del 192.0.2.10/24 dev eth0 && ip addr add 192.0.2.20/24 dev eth0",
         {"192.0.2.20"}},
        {"gone", "addr del 192.0.2.20/24 dev eth0", {}},
        {"back at another", "addr add 192.0.2.30/24 dev eth0", {"192.0.2.30"}},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        QElapsedTimer took;
        took.start();
        ip(change.arguments);
        if (change.hosts.empty()) {
            ASSERT_TRUE(pumpUntil([&] { return !child("codePanel")->isVisible(); }));
            EXPECT_EQ(statusText(),
                      "This computer isn't on a network. Connect to Wi-Fi to add a device.");
            EXPECT_EQ(shownCode().rfind("(zbarimg failed", 0), 0U) << "no code on screen";
        } else {
            const std::string read = codeNaming(change.hosts);
            EXPECT_EQ(hostsOf(read), change.hosts) << read;
            EXPECT_EQ(secretOf(read), secret) << "the same ticket";
        }
        std::string name = std::string("ms_") + change.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        RecordProperty(name, static_cast<int>(took.elapsed()));
    }
    EXPECT_EQ(clock.now(), test::ManualClock().now()) << "the pairing loop never moved on";

    json body{{"secret", secret}, {"deviceId", "phone-1"}, {"deviceName", "Pixel"}};
    const auto paired =
        test::TlsTestClient(*server->boundPort()).request("POST", "/pair", body.dump());
    ASSERT_TRUE(paired);
    EXPECT_EQ(paired->status, 200) << paired->body;
}

} // namespace
} // namespace vorrata
