// The add-a-device page of the program's own window while the sync server cannot start, under
// the real pointer. With another program on the server's port: the page says why the server is
// down, Try Again shows that it is trying and then the reason its own start failed, and once
// the port is free it starts the server. With a keyring that refuses the server's key, and then
// none at all: the sidebar and the page ask for the keyring's access first, then for a keyring.
// Runs through tests/ui/search/real-keys, which gives it an X server and a session bus of its
// own; elsewhere it skips.
#include "app/Application.h"
#include "base/Log.h"
#include "fakes/SilentSecretService.h"
#include "support/NoKeyringBus.h"
#include "support/OfflineServices.h"
#include "support/QtPrinters.h"
#include "support/RealApplication.h"
#include "support/RealInput.h"
#include "support/ScannedAlbum.h"
#include "support/TestEnvironment.h"
#include "ui/browse/KeyringNote.h"
#include "ui/devices/DevicesModel.h"

#include <QGuiApplication>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

Q_IMPORT_QML_PLUGIN(VorrataPlugin)

namespace vorrata {
namespace {

using test::kRealWaitMs;
using ServerState = SidebarDeviceSource::ServerState;

// What the button shows at one moment.
struct ButtonLook {
    bool visible = false;
    bool enabled = false;
    QString text;
    bool operator==(const ButtonLook&) const = default;
};

void PrintTo(const ButtonLook& look, std::ostream* out) {
    *out << "{" << (look.visible ? "shown" : "hidden") << ", "
         << (look.enabled ? "enabled" : "disabled") << ", \"" << look.text.toStdString() << "\"}";
}

const ButtonLook kOffered{true, true, QStringLiteral("Try Again")};
const ButtonLook kTrying{true, false, QStringLiteral("Starting…")};

// Each look the button takes, in order, read whenever the panel changes (QML's bindings on a
// signal are told before any other receiver): a start that fails at once shows its
// "Starting…" for a turn or two of the event loop.
class ButtonLooks {
public:
    ButtonLooks(const QQuickItem& button, DevicesModel& devices) : mButton(button) {
        mConnection = QObject::connect(&devices, &DevicesModel::panelChanged, [this] { note(); });
        note();
    }
    ~ButtonLooks() { QObject::disconnect(mConnection); }
    ButtonLooks(const ButtonLooks&) = delete;
    ButtonLooks& operator=(const ButtonLooks&) = delete;

    [[nodiscard]] ButtonLook now() const {
        return {mButton.isVisible(), mButton.isEnabled(), mButton.property("text").toString()};
    }
    [[nodiscard]] const std::vector<ButtonLook>& seen() const { return mSeen; }
    void clear() {
        mSeen.clear();
        note();
    }

private:
    void note() {
        const ButtonLook look = now();
        if (mSeen.empty() || !(mSeen.back() == look)) {
            mSeen.push_back(look);
        }
    }

    const QQuickItem& mButton;
    QMetaObject::Connection mConnection;
    std::vector<ButtonLook> mSeen;
};

Application::Options offlineOptions(uint16_t serverPort) {
    Application::Options options;
    options.services = test::offlineServices();
    options.memoryKeyStore = true;
    options.lanServerPort = serverPort;
    // The link names a LAN address whatever network the test machine has.
    options.lanAddresses = [] { return std::vector<std::string>{"192.0.2.10"}; };
    return options;
}

// The sidebar's "+" of its Devices section.
QQuickItem* addDevicePlus(QQuickItem* root) {
    std::vector<QQuickItem*> items;
    test::itemsUnder(root, items);
    for (QQuickItem* item : items) {
        if (item->objectName() == u"sectionPlus" && item->parentItem() != nullptr &&
            item->parentItem()->property("title").toString() == u"Devices") {
            return item;
        }
    }
    return nullptr;
}

QString statusText(QQuickWindow& window) {
    QQuickItem* status = test::shownItem(window, QStringLiteral("panelStatus"));
    return status != nullptr ? status->property("text").toString() : QString();
}

TEST(RealTryAgain, ABusyPortIsRetriedInSightAndItsReasonShownEachTime) {
    if (!test::onXServer()) {
        GTEST_SKIP() << "needs an X server: run it through tests/ui/search/real-keys";
    }
    test::scanAlbum(test::temporaryHome() / "Music", {"Tide"}, 1);
    auto holder = std::make_unique<QTcpServer>();
    ASSERT_TRUE(holder->listen(QHostAddress::Any, 0));
    const uint16_t port = holder->serverPort();

    LogCapture log;
    Application application(offlineOptions(port));
    ASSERT_TRUE(test::startJourney(application, {.parkPointer = true}));
    QQuickWindow& window = *application.window();
    DevicesModel& devices = application.devices();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return devices.serverState() == ServerState::NotRunningUnavailable; }, kRealWaitMs));

    QQuickItem* plus = addDevicePlus(window.contentItem());
    ASSERT_NE(plus, nullptr);
    test::clickWhenStill(*plus);
    QQuickItem* button = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            button = test::namedItem(window.contentItem(), QStringLiteral("tryServerAgainButton"));
            return button != nullptr;
        },
        kRealWaitMs))
        << "no Try Again on the page";
    ButtonLooks looks(*button, devices);
    // Opening the page tries again by itself; the clicks come once that try is over.
    const auto retries = [&] {
        const auto lines = log.lines();
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.rfind("[DevicesModel] LAN sync server retry did not start: ", 0) == 0;
        });
    };
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return retries() == 1 && looks.now() == kOffered; }, kRealWaitMs))
        << ::testing::PrintToString(looks.seen());

    const std::string cause = "Address already in use";
    const auto checkReason = [&] {
        const std::string reason = statusText(window).toStdString();
        EXPECT_EQ(reason.rfind("LAN sync server did not start: Failed to bind", 0), 0u) << reason;
        EXPECT_NE(reason.find("port " + std::to_string(port) + "."), std::string::npos) << reason;
        const size_t first = reason.find(cause);
        ASSERT_NE(first, std::string::npos) << reason;
        EXPECT_EQ(reason.find(cause, first + 1), std::string::npos) << "said twice: " << reason;
    };
    checkReason();

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        looks.clear();
        ASSERT_EQ(looks.now(), kOffered);
        test::clickWhenStill(*button);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return looks.seen().size() >= 3 && looks.now() == kOffered; }, kRealWaitMs));
        EXPECT_EQ(looks.seen(), (std::vector<ButtonLook>{kOffered, kTrying, kOffered}));
        EXPECT_EQ(retries(), 1 + round) << "one start per click";
        EXPECT_EQ(devices.serverState(), ServerState::NotRunningUnavailable);
        checkReason();
        // Each press that fails says so: the page never looks as if nothing was clicked.
        EXPECT_TRUE(statusText(window).endsWith(
            round == 1 ? QStringLiteral("\nTried again 1 time, without success.")
                       : QStringLiteral("\nTried again 2 times, without success.")))
            << statusText(window).toStdString();
        if (const char* folder = std::getenv("VORRATA_REAL_PICTURES")) {
            QTest::qWait(300);
            window.grabWindow().save(QString::fromUtf8(folder) +
                                     QStringLiteral("/try-again-%1.png").arg(round));
        }
    }

    // With the port let go, the same button starts the server and goes away.
    holder.reset();
    looks.clear();
    test::clickWhenStill(*button);
    ASSERT_TRUE(QTest::qWaitFor([&] { return devices.serverState() == ServerState::Running; },
                                kRealWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !button->isVisible(); }, kRealWaitMs));
    EXPECT_EQ(looks.seen().at(1), kTrying);
    EXPECT_EQ(statusText(window), QString());
}

