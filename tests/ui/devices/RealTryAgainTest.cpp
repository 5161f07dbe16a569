// The add-a-device page of the program's own window while the sync server cannot start, under
// the real pointer. With another program on the server's port: the page says why the server is
// down, Try Again shows that it is trying and then the reason its own start failed, and once
// the port is free it starts the server. With a keyring that refuses the server's key, and then
// none at all: the sidebar and the page ask for the keyring's access first, then for a keyring.
// With a keyring locked at start: they say so, and the server starts with its old key once it
// is unlocked. Runs through tests/ui/search/real-keys, which gives it an X server and a session bus
// of its own; elsewhere it skips.
#include "account/AccountModel.h"
#include "account/KeychainTokenPersistence.h"
#include "app/Application.h"
#include "base/Clock.h"
#include "base/Log.h"
#include "database/DesktopLibraryWriter.h"
#include "fakes/FakeAccountService.h"
#include "fakes/SilentSecretService.h"
#include "server/PairLink.h"
#include "server/ServerTLS.h"
#include "server/qt/KeychainServerTLSKeyStore.h"
#include "support/NoKeyringBus.h"
#include "support/OfflineServices.h"
#include "support/Process.h"
#include "support/QtPrinters.h"
#include "support/RealApplication.h"
#include "support/RealInput.h"
#include "support/ScannedAlbum.h"
#include "support/TestEnvironment.h"
#include "support/TestKeyring.h"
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
#include <variant>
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

} // namespace
} // namespace vorrata

QT_BEGIN_NAMESPACE
inline void PrintTo(const QPointF& point, std::ostream* out) {
    *out << "(" << point.x() << ", " << point.y() << ")";
}
QT_END_NAMESPACE

namespace vorrata {
namespace {

const ButtonLook kOffered{true, true, QStringLiteral("Try Again")};
const ButtonLook kTrying{true, false, QStringLiteral("Starting…")};

// Each look the button takes, in order, read whenever the panel changes (QML's bindings on a
// signal are told before any other receiver): a start that fails at once shows its
// "Starting…" for a turn or two of the event loop. Where the button stands in the window is
// read at each of them too.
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
    /** The places the button's middle stood at as the panel changed, each once, in order. */
    [[nodiscard]] const std::vector<QPointF>& places() const { return mPlaces; }
    void clear() {
        mSeen.clear();
        mPlaces.clear();
        note();
    }

private:
    void note() {
        const ButtonLook look = now();
        if (mSeen.empty() || !(mSeen.back() == look)) {
            mSeen.push_back(look);
        }
        // The panel's own layout runs before the next frame: read where it puts the button.
        QMetaObject::invokeMethod(
            &mContext,
            [this] {
                // Its middle: "Starting…" is narrower than "Try Again" on the same centre.
                const QPointF place =
                    mButton.mapToScene(QPointF(mButton.width() / 2, mButton.height() / 2));
                if (mPlaces.empty() || mPlaces.back() != place) {
                    mPlaces.push_back(place);
                }
            },
            Qt::QueuedConnection);
    }

    const QQuickItem& mButton;
    QMetaObject::Connection mConnection;
    std::vector<ButtonLook> mSeen;
    std::vector<QPointF> mPlaces;
    QObject mContext; // the reads still queued go with it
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

// The retries of the server's start that failed, as the log tells them.
long failedRetries(const LogCapture& log) {
    const auto lines = log.lines();
    return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("[DevicesModel] LAN sync server retry did not start: ", 0) == 0;
    });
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

QString shownText(QQuickWindow& window, const QString& name) {
    QQuickItem* item = test::shownItem(window, name);
    return item != nullptr ? item->property("text").toString() : QString();
}

QString statusText(QQuickWindow& window) {
    return shownText(window, QStringLiteral("panelStatus"));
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
    const auto retries = [&] { return failedRetries(log); };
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

    const QString reason = statusText(window);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        looks.clear();
        ASSERT_EQ(looks.now(), kOffered);
        const QPoint before = test::stillPoint(*button);
        test::clickScreen(before);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return looks.seen().size() >= 3 && looks.now() == kOffered; }, kRealWaitMs));
        EXPECT_EQ(looks.seen(), (std::vector<ButtonLook>{kOffered, kTrying, kOffered}));
        EXPECT_EQ(retries(), 1 + round) << "one start per click";
        EXPECT_EQ(devices.serverState(), ServerState::NotRunningUnavailable);
        checkReason();
        // Each press that fails says so, under the button: the page never looks as if nothing
        // was clicked, and the button stays under the pointer for the next press, while its
        // start runs and after.
        EXPECT_EQ(shownText(window, QStringLiteral("retryNote")),
                  round == 1 ? QStringLiteral("Tried again 1 time, without success.")
                             : QStringLiteral("Tried again 2 times, without success."));
        EXPECT_EQ(statusText(window), reason);
        const QPoint after = test::stillPoint(*button);
        EXPECT_EQ(after, before) << "the button moved by " << after.y() - before.y() << " px";
        // Within a pixel: "Starting…" centres half a pixel off "Try Again".
        const auto& places = looks.places();
        EXPECT_TRUE(std::all_of(places.begin(), places.end(), [&](const QPointF& place) {
            return (place - places.front()).manhattanLength() < 1;
        })) << "the button moved while its start ran: " << ::testing::PrintToString(places);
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
    EXPECT_EQ(shownText(window, QStringLiteral("retryNote")), QString());
}

