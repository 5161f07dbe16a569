// The server against the test services: Avahi on loopback, logind's stand-in on the private
// system bus, and gnome-keyring on the session bus.
#include "base/Log.h"
#include "base/ThreadHandoff.h"
#include "database/LibraryPaths.h"
#include "fakes/FakeLogin1.h"
#include "fakes/SilentSecretService.h"
#include "lib/keychain/KeychainJobs.h"
#include "server/BonjourPublisher.h"
#include "server/ServerFixture.h"
#include "server/ServerTLS.h"
#include "server/SleepInhibitor.h"
#include "server/qt/KeychainServerTLSKeyStore.h"
#include "server/qt/QueuedLibraryServerEvents.h"
#include "support/NoKeyringBus.h"
#include "support/Process.h"
#include "support/Services.h"
#include "support/TestKeyring.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

namespace vorrata {
namespace {

using namespace std::chrono_literals;

/**
 * The avahi-browse line of the service named `name`, waiting up to a minute for it; on
 * failure the last listing is added to the test's output. Each listing is cut off after ten
 * seconds, since a resolve that never answers would otherwise hold the browser until the
 * test's own time runs out, with nothing said.
 */
std::string browseFor(const std::string& name) {
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    std::string output;
    while (std::chrono::steady_clock::now() < giveUp) {
        auto result = test::runProcess(
            {"timeout", "--signal=KILL", "10", "avahi-browse", "-rpt", "_vorrata._tcp"});
        output = result.output;
        size_t start = 0;
        while (start < output.size()) {
            size_t end = output.find('\n', start);
            std::string line = output.substr(start, end - start);
            if (line.rfind("=;", 0) == 0 && line.find(";" + name + ";") != std::string::npos) {
                return line;
            }
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        std::this_thread::sleep_for(500ms);
    }
    ADD_FAILURE() << "no resolved service " << name << " in a minute; the last listing:\n"
                  << output;
    return {};
}

TEST(Bonjour, TheServiceCarriesItsNamePortAndTxtAndACollisionTakesAnotherName) {
    VORRATA_REQUIRE_SERVICE("avahi");
    std::string name = "Vorrata-test-" + std::to_string(::getpid());
    LogCapture capture;
    BonjourPublisher first;
    first.publish(name, 4242, "9a15fb80-5a20-4c0f-98e3-8d6410f11c79");
    std::string line = browseFor(name);
    ASSERT_FALSE(line.empty());
    EXPECT_NE(line.find(";IPv4;"), std::string::npos) << line;
    EXPECT_NE(line.find(";4242;"), std::string::npos) << line;
    EXPECT_NE(line.find("\"info=Vorrata Desktop Sync\""), std::string::npos) << line;
    EXPECT_NE(line.find("\"sid=9a15fb80-5a20-4c0f-98e3-8d6410f11c79\""), std::string::npos) << line;

    BonjourPublisher second;
    second.publish(name, 4343, std::nullopt);
    // avahi-browse writes the space and "#" of the new name as \032 and \035.
    std::string renamed = browseFor(name + "\\032\\0352");
    EXPECT_NE(renamed.find(";4343;"), std::string::npos) << renamed;
    EXPECT_FALSE(capture.contains("Bonjour publish failed"));
    EXPECT_EQ(BonjourPublisher::txtRecord(std::nullopt),
              std::vector<std::string>{"info=Vorrata Desktop Sync"});
}

TEST(Bonjour, WithoutTheDaemonOneLineIsLogged) {
    // The D-Bus library reads the bus address once per process, so the check runs in a fresh one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vorrata-test-bus", 1);
            LogCapture capture;
            BonjourPublisher publisher;
            publisher.publish("Vorrata-nowhere", 4242, "id");
            bool one =
                capture.lines().size() == 1 &&
                capture.lines()[0].rfind("[BonjourPublisher] Bonjour publish failed: ", 0) == 0;
            std::_Exit(one ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SleepLock, TheServerHoldsAnIdleLockWhileRunningOnly) {
    VORRATA_REQUIRE_SERVICE("dbus");
    test::FakeLogin1 login1;
    test::ScopedHome home;
    DesktopLibraryWriter writer;
    DesktopLibraryReader reader(DesktopLibraryReader::unowned,
                                LibraryPaths::databaseFile().string());
    InMemoryServerTLSKeyStore keys;
    LibraryServerOptions options;
    options.bindAddress = "127.0.0.1";
    options.publishBonjour = false;
    LibraryServer server(reader, writer, writer, keys, nullptr, "", "", options);
    server.startAndWait(0);
    EXPECT_EQ(login1.heldLocks(), 1);
    ASSERT_EQ(login1.requests().size(), 1u);
    auto request = login1.requests()[0];
    EXPECT_EQ(request.what, "idle");
    EXPECT_EQ(request.who, "Vorrata");
    EXPECT_EQ(request.why, "Vorrata LAN sync in progress");
    EXPECT_EQ(request.mode, "block");
    server.stopAndWait();
    EXPECT_EQ(login1.heldLocks(), 0);
}

TEST(SleepLock, WithoutLogindTheServerWarnsAndRuns) {
    VORRATA_REQUIRE_SERVICE("dbus");
    LogCapture capture;
    SleepInhibitor inhibitor;
    inhibitor.take();
    EXPECT_FALSE(inhibitor.isHeld());
    EXPECT_TRUE(capture.contains("Failed to create power assertion (org.freedesktop.DBus.Error."));
    EXPECT_TRUE(capture.contains("); sync may be interrupted by sleep."));
}

// A keyring that answers every call with a refusal, on a thread of its own: the store's calls
// block the test's thread until the keyring answers.
class RefusingKeyring {
public:
    RefusingKeyring() {
        mThread.start();
        mContext.moveToThread(&mThread);
        onItsThread([this] {
            mKeyring = std::make_unique<test::SilentSecretService>(
                std::function<void(const QString&)>(), test::SilentSecretService::Answer::Refusal);
        });
    }
    ~RefusingKeyring() {
        onItsThread([this] { mKeyring.reset(); });
        mThread.quit();
        mThread.wait();
    }
    RefusingKeyring(const RefusingKeyring&) = delete;
    RefusingKeyring& operator=(const RefusingKeyring&) = delete;

    [[nodiscard]] bool onBus() {
        bool on = false;
        onItsThread([&] { on = mKeyring->onBus(); });
        return on;
    }
    [[nodiscard]] int calls() {
        int calls = 0;
        onItsThread([&] { calls = mKeyring->calls(); });
        return calls;
    }

private:
    // Waits on a promise rather than on Qt's blocking queue, whose hand-back the thread checker
    // cannot see.
    template <class Work> void onItsThread(Work work) {
        std::promise<void> done;
        auto run = handedOver([&] {
            work();
            done.set_value();
        });
        QMetaObject::invokeMethod(&mContext, std::move(run), Qt::QueuedConnection);
        done.get_future().wait();
    }

    QThread mThread;
    QObject mContext;
    std::unique_ptr<test::SilentSecretService> mKeyring;
};

class KeyringStore : public ::testing::Test {
protected:
    void TearDown() override { KeychainJobs::remove(kService, QString::fromStdString(serverId)); }
    static inline const QString kService = QStringLiteral("co.vorrata.test.server-tls");
    std::string serverId = "test-" + std::to_string(::getpid());
};

TEST_F(KeyringStore, AddsLoadsAndAnswersDuplicateForAnExistingItem) {
    VORRATA_REQUIRE_SERVICE("keyring");
    KeychainServerTLSKeyStore store(kService);
    std::string key(32, '\0');
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<char>(i * 37 + 1);
    EXPECT_EQ(store.load(serverId), ServerTLSKeyLookup::notFound());
    EXPECT_EQ(store.add(key, serverId), ServerTLSKeyAdd::added());
    EXPECT_EQ(store.load(serverId), ServerTLSKeyLookup::found(key));
    EXPECT_EQ(store.add(std::string(32, 'x'), serverId), ServerTLSKeyAdd::duplicate());
    EXPECT_EQ(store.load(serverId), ServerTLSKeyLookup::found(key)) << "the first key stays";

    auto search = test::runProcess(
        {"secret-tool", "search", "--all", "server", kService.toStdString(), "user", serverId});
    EXPECT_NE(search.output.find("attribute.user = " + serverId), std::string::npos)
        << search.output;
    EXPECT_EQ(ServerTLS::make(serverId, store, 0).fingerprint,
              ServerTLS::make(serverId, store, 0).fingerprint);
}

TEST_F(KeyringStore, WithoutAKeyringEveryCallSaysSoAndARefusalIsToldApart) {
    if (test::rerunWithoutAKeyring()) {
        return;
    }
    KeychainServerTLSKeyStore store(kService);
    const std::string key(32, 'k');
    EXPECT_EQ(store.load(serverId), ServerTLSKeyLookup::failed(KeyStoreStatus::kNoKeyring));
    EXPECT_EQ(store.add(key, serverId), ServerTLSKeyAdd::failed(KeyStoreStatus::kNoKeyring));
    try {
        (void)ServerTLS::make(serverId, store, 0);
        ADD_FAILURE() << "a key was made without a keyring";
    } catch (const ServerTLSError& failure) {
        EXPECT_EQ(failure.status(), KeyStoreStatus::kNoKeyring);
    }

    // A keyring that is there and refuses is no missing one, and once it goes, it is.
    auto refusing = std::make_optional<RefusingKeyring>();
    ASSERT_TRUE(refusing->onBus());
    const ServerTLSKeyLookup refused = store.load(serverId);
    EXPECT_EQ(refused.kind, ServerTLSKeyLookup::Kind::Failed);
    EXPECT_NE(refused.status, KeyStoreStatus::kNoKeyring);
    EXPECT_GT(refusing->calls(), 0);
    EXPECT_EQ(store.add(key, serverId), ServerTLSKeyAdd::failed(refused.status));
    refusing.reset();
    EXPECT_EQ(store.load(serverId), ServerTLSKeyLookup::failed(KeyStoreStatus::kNoKeyring));
}

// A locked keyring is no keyring without the key: the server's identity is not made, nothing
// is stored, and once the keyring is unlocked the key it held serves again, so the pin phones
// check stays. The second case is where a start that took the locked key for a missing one
// stored a new key: the key's keyring locked while another, open, takes new items.
TEST_F(KeyringStore, ALockedKeyringMakesNoKeyAndTheOldOneServesOnceItIsUnlocked) {
    if (test::rerunOnABusOfItsOwn()) {
        return;
    }
    test::TestKeyring keyring;
    KeychainServerTLSKeyStore store(kService);
    const std::string pin = ServerTLS::make(serverId, store, 0).fingerprint;
    const std::vector<std::string> item = {"secret-tool", "search", "--all", "server",
                                           kService.toStdString()};
    for (const bool anotherForNewItems : {false, true}) {
        SCOPED_TRACE(anotherForNewItems);
        if (anotherForNewItems) {
            ASSERT_FALSE(keyring.makeDefaultKeyring(QStringLiteral("Other")).isEmpty());
        }
        ASSERT_TRUE(keyring.lock());
        try {
            (void)ServerTLS::make(serverId, store, 0);
            ADD_FAILURE() << "a server key was made while the keyring was locked";
        } catch (const ServerTLSError& failure) {
            EXPECT_EQ(failure.kind(), ServerTLSError::Kind::KeyUnreadable);
            EXPECT_EQ(failure.status(), KeyStoreStatus::kLocked);
        }
        EXPECT_EQ(store.add(std::string(32, 'n'), serverId),
                  ServerTLSKeyAdd::failed(KeyStoreStatus::kLocked));
        EXPECT_FALSE(KeychainJobs::openFor(kService));
        ASSERT_TRUE(keyring.unlock());
        EXPECT_TRUE(KeychainJobs::openFor(kService));
        EXPECT_EQ(ServerTLS::make(serverId, store, 0).fingerprint, pin);
        const std::string found = test::runProcess(item).output;
        EXPECT_EQ(std::count(found.begin(), found.end(), '['), 1) << "one key item: " << found;
    }
}

TEST(KeyringStatus, EveryKeyringErrorMapsToOneStatus) {
    const std::pair<int, int32_t> rows[] = {{0, 0},      {1, -25300}, {2, -2070}, {3, -128},
                                            {4, -25293}, {5, -25291}, {6, -4},    {7, -2070}};
    for (const auto& [error, status] : rows) {
        SCOPED_TRACE(error);
        EXPECT_EQ(KeychainServerTLSKeyStore::statusOf(error), status);
    }
}

TEST(QueuedEvents, EventsFromServerThreadsArriveOnTheOwnersThreadInOrder) {
    QueuedLibraryServerEvents events;
    QSignalSpy registered(&events, &QueuedLibraryServerEvents::registered);
    QSignalSpy applied(&events, &QueuedLibraryServerEvents::applied);
    QThread* receiver = nullptr;
    QObject::connect(&events, &QueuedLibraryServerEvents::applied,
                     [&] { receiver = QThread::currentThread(); });
    std::thread sender([&] {
        for (int i = 0; i < 100; ++i) {
            events.deviceRegistered({"d" + std::to_string(i), i == 0, DeviceApproval::Approved});
        }
        events.editsApplied({"e1", "e2"});
    });
    sender.join();
    ASSERT_TRUE(applied.wait(10000));
    ASSERT_EQ(registered.size(), 100);
    EXPECT_EQ(registered.at(99).at(0).toString(), "d99");
    EXPECT_TRUE(registered.at(0).at(1).toBool());
    EXPECT_EQ(applied.at(0).at(0).toStringList(), (QStringList{"e1", "e2"}));
    EXPECT_EQ(receiver, QCoreApplication::instance()->thread());
}

} // namespace
} // namespace vorrata