// What the sidebar's devices section says of the keyring; empty while it says nothing.
QString sidebarNote(QQuickWindow& window) {
    QQuickItem* note = test::shownItem(window, QStringLiteral("keychainNote"));
    return note != nullptr ? note->property("text").toString() : QString();
}

void keepPicture(QQuickWindow& window, const QString& name) {
    if (const char* folder = std::getenv("VORRATA_REAL_PICTURES")) {
        window.grabWindow().save(QString::fromUtf8(folder) + QLatin1Char('/') + name + ".png");
    }
}

TEST(RealKeyring, WithoutAKeyringTheWindowAsksForOneNotForItsAccess) {
    if (!test::onXServer()) {
        GTEST_SKIP() << "needs an X server: run it through tests/ui/search/real-keys";
    }
    if (test::rerunWithoutAKeyring()) {
        return;
    }
    test::scanAlbum(test::temporaryHome() / "Music", {"Tide"}, 1);
    // First a keyring that is there but will not give the key.
    auto keyring = std::make_unique<test::SilentSecretService>(
        std::function<void(const QString&)>(), test::SilentSecretService::Answer::Refusal);
    ASSERT_TRUE(keyring->onBus());

    LogCapture log;
    Application application(offlineOptions(0));
    ASSERT_TRUE(test::startJourney(application, {.parkPointer = true}));
    QQuickWindow& window = *application.window();
    DevicesModel& devices = application.devices();
    const QString refused = keyringNote(ServerState::NotRunningKeychain);
    const QString missing = keyringNote(ServerState::NotRunningNoKeyring);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return devices.serverState() == ServerState::NotRunningKeychain; }, kRealWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sidebarNote(window) == refused; }, kRealWaitMs))
        << sidebarNote(window).toStdString();
    EXPECT_GT(keyring->calls(), 0);
    keepPicture(window, QStringLiteral("keyring-refused"));

    // Then none: each opening of the page tries again and finds no keyring to ask.
    keyring.reset();
    const auto retries = [&] {
        const auto lines = log.lines();
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.rfind("[DevicesModel] LAN sync server retry did not start: ", 0) == 0;
        });
    };
    QQuickItem* plus = addDevicePlus(window.contentItem());
    ASSERT_NE(plus, nullptr);
    QQuickItem* home =
        test::namedItem(window.contentItem(), QStringLiteral("sidebar-recentlyPlayed"));
    ASSERT_NE(home, nullptr);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        test::clickWhenStill(*plus);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return retries() == round &&
                       devices.serverState() == ServerState::NotRunningNoKeyring &&
                       statusText(window) == missing;
            },
            kRealWaitMs))
            << retries() << " " << statusText(window).toStdString();
        EXPECT_EQ(sidebarNote(window), missing);
        EXPECT_FALSE(statusText(window).contains(QStringLiteral("allow keyring access")));
        keepPicture(window, QStringLiteral("keyring-missing-%1").arg(round));
        // Away from the page, the sidebar still says it.
        test::clickWhenStill(*home);
        ASSERT_TRUE(QTest::qWaitFor([&] { return statusText(window).isEmpty(); }, kRealWaitMs));
        EXPECT_EQ(sidebarNote(window), missing);
    }
}

} // namespace
} // namespace vorrata