// A phone's page under the real pointer: the conversion switch, clicked off and on twice, stays
// where it was each time, though the bitrate chips under it go and come back.
TEST(RealDevicePage, TheConversionSwitchStaysUnderThePointer) {
    if (!test::onXServer()) {
        GTEST_SKIP() << "needs an X server: run it through tests/ui/search/real-keys";
    }
    test::scanAlbum(test::temporaryHome() / "Music", {"Tide"}, 1);
    DesktopLibraryWriter().write([](WriteTransaction& tx) {
        tx.exec("INSERT INTO devices (id, name, convertLossless, convertBitrate, registeredAt) "
                "VALUES ('phone-1', 'Maya''s Phone', 1, 256, 1000)");
    });
    Application application(offlineOptions(0));
    ASSERT_TRUE(test::startJourney(application, {.parkPointer = true}));
    QQuickWindow& window = *application.window();
    QQuickItem* row = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            row = test::namedItem(window.contentItem(), QStringLiteral("device-phone-1"), true);
            return row != nullptr && row->width() > 0;
        },
        kRealWaitMs));
    test::clickWhenStill(*row);
    QQuickItem* toggle = nullptr;
    QQuickItem* chips = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // A pushed page hangs from the window's items, not from its objects.
            toggle = test::namedItem(window.contentItem(), QStringLiteral("convertToggle"), true);
            chips = test::namedItem(window.contentItem(), QStringLiteral("bitrateChip256"), true);
            return toggle != nullptr && chips != nullptr && toggle->property("checked").toBool();
        },
        kRealWaitMs))
        << "the phone's page did not open with its conversion on";
    const auto stored = [](const char* expected) {
        return test::libraryAnswer(
            QStringLiteral("select convertLossless from devices where id = 'phone-1'"),
            QString::fromLatin1(expected));
    };

    for (int round = 1; round <= 2; ++round) {
        for (const bool on : {false, true}) {
            SCOPED_TRACE(testing::Message() << "round " << round << (on ? ", on" : ", off"));
            const QPoint before = test::stillPoint(*toggle);
            test::clickScreen(before);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return toggle->property("checked").toBool() == on; }, kRealWaitMs));
            EXPECT_EQ(chips->isEnabled(), on);
            EXPECT_EQ(stored(on ? "1" : "0"), QString::fromLatin1(on ? "1" : "0"));
            const QPoint after = test::stillPoint(*toggle);
            EXPECT_EQ(after, before) << "the switch moved by " << after.y() - before.y() << " px";
            if (const char* folder = std::getenv("VORRATA_REAL_PICTURES")) {
                window.grabWindow().save(QString::fromUtf8(folder) +
                                         QStringLiteral("/device-page-%1-%2.png")
                                             .arg(round)
                                             .arg(on ? QStringLiteral("on")
                                                     : QStringLiteral("off")));
            }
        }
    }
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
    const auto retries = [&] { return failedRetries(log); };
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

