/*
 * Drives AccountModel from sign-in to sign-out against a fake account service, over the real Qt
 * HTTP transport. The fixture owns the server and the transport, and each test builds its model
 * with a persistence that keeps the tokens in memory or in a keyring. Calls that return a task are
 * run to their end with run(); work that goes on behind them, such as a keyring save or a profile
 * retry, is awaited by polling with waitUntil(). The keyring tests look at the stored item from
 * outside through secret-tool, and two others search the files under the home folder for secrets.
 */
#include "account/AccountModel.h"
#include "base/Log.h"
#include "net/QtHttpTransport.h"

#include "account/AccountTesting.h"
#include "fakes/FakeAccountService.h"
#include "fakes/SilentSecretService.h"
#include "support/NoKeyringBus.h"
#include "support/Process.h"
#include "support/QtPrinters.h"
#include "support/Services.h"
#include "support/TestKeyring.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

#include <unistd.h>

namespace vorrata {
namespace {

using test::FakeAccountService;
using test::FakeReply;
using test::run;
using test::SilentSecretService;
using namespace std::chrono_literals;

// The clock handed to the model: whole seconds since the epoch, the unit in which a token's "exp"
// is written.
int64_t wallSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The fake service listens on this machine without TLS, so the transport needs this permission to
// reach it.
OnlineServices loopback() {
    OnlineServices services;
    services.allowLoopbackHttp = true;
    return services;
}

// Runs the event loop in passes of at most 10 ms, since the model's own work goes on only while
// events are handled. The condition is asked before each pass and once more at the end, so one
// that came true in the last pass still counts. It therefore has to bear being called many times.
// A condition that stays false turns this into a plain wait for the whole limit.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < limit.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

/** What `secret-tool lookup` finds for the tokens' item; empty when none. */
std::string keyringItem(const std::string& service = "co.vorrata.mac.tokens") {
    const auto result =
        test::runProcess({"secret-tool", "lookup", "server", service, "user", "session"});
    // secret-tool exits with an error when nothing matches, so an absent item reads as "" and
    // tests can compare against that.
    return result.exitCode == 0 ? result.output : std::string();
}

/** The tokens' item under a service of this process's own, so parallel runs never share it. */
std::string privateTokenService() {
    return "co.vorrata.test.tokens." + std::to_string(::getpid());
}

// The factory names the same service whenever it is called in this process, so a second model
// finds the item the first one saved. The model's report callback is moved on into the persistence
// it belongs to.
AccountModel::PersistenceFactory privateKeyringPersistence() {
    return [](KeychainTokenPersistence::Report report) -> std::unique_ptr<TokenPersistence> {
        return std::make_unique<KeychainTokenPersistence>(
            QString::fromStdString(privateTokenService()), QStringLiteral("session"),
            std::move(report));
    };
}

// The server and the transport are members and the models are locals of the test bodies, so a
// model is gone before the things it talks to. The transport is shared by the clients of all
// models a test makes.
class AccountModelTest : public testing::Test {
protected:
    FakeAccountService fake;
    QtHttpTransport transport{loopback()};

    void SetUp() override {
        // The second account has no value where Ann's has "ann". Signing in with it succeeds but
        // ends in "signedInPendingProfile", which the retry test below depends on.
        fake.addAccount({"ann@example.org", "correct horse", "Ann", true, "ann", {}});
        fake.addAccount({"noprofile@example.org", "pw", "No", false, std::nullopt, {}});
    }

