#include "account/AccountModel.h"
#include "base/Log.h"
#include "net/QtHttpTransport.h"

#include "account/AccountTesting.h"
#include "fakes/FakeAccountService.h"
#include "support/Process.h"
#include "support/QtPrinters.h"
#include "support/Services.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace vorrata {
namespace {

using test::FakeAccountService;
using test::FakeReply;
using test::run;
using namespace std::chrono_literals;

int64_t wallSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

OnlineServices loopback() {
    OnlineServices services;
    services.allowLoopbackHttp = true;
    return services;
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < limit.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

/** What `secret-tool lookup` finds for the tokens' item; empty when none. */
std::string keyringItem() {
    const auto result = test::runProcess(
        {"secret-tool", "lookup", "server", "co.vorrata.mac.tokens", "user", "session"});
    return result.exitCode == 0 ? result.output : std::string();
}

class AccountModelTest : public testing::Test {
protected:
    FakeAccountService fake;
    QtHttpTransport transport{loopback()};

    void SetUp() override {
        fake.addAccount({"ann@example.org", "correct horse", "Ann", true, "ann", {}});
        fake.addAccount({"noprofile@example.org", "pw", "No", false, std::nullopt, {}});
    }

    std::unique_ptr<AccountModel> model(const AccountModel::PersistenceFactory& persistence) {
        return std::make_unique<AccountModel>(AuthClient(fake.base(), transport, 2s), persistence,
                                              wallSeconds);
    }
};

TEST_F(AccountModelTest, SignInOutcomesSetStateAndMessage) {
    auto account = model(AccountModel::memoryPersistence());
    EXPECT_FALSE(run(account->signIn("ann@example.org", "wrong")));
    EXPECT_EQ(account->stateName(), "signedOut");
    EXPECT_EQ(account->errorMessage(), AccountModel::kBadCredentials);

    fake.script("POST /api/auth/login", [] {
        FakeReply reply;
        reply.status = 500;
        return reply;
    }());
    EXPECT_FALSE(run(account->signIn("ann@example.org", "correct horse")));
    EXPECT_EQ(account->errorMessage(), AccountModel::kSignInFailed);

    int errorChanges = 0;
    QObject::connect(account.get(), &AccountModel::errorMessageChanged,
                     [&errorChanges] { ++errorChanges; });
    EXPECT_TRUE(run(account->signIn("ann@example.org", "correct horse")));
    EXPECT_EQ(errorChanges, 1); // cleared before the request, once
    EXPECT_EQ(account->errorMessage(), "");
    EXPECT_EQ(account->stateName(), "signedIn");
    EXPECT_EQ(account->handle(), "ann");
    EXPECT_TRUE(account->emailVerified());
}

TEST_F(AccountModelTest, AMissingProfileRetriesOnceAndThenWaits) {
    auto account = model(AccountModel::memoryPersistence());
    EXPECT_TRUE(run(account->signIn("noprofile@example.org", "pw")));
    EXPECT_EQ(account->stateName(), "signedInPendingProfile");
    ASSERT_TRUE(waitUntil([&] { return fake.requests("GET /api/me").size() == 2; }));
    // Let the retry take its answer in before looking (and before the model goes).
    waitUntil([] { return false; }, 1s);
    EXPECT_EQ(account->stateName(), "signedInPendingProfile");
    EXPECT_TRUE(account->store().hasSession());
}

TEST_F(AccountModelTest, PairingAndProfileEditsUseTheStoredToken) {
    auto account = model(AccountModel::memoryPersistence());
    EXPECT_EQ(run(account->startPairing()), std::nullopt);
    EXPECT_TRUE(fake.requests().empty());
    ASSERT_TRUE(run(account->signIn("ann@example.org", "correct horse")));
    const auto code = run(account->startPairing());
    ASSERT_TRUE(code);
    EXPECT_EQ(code->rfind("PAIR-", 0), 0u);
    run(account->updateProfile(std::nullopt, "Anna"));
    EXPECT_EQ(account->displayName(), "Anna");
    fake.takeHandle("bob");
    EXPECT_THROW(run(account->updateProfile("bob", std::nullopt)), ProfileUpdateError);
    EXPECT_EQ(account->handle(), "ann");
}

// One keyring persistence per process, as in the application (see the closing note on a second
// one made after the first is gone).
TEST_F(AccountModelTest, TheKeyringHoldsOneItemAndSignOutRemovesItFirst) {
    VORRATA_REQUIRE_SERVICE("keyring");
    fake.setTokenLifetime(0s); // every token expiring: each use refreshes and saves again
    auto account = model(AccountModel::keyringPersistence());
    run(account->restoreSession()); // the first load, whatever the keyring holds
    ASSERT_TRUE(run(account->signIn("ann@example.org", "correct horse")));
    run(account->updateProfile(std::nullopt, "Ann B")); // a second save, no second item
    std::string item;
    ASSERT_TRUE(waitUntil([&] {
        item = keyringItem();
        const auto saved = KeychainTokenPersistence::fromPayload(QByteArray::fromStdString(item));
        return saved && saved->refresh.find("refresh-") == 0 &&
               fake.requests("POST /api/auth/refresh").size() == 1 &&
               item.find("refresh-" + std::to_string(4)) != std::string::npos;
    }));
    const auto saved = KeychainTokenPersistence::fromPayload(QByteArray::fromStdString(item));
    ASSERT_TRUE(saved) << item;
    EXPECT_EQ(item, KeychainTokenPersistence::payload(*saved).toStdString());
    EXPECT_EQ(item.find("{\"access\":"), 0u);
    const auto items = test::runProcess(
        {"secret-tool", "search", "--all", "server", "co.vorrata.mac.tokens", "user", "session"});
    size_t count = 0;
    for (size_t at = items.output.find("[/"); at != std::string::npos;
         at = items.output.find("[/", at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 1u) << items.output;

    bool sawDuringCallback = false;
    account->setOnSignOut([&]() -> QCoro::Task<void> {
        auto asking = account->tokenProvider();
        const auto token = co_await std::move(asking);
        sawDuringCallback = true;
        EXPECT_EQ(token, std::nullopt);
        EXPECT_EQ(keyringItem(), "");
        EXPECT_EQ(account->stateName(), "signedIn");
    });
    run(account->signOut());
    EXPECT_TRUE(sawDuringCallback);
    EXPECT_EQ(account->stateName(), "signedOut");
    EXPECT_EQ(keyringItem(), "");
}

TEST_F(AccountModelTest, NoSecretReachesTheLogOrTheDisk) {
    LogCapture capture;
    auto previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            log("qt", text.toStdString());
        });
    std::vector<std::string> secrets = {"correct horse"};
    {
        auto account = model(AccountModel::memoryPersistence());
        EXPECT_FALSE(run(account->signIn("ann@example.org", "wrong-horse-battery")));
        secrets.push_back("wrong-horse-battery");
        ASSERT_TRUE(run(account->signIn("ann@example.org", "correct horse")));
        fake.setTokenLifetime(0s);
        const auto code = run(account->startPairing()); // refreshes first
        ASSERT_TRUE(code);
        secrets.push_back(*code);
        run(account->updateProfile("anna", std::nullopt));
        fake.script("GET /api/me", [] {
            FakeReply reply;
            reply.status = 401;
            return reply;
        }());
        run(account->restoreSession());
        run(account->signOut());
    }
    qInstallMessageHandler(previous);
    for (const auto& request : fake.requests()) {
        const QByteArray bearer = request.header("Authorization");
        if (!bearer.isEmpty()) {
            secrets.push_back(bearer.mid(7).toStdString());
        }
    }
    for (const auto& line : capture.lines()) {
        for (const auto& secret : secrets) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
    QDirIterator files(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QByteArray bytes = file.readAll();
        for (const auto& secret : secrets) {
            EXPECT_FALSE(bytes.contains(QByteArray::fromStdString(secret)))
                << file.fileName().toStdString();
        }
    }
}

// Runs in a session bus of its own, where no Secret Service answers (started below).
TEST_F(AccountModelTest, WithoutAKeyringTheSignInLivesInMemoryAndSaysSo) {
    if (std::getenv("VORRATA_NO_KEYRING_CHILD") == nullptr) {
        GTEST_SKIP() << "runs through KeyringlessSession";
    }
    auto account = model(AccountModel::keyringPersistence());
    ASSERT_TRUE(run(account->signIn("ann@example.org", "correct horse")));
    ASSERT_TRUE(waitUntil([&] { return !account->keyringNote().isEmpty(); }));
    EXPECT_EQ(account->keyringNote(), AccountModel::kSaveRefused);
    EXPECT_EQ(account->stateName(), "signedIn");
    EXPECT_TRUE(run(account->tokenProvider()));
    // With no keyring there is no item to remove: the sign-out stands and the note goes.
    run(account->signOut());
    EXPECT_TRUE(waitUntil([&] { return account->keyringNote().isEmpty(); }));
    QDirIterator files(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("refresh-")) << file.fileName().toStdString();
    }
}

TEST(KeyringlessSession, RunsTheKeyringlessCaseUnderABusWithoutASecretService) {
    if (std::getenv("VORRATA_NO_KEYRING_CHILD") != nullptr) {
        GTEST_SKIP();
    }
    const char* services = std::getenv("VORRATA_SERVICES");
    if (services != nullptr &&
        std::string_view(services).find("keyring") != std::string_view::npos) {
        // Beside the test services' keyring, the child's private bus starts a keyring daemon
        // that joins the running one, and the refused save only arrives after D-Bus timeouts.
        GTEST_SKIP() << "needs a machine without a running keyring";
    }
    ::setenv("VORRATA_NO_KEYRING_CHILD", "1", 1);
    const auto child = test::runProcess(
        {"dbus-run-session", "--", std::filesystem::read_symlink("/proc/self/exe").string(),
         "--gtest_filter=AccountModelTest.WithoutAKeyringTheSignInLivesInMemoryAndSaysSo"});
    ::unsetenv("VORRATA_NO_KEYRING_CHILD");
    EXPECT_EQ(child.exitCode, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
}

} // namespace
} // namespace vorrata