// The keyring is locked when the program starts, its key and a sign-in in it: the sidebar, the
// page and the account say so, and each press of Try Again (the press that raises the unlock
// prompt on a desktop) leaves it so and makes no key. Once the keyring is unlocked the server
// starts by itself with the key it has always had, so a new pairing link carries the pin
// phones already know, and the sign-in the keyring held comes back.
TEST(RealLockedKeyring, TheServerWaitsForTheUnlockAndComesBackWithItsPin) {
    if (!test::onXServer()) {
        GTEST_SKIP() << "needs an X server: run it through tests/ui/search/real-keys";
    }
    if (test::rerunOnABusOfItsOwn()) {
        return;
    }
    test::scanAlbum(test::temporaryHome() / "Music", {"Tide"}, 1);
    test::TestKeyring keyring;
    test::FakeAccountService service;
    service.addAccount({"ann@example.org", "pw", "Ann", true, "ann", {}});
    // What an earlier run left: the server's key, and a sign-in.
    std::string pin;
    {
        DesktopLibraryWriter library;
        const ServerIdentity identity = library.serverIdentity(nowMillis());
        KeychainServerTLSKeyStore keys;
        pin = ServerTLS::make(identity.id, keys, nowMillis()).fingerprint;
    }
    const auto [access, refresh] = service.mintTokens("ann@example.org");
    const std::string tokens =
        KeychainTokenPersistence::payload(StoredTokens{access, refresh}).toStdString();
    ASSERT_EQ(test::runProcess({"secret-tool", "store", "--label=Vorrata", "server",
                                "co.vorrata.mac.tokens", "user", "session", "type", "plaintext"},
                               tokens)
                  .exitCode,
              0);
    ASSERT_TRUE(keyring.lock());

    Application::Options options = offlineOptions(0);
    options.services.accountBase = service.base();
    options.memoryKeyStore = false;
    LogCapture log;
    Application application(std::move(options));
    ASSERT_TRUE(test::startJourney(application, {.parkPointer = true}));
    QQuickWindow& window = *application.window();
    DevicesModel& devices = application.devices();
    const QString locked = keyringNote(ServerState::NotRunningKeyringLocked);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return devices.serverState() == ServerState::NotRunningKeyringLocked; }, kRealWaitMs))
        << static_cast<int>(devices.serverState()) << " " << devices.serverStartFailure();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sidebarNote(window) == locked; }, kRealWaitMs))
        << sidebarNote(window).toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return application.account().keyringNote() == AccountModel::kKeyringLocked; },
        kRealWaitMs));
    EXPECT_EQ(application.account().stateName(), u"signedOut");

    QQuickItem* plus = addDevicePlus(window.contentItem());
    ASSERT_NE(plus, nullptr);
    test::clickWhenStill(*plus);
    const auto retries = [&] { return failedRetries(log); };
    QQuickItem* button = nullptr;
    // Opening the page tries once by itself.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            button = test::shownItem(window, QStringLiteral("tryServerAgainButton"));
            return retries() == 1 && button != nullptr && button->isEnabled() &&
                   statusText(window) == locked;
        },
        kRealWaitMs))
        << retries() << " " << statusText(window).toStdString();
    keepPicture(window, QStringLiteral("keyring-locked"));
    for (int press = 1; press <= 2; ++press) {
        SCOPED_TRACE(press);
        test::clickWhenStill(*button);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return retries() == 1 + press &&
                       devices.serverState() == ServerState::NotRunningKeyringLocked &&
                       statusText(window) == locked && button->isEnabled();
            },
            kRealWaitMs))
            << retries() << " " << statusText(window).toStdString();
    }
    const std::string listed =
        test::runProcess({"secret-tool", "search", "--all", "server", "co.vorrata.mac.server-tls"})
            .output;
    EXPECT_EQ(std::count(listed.begin(), listed.end(), '['), 1) << "one key: " << listed;

    ASSERT_TRUE(keyring.unlock());
    const auto shownPin = [&] {
        const auto& pairing = devices.pairing();
        if (!pairing) {
            return std::string();
        }
        const auto link = PairLink::decode(pairing->link);
        return std::holds_alternative<PairLink>(link) ? std::get<PairLink>(link).fingerprint
                                                      : std::string();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownPin().empty(); }, kRealWaitMs))
        << static_cast<int>(devices.serverState()) << " " << statusText(window).toStdString();
    EXPECT_EQ(shownPin(), pin) << "the server's key changed";
    EXPECT_EQ(devices.serverState(), ServerState::Running);
    EXPECT_EQ(sidebarNote(window), QString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return application.account().stateName() == u"signedIn"; },
                                kRealWaitMs));
    EXPECT_EQ(application.account().keyringNote(), QString());
    EXPECT_EQ(retries(), 3) << "it started on the first try after the unlock";
    keepPicture(window, QStringLiteral("keyring-unlocked"));
}

} // namespace
} // namespace vorrata