    // Each call gives a new model with a fresh client for the same server. Two models in one test
    // thus stand for two starts of the program, sharing only what the server and the persistence
    // hold.
    std::unique_ptr<AccountModel> model(const AccountModel::PersistenceFactory& persistence) {
        return std::make_unique<AccountModel>(AuthClient(fake.base(), transport, 2s), persistence,
                                              wallSeconds);
    }
};

// One model goes through a refused password, a server fault and a success in turn, so each step
// also shows that the message of the step before was replaced.
TEST_F(AccountModelTest, SignInOutcomesSetStateAndMessage) {
    auto account = model(AccountModel::memoryPersistence());
    EXPECT_FALSE(run(account->signIn("ann@example.org", "wrong")));
    EXPECT_EQ(account->stateName(), "signedOut");
    EXPECT_EQ(account->errorMessage(), AccountModel::kBadCredentials);

    // A scripted answer is used up by one request. The sign-in right after it meets the 500, and
    // the one after that gets the fake's ordinary answer to the same password.
    fake.script("POST /api/auth/login", [] {
        FakeReply reply;
        reply.status = 500;
        return reply;
    }());
    EXPECT_FALSE(run(account->signIn("ann@example.org", "correct horse")));
    EXPECT_EQ(account->errorMessage(), AccountModel::kSignInFailed);

    // Connected only now, so the count covers just the successful sign-in. The message goes from
    // kSignInFailed to "", which is one change; a second clearing after the answer must not signal
    // again.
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
    // The first request belongs to the sign-in and the second is the retry, which the model starts
    // by itself. That is why the test has to poll for it.
    ASSERT_TRUE(waitUntil([&] { return fake.requests("GET /api/me").size() == 2; }));
    // Let the retry take its answer in before looking (and before the model goes).
    waitUntil([] { return false; }, 1s);
    EXPECT_EQ(account->stateName(), "signedInPendingProfile");
    // A profile that cannot be had does not cost the user the sign-in: the tokens stay in the
    // store.
    EXPECT_TRUE(account->store().hasSession());
}

TEST_F(AccountModelTest, PairingAndProfileEditsUseTheStoredToken) {
    auto account = model(AccountModel::memoryPersistence());
    // Without a session, pairing gives an absent code instead of an error, and the next line shows
    // that the server was not even asked.
    EXPECT_EQ(run(account->startPairing()), std::nullopt);
    EXPECT_TRUE(fake.requests().empty());
    ASSERT_TRUE(run(account->signIn("ann@example.org", "correct horse")));
    const auto code = run(account->startPairing());
    ASSERT_TRUE(code);
    // rfind with position 0 can match only at the very start, so this is a prefix check.
    EXPECT_EQ(code->rfind("PAIR-", 0), 0u);
    run(account->updateProfile(std::nullopt, "Anna"));
    EXPECT_EQ(account->displayName(), "Anna");
    // With "bob" taken on the server, the update has to throw, and the model has to keep the
    // handle it had instead of showing the one asked for.
    fake.takeHandle("bob");
    EXPECT_THROW(run(account->updateProfile("bob", std::nullopt)), ProfileUpdateError);
    EXPECT_EQ(account->handle(), "ann");
}

// Guards against refreshing on every use. Four asks in a row give one and the same token, two
// pairing calls then send it, and the refresh route stays unused throughout.
TEST_F(AccountModelTest, AGoodTokenIsHandedOutAgainWithoutARefresh) {
    auto account = model(AccountModel::memoryPersistence());
    ASSERT_TRUE(run(account->signIn("ann@example.org", "correct horse")));
    const auto first = run(account->tokenProvider());
    // Checked with ASSERT because the loop over the pairing requests dereferences `first`.
    ASSERT_TRUE(first && !first->empty());
    for (int ask = 0; ask < 3; ++ask) {
        EXPECT_EQ(run(account->tokenProvider()), first) << "ask " << ask;
    }
    // The pairing calls carry that same token, each of them.
    ASSERT_TRUE(run(account->startPairing()));
    ASSERT_TRUE(run(account->startPairing()));
    const auto pairings = fake.requests("POST /api/pairing/start");
    ASSERT_EQ(pairings.size(), 2u);
    for (const auto& request : pairings) {
        EXPECT_EQ(request.header("Authorization").toStdString(), "Bearer " + *first);
    }
    EXPECT_TRUE(fake.requests("POST /api/auth/refresh").empty());
}

// Follows one keyring item through sign-in, a refresh and sign-out. It uses the program's real
// service name, so the first load may meet an item from earlier and has to be over before the
// sign-in.
TEST_F(AccountModelTest, TheKeyringHoldsOneItemAndSignOutRemovesItFirst) {
    VORRATA_REQUIRE_SERVICE("keyring");
    fake.setTokenLifetime(0s); // every token expiring: each use refreshes and saves again
    auto account = model(AccountModel::keyringPersistence());
    run(account->restoreSession()); // the first load, whatever the keyring holds
    ASSERT_TRUE(run(account->signIn("ann@example.org", "correct horse")));
    run(account->updateProfile(std::nullopt, "Ann B")); // a second save, no second item
    std::string item;
    // The save can land after updateProfile() has returned, so the item is polled. Waiting for
    // refresh-4 together with exactly one refresh request keeps the loop from stopping at the item
    // the sign-in saved. Each pass reads the item anew, and the checks below use the last reading.
    ASSERT_TRUE(waitUntil([&] {
        item = keyringItem();
        const auto saved = KeychainTokenPersistence::fromPayload(QByteArray::fromStdString(item));
        return saved && saved->refresh.find("refresh-") == 0 &&
               fake.requests("POST /api/auth/refresh").size() == 1 &&
               item.find("refresh-" + std::to_string(4)) != std::string::npos;
    }));
    const auto saved = KeychainTokenPersistence::fromPayload(QByteArray::fromStdString(item));
    ASSERT_TRUE(saved) << item;
    // Decoding the item and encoding it again must give the same bytes, so the keyring holds
    // exactly what payload() writes, with "access" as its first member.
    EXPECT_EQ(item, KeychainTokenPersistence::payload(*saved).toStdString());
    EXPECT_EQ(item.find("{\"access\":"), 0u);
    const auto items = test::runProcess(
        {"secret-tool", "search", "--all", "server", "co.vorrata.mac.tokens", "user", "session"});
    // secret-tool heads each item it finds with a path in brackets, so counting "[/" counts the
    // items. The search goes on one character after each hit. A save that added an item instead of
    // replacing the old one would give 2 here.
    size_t count = 0;
    for (size_t at = items.output.find("[/"); at != std::string::npos;
         at = items.output.find("[/", at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 1u) << items.output;

    // The expectations in the callback prove nothing if it is not called, so this flag is checked
    // after the sign-out.
    bool sawDuringCallback = false;
    // The callback sees sign-out halfway: the token is no longer handed out and the keyring item
    // is gone, yet the state still reads "signedIn". It changes to "signedOut" only once the
    // callback has ended. The callback holds locals of this test by reference, so the sign-out has
    // to finish within this scope.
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

// The next start of the program finds the sign-in the last one saved; the keyring work of a
// model made after another one is gone still runs to its end.
TEST_F(AccountModelTest, ALaterStartRestoresTheSavedSignInAndItsSignOutRemovesIt) {
    VORRATA_REQUIRE_SERVICE("keyring");
    {
        // The block ends the first model's life, as closing the program would, before a second one
        // looks for the sign-in.
        auto first = model(privateKeyringPersistence());
        run(first->restoreSession());
        EXPECT_EQ(first->stateName(), "signedOut");
        ASSERT_TRUE(run(first->signIn("ann@example.org", "correct horse")));
    }
    // Nothing is awaited between the model's end and this lookup: once the model is gone, its save
    // must have reached the keyring.
    ASSERT_NE(keyringItem(privateTokenService()), "");
    auto second = model(privateKeyringPersistence());
    // No password is given here. The state and the handle checked next can come only from the
    // saved tokens and the profile fetched with them.
    run(second->restoreSession());
    EXPECT_EQ(second->stateName(), "signedIn");
    EXPECT_EQ(second->handle(), "ann");
    run(second->signOut());
    EXPECT_EQ(second->stateName(), "signedOut");
    EXPECT_EQ(keyringItem(privateTokenService()), "");
}

// Takes a model through good and bad sign-ins, pairing, a profile change, a refused restore and
// sign-out, collecting the secrets used on the way. Afterwards neither the captured log lines nor
// the files under the home folder may contain one of them.
TEST_F(AccountModelTest, NoSecretReachesTheLogOrTheDisk) {
    LogCapture capture;
    // Qt's own messages are passed on to log(), so that the capture sees them too. The handler is
    // a plain function pointer, which is why the lambda captures nothing and the old handler is
    // kept to be put back later.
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
        // The 401 sends the next restore down the path of a refused token, so what is logged there
        // is searched as well.
        fake.script("GET /api/me", [] {
            FakeReply reply;
            reply.status = 401;
            return reply;
        }());
        run(account->restoreSession());
        run(account->signOut());
    }
    qInstallMessageHandler(previous);
    // The access tokens are taken from the requests as the server saw them, so the ones a refresh
    // brought are included. "Bearer " has 7 characters, and mid(7) leaves the bare token. An empty
    // header is skipped: an empty secret would be found in every line.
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
    // QDir::Hidden is needed because settings usually lie in dot folders, which the iterator would
    // otherwise leave out.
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

// Sets the flag only after the restore has ended, so a test can see whether it is still waiting.
// The coroutine keeps references to both arguments, and the caller must hold them until the task
// is done.
QCoro::Task<void> restoreAndMark(AccountModel& account, bool& restored) {
    auto restoring = account.restoreSession();
    co_await std::move(restoring);
    restored = true;
}

// A keyring that takes calls but does not answer must not block the event loop or the sign-in. The
// restore is left pending on purpose while the sign-in runs next to it.
TEST_F(AccountModelTest, AKeyringThatDoesNotAnswerHoldsUpNeitherTheWindowNorTheSignIn) {
    // When the helper returns true, there is nothing left to do here; the body below runs only on
    // false.
    if (test::rerunWithoutAKeyring()) {
        return;
    }
    SilentSecretService keyring;
    ASSERT_TRUE(keyring.onBus());
    auto account = model(AccountModel::keyringPersistence()); // its first load starts here
    bool restored = false;
    auto restoring = restoreAndMark(*account, restored);
    // Makes sure the first load has really reached the keyring. Otherwise the sign-in could be
    // over before there was a wait for it to get past.
    ASSERT_TRUE(waitUntil([&] { return keyring.calls() > 0; }));
    // The keyring holds its answer; the window's thread signs in all the same.
    ASSERT_TRUE(run(account->signIn("ann@example.org", "correct horse")));
    EXPECT_EQ(account->stateName(), "signedIn");
    EXPECT_EQ(account->handle(), "ann");
    EXPECT_EQ(account->keyringNote(), "");
    EXPECT_FALSE(restored) << "the first load ended before the keyring answered";
    // The keyring gives up: the waiting calls fail, and the save behind them is refused.
    keyring.leave();
    EXPECT_TRUE(waitUntil([&] { return account->keyringNote() == AccountModel::kSaveRefused; }));
    // The restore still refers to `account` and `restored`, so it is run to its end before they go
    // out of scope.
    run(std::move(restoring));
    EXPECT_EQ(account->stateName(), "signedIn");
    // The refused save cost only the lasting copy; the session in memory still gives out its
    // token.
    EXPECT_TRUE(run(account->tokenProvider()));
}

// A keyring locked at start holds the sign-in back, not away: the account says so, and once
// the keyring is unlocked the sign-in is read and the session restored, the item as it was.
// A sign-in made while it is locked stands, and the note goes with it.
TEST_F(AccountModelTest, ALockedKeyringHoldsTheSignInBackUntilItIsUnlocked) {
    if (test::rerunOnABusOfItsOwn()) {
        return;
    }
    test::TestKeyring keyring;
    fake.addAccount({"bea@example.org", "pw", "Bea", true, "bea", {}});
    {
        // Leaves Ann's sign-in in the keyring and then goes, so the models in the loop start with
        // an item to find.
        auto first = model(privateKeyringPersistence());
        ASSERT_TRUE(run(first->signIn("ann@example.org", "correct horse")));
    }
    const std::string saved = keyringItem(privateTokenService());
    ASSERT_NE(saved, "");
    // The pass without a sign-in comes first because it compares the item with `saved`, and Bea's
    // sign-in in the other pass may replace it. Each pass locks the keyring again, since the one
    // before ended with it unlocked.
    for (const bool signInMeanwhile : {false, true}) {
        SCOPED_TRACE(signInMeanwhile);
        ASSERT_TRUE(keyring.lock());
        auto account = model(privateKeyringPersistence());
        // The restore does end while the keyring is locked. It leaves the account signed out, and
        // the note tells why.
        run(account->restoreSession());
        EXPECT_EQ(account->stateName(), "signedOut");
        ASSERT_TRUE(
            waitUntil([&] { return account->keyringNote() == AccountModel::kKeyringLocked; }));
        if (signInMeanwhile) {
            ASSERT_TRUE(run(account->signIn("bea@example.org", "pw")));
            EXPECT_NE(account->keyringNote(), AccountModel::kKeyringLocked);
        }
        // Counted before the unlock, so the check further down shows that restoring fetched the
        // profile exactly once: from 1 request to 2, for example.
        const size_t asked = fake.requests("GET /api/me").size();
        ASSERT_TRUE(keyring.unlock());
        if (signInMeanwhile) {
            EXPECT_EQ(account->stateName(), "signedIn");
            EXPECT_EQ(account->handle(), "bea");
            // The remaining checks are about Ann's restored session, which must not take the place
            // of Bea's.
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return account->stateName() == "signedIn"; }));
        EXPECT_EQ(account->handle(), "ann");
        EXPECT_EQ(account->keyringNote(), "");
        EXPECT_EQ(fake.requests("GET /api/me").size(), asked + 1);
        EXPECT_EQ(keyringItem(privateTokenService()), saved);
    }
}

TEST_F(AccountModelTest, WithoutAKeyringTheSignInLivesInMemoryAndSaysSo) {
    if (test::rerunWithoutAKeyring()) {
        return;
    }
    auto account = model(AccountModel::keyringPersistence());
    ASSERT_TRUE(run(account->signIn("ann@example.org", "correct horse")));
    // The sign-in does not wait for the keyring, so the note about the refused save may come later
    // than its result.
    ASSERT_TRUE(waitUntil([&] { return !account->keyringNote().isEmpty(); }));
    EXPECT_EQ(account->keyringNote(), AccountModel::kSaveRefused);
    EXPECT_EQ(account->stateName(), "signedIn");
    EXPECT_TRUE(run(account->tokenProvider()));
    // Nor can the keyring remove an item an earlier start may have left there: the sign-out
    // stands, and the note says the keyring may still hold one.
    run(account->signOut());
    EXPECT_EQ(account->stateName(), "signedOut");
    EXPECT_EQ(run(account->tokenProvider()), std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return account->keyringNote() == AccountModel::kClearRefused; }));
    // The fake's refresh tokens start with "refresh-", so finding that text in a file would mean
    // that the tokens were written to disk in place of the keyring.
    QDirIterator files(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("refresh-")) << file.fileName().toStdString();
    }
}

} // namespace
} // namespace vorrata
