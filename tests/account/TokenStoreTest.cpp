/*
 * Tests how a token store chooses between handing out its stored access token and asking for a
 * refresh, and what failures, sign-ins, sign-outs and late loads do to the outcome. Refreshes are
 * answered by hand: a request is started and left waiting on a queued promise, the test changes
 * what it wants, then settles the promise. Waiting requests resume through the Qt event loop, so
 * the helpers must keep processing events until they end. The last test puts a ProfileEditor on
 * top of the store and checks how token failures are reported there.
 */
#include "account/ProfileEditor.h"
#include "account/TokenStore.h"
#include "net/QtHttpTransport.h"

#include "account/AccountTesting.h"
#include "fakes/FakeAccountService.h"
#include "support/QtPrinters.h"

#include <QPromise>
#include <qcoro/qcorofuture.h>
#include <QTimer>
#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace vorrata {
namespace {

using test::failure;
using test::run;
using test::tokenExpiringAt;
using namespace std::chrono_literals;

// The store reads this as the current time, so expiry edges are exact whatever the real clock
// says.
constexpr int64_t kNow = 1'800'000'000;

/** A refresher whose answers the test hands out one by one, counting the calls. */
struct ScriptedRefresher {
    // Refresh tokens in call order, noted before the wait, so an unanswered refresh counts too.
    std::vector<std::string> asked;
    // Oldest first. succeed() and fail() take the front entry, so a refresh must already be
    // waiting when they are called.
    std::deque<std::shared_ptr<QPromise<StoredTokens>>> pending;

    // The lambda keeps a pointer to this object, which must therefore stay in place and outlive
    // the store. The token is taken by value because a coroutine's parameters are kept in its
    // frame across the wait.
    TokenStore::Refresher refresher() {
        return [this](std::string token) -> QCoro::Task<StoredTokens> {
            asked.push_back(token);
            auto promise = std::make_shared<QPromise<StoredTokens>>();
            promise->start();
            pending.push_back(promise);
            QFuture<StoredTokens> future = promise->future();
            co_return co_await future;
        };
    }
    // Answers the oldest refresh. The requests waiting on it do not resume inside this call but
    // later, when events are processed.
    void succeed(StoredTokens tokens) {
        auto promise = pending.front();
        pending.pop_front();
        promise->addResult(std::move(tokens));
        promise->finish();
    }
    // Makes the awaiting coroutine throw `error`. The future only counts as done after finish(),
    // so setting the exception alone is not enough.
    void fail(const AuthError& error) {
        auto promise = pending.front();
        pending.pop_front();
        promise->setException(std::make_exception_ptr(error));
        promise->finish();
    }
};

class TokenStoreTest : public testing::Test {
protected:
    ScriptedRefresher refresher;
    // Not owned: it points into the store made last by storeWith() and may be used only while that
    // store lives.
    InMemoryTokenPersistence* persistence = nullptr;
    int64_t now = kNow;

    // The saved pair goes in before the store exists, so it adds one to saves(). A test that
    // counts saves has to compare with a number taken afterwards.
    std::unique_ptr<TokenStore> storeWith(std::optional<StoredTokens> saved) {
        auto owned = std::make_unique<InMemoryTokenPersistence>();
        if (saved) {
            owned->save(*saved);
        }
        persistence = owned.get();
        // The clock reads `now` through the fixture at each call. The 60 is the skew, taken off a
        // token's expiry before it is compared with the clock.
        return std::make_unique<TokenStore>(
            std::move(owned), refresher.refresher(), [this] { return now; }, 60);
    }

    /**
     * Asks for a token that needs no refresh: the answer is there at once. A store that asks
     * the refresher instead fails the test (and gets an answer, so the ask still ends).
     */
    std::optional<std::string> askWithoutRefresh(TokenStore& store) {
        auto asking = store.validAccessToken();
        // QCoro tasks start at once and run until they first have to wait, so a request met from
        // the stored pair has already finished here.
        if (!asking.isReady()) {
            ADD_FAILURE() << "a good token was refreshed";
            if (!refresher.pending.empty()) {
                refresher.succeed({tokenExpiringAt(kNow + 3600), "unwanted"});
            }
        }
        return run(std::move(asking));
    }

    /** Starts `count` token requests, lets them reach the refresh, then runs `settle`. */
    std::vector<std::optional<std::string>>
    concurrently(TokenStore& store, int count, const std::function<void()>& settle,
                 std::vector<std::exception_ptr>* errors = nullptr) {
        // Sized once and never resized, because the coroutines below hold references to single
        // elements.
        std::vector<std::optional<std::string>> results(count);
        std::vector<std::exception_ptr> caught(count);
        int done = 0;
        std::vector<QCoro::Task<void>> tasks;
        for (int i = 0; i < count; ++i) {
            // Everything is passed as a parameter, not captured: the closure is a temporary that
            // is gone after this statement, while the coroutine may still be waiting.
            tasks.push_back([](TokenStore& store, std::optional<std::string>& result,
                               std::exception_ptr& error, int& done) -> QCoro::Task<void> {
                try {
                    auto asking = store.validAccessToken();
                    result = co_await std::move(asking);
                } catch (...) {
                    error = std::current_exception();
                }
                // Reached after a result and after an exception alike, so the wait below ends for
                // failed requests too.
                ++done;
            }(store, results[i], caught[i], done));
        }
        // Gives the requests a chance to reach the refresher first, since `settle` usually answers
        // a promise that must already be queued.
        QCoreApplication::processEvents();
        settle();
        QElapsedTimer waited;
        waited.start();
        // The limit turns a request that never ends into a failed check instead of a hung test.
        while (done < count && waited.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        EXPECT_EQ(done, count);
        if (errors) {
            *errors = caught;
        }
        return results;
    }
};

TEST_F(TokenStoreTest, GoodTokensPassExpiringOrUnreadableOnesRefresh) {
    const auto store0 = storeWith(std::nullopt);
    EXPECT_FALSE(store0->hasSession());
    EXPECT_EQ(run(store0->validAccessToken()), std::nullopt);
    EXPECT_TRUE(refresher.asked.empty());

    // With the clock at 1'800'000'000 and a skew of 60, an expiry of 1'800'000'061 still passes
    // and 1'800'000'060 does not. An expiry that is no number, or a token that cannot be read,
    // counts as expired.
    struct Row {
        std::string access;
        bool refreshes;
    } rows[] = {
        {tokenExpiringAt(kNow + 61), false},
        {tokenExpiringAt(kNow + 60), true}, // expiry minus skew equal to now
        {tokenExpiringAt(kNow), true},
        {tokenExpiringAt(INT64_MIN), true}, // saturates instead of wrapping round to the future
        {test::tokenWithClaims(R"({"exp":"soon"})"), true},
        {"a.b", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.access);
        // Rows get a store of their own but share the refresher, so the calls of the row before
        // must go.
        refresher.asked.clear();
        auto store = storeWith(StoredTokens{row.access, "R"});
        EXPECT_TRUE(store->hasSession());
        if (!row.refreshes) {
            // Asked again and again: the stored pair is handed out, never used up.
            for (int ask = 0; ask < 3; ++ask) {
                EXPECT_EQ(askWithoutRefresh(*store), row.access) << "ask " << ask;
            }
            EXPECT_TRUE(refresher.asked.empty());
            continue;
        }
        const StoredTokens fresh{tokenExpiringAt(kNow + 3600), "R2"};
        auto results = concurrently(*store, 1, [&] { refresher.succeed(fresh); });
        EXPECT_EQ(results[0], fresh.access);
        // The refresher is given the refresh token, not the expired access token.
        EXPECT_EQ(refresher.asked, std::vector<std::string>{"R"});
        EXPECT_EQ(persistence->load().result(), fresh);
    }
}

TEST_F(TokenStoreTest, ConcurrentCallersShareOneRefreshAndOneSave) {
    auto store = storeWith(StoredTokens{tokenExpiringAt(kNow), "R"});
    const int savesBefore = persistence->saves();
    const StoredTokens fresh{tokenExpiringAt(kNow + 3600), "R2"};
    const auto results = concurrently(*store, 5, [&] {
        // A failed ASSERT leaves only this lambda. The promise then stays unanswered and
        // concurrently() reports the requests as unfinished after its time limit.
        ASSERT_EQ(refresher.pending.size(), 1u);
        refresher.succeed(fresh);
    });
    for (const auto& result : results) {
        EXPECT_EQ(result, fresh.access);
    }
    EXPECT_EQ(refresher.asked.size(), 1u);
    EXPECT_EQ(persistence->saves(), savesBefore + 1);
    // The new token is good: no further refresh, however often it is asked for.
    EXPECT_EQ(askWithoutRefresh(*store), fresh.access);
    EXPECT_EQ(askWithoutRefresh(*store), fresh.access);
    EXPECT_EQ(refresher.asked.size(), 1u);
}

// Even a 401 does not end the session by itself: the pair stays in the store and in the
// persistence, and a later call may try again.
TEST_F(TokenStoreTest, AFailedRefreshReachesEveryWaiterAndKeepsTheOldPair) {
    const StoredTokens old{tokenExpiringAt(kNow), "R"};
    auto store = storeWith(old);
    std::vector<std::exception_ptr> errors;
    concurrently(
        *store, 3, [&] { refresher.fail(AuthError::server(401)); }, &errors);
    for (const auto& error : errors) {
        // Must come first, as rethrowing a null exception_ptr is undefined.
        ASSERT_TRUE(error);
        EXPECT_THROW(std::rethrow_exception(error), AuthError);
    }
    EXPECT_TRUE(store->hasSession());
    EXPECT_EQ(persistence->load().result(), old);
    // The next call starts a new refresh rather than rejoining the failed one.
    concurrently(*store, 1, [&] { refresher.succeed({tokenExpiringAt(kNow + 999), "R3"}); });
    EXPECT_EQ(refresher.asked.size(), 2u);
}

TEST_F(TokenStoreTest, ASignOutOrSignInDuringARefreshDropsItsResult) {
    const StoredTokens fresh{tokenExpiringAt(kNow + 3600), "R2"};
    {
        auto store = storeWith(StoredTokens{tokenExpiringAt(kNow), "R"});
        const auto results = concurrently(*store, 2, [&] {
            (void)store->clear();
            // The answer arrives after the sign-out. Both requests end with no token, not an
            // error, and the pair is not written back.
            refresher.succeed(fresh);
        });
        EXPECT_EQ(results, (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt}));
        EXPECT_FALSE(store->hasSession());
        EXPECT_EQ(persistence->load().result(), std::nullopt);
    }
    {
        auto store = storeWith(StoredTokens{tokenExpiringAt(kNow), "R"});
        const StoredTokens signedIn{tokenExpiringAt(kNow + 7200), "S"};
        const auto results = concurrently(*store, 1, [&] {
            store->setTokens(signedIn);
            refresher.succeed(fresh);
        });
        // The request began under the old session, so it gets neither the refreshed token nor the
        // new session's. Only a fresh call, as below, returns the latter.
        EXPECT_EQ(results[0], std::nullopt);
        EXPECT_EQ(persistence->load().result(), signedIn);
        EXPECT_EQ(run(store->validAccessToken()), signedIn.access);
    }
}

/** Loads nothing at first, as from a locked keyring, and hands the test the late load. */
class LateLoadingPersistence final : public TokenPersistence {
public:
    // The future is already finished and empty, so to the store this looks like nobody being
    // signed in.
    QFuture<std::optional<StoredTokens>> load() override {
        QPromise<std::optional<StoredTokens>> promise;
        promise.start();
        promise.addResult(std::nullopt);
        promise.finish();
        return promise.future();
    }
    QFuture<void> save(StoredTokens) override { return done(); }
    QFuture<void> clear() override { return done(); }
    void setLateLoad(std::function<void(StoredTokens)> take) override { late = std::move(take); }

    // Empty until the store registers its callback. Calling it then delivers the late pair.
    std::function<void(StoredTokens)> late;

private:
    static QFuture<void> done() {
        QPromise<void> promise;
        promise.start();
        promise.finish();
        return promise.future();
    }
};

// The pair a locked keyring gave up late is the session, unless the person signed in or out
// meanwhile: what they did stands.
TEST_F(TokenStoreTest, ALateLoadIsTakenOnlyWhenNoSignInOrSignOutCameFirst) {
    const StoredTokens held{tokenExpiringAt(kNow + 3600), "held"};
    const StoredTokens signedIn{tokenExpiringAt(kNow + 7200), "signed-in"};
    struct Case {
        const char* name;
        std::function<void(TokenStore&)> meanwhile;
        std::optional<StoredTokens> session;
    } cases[] = {
        {"nothing", [](TokenStore&) {}, held},
        {"a sign-in", [&](TokenStore& store) { store.setTokens(signedIn); }, signedIn},
        {"a sign-out", [](TokenStore& store) { (void)store.clear(); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto owned = std::make_unique<LateLoadingPersistence>();
        // Taken before the move: ownership passes to the store but the object stays where it is,
        // so the reference holds while the store lives.
        LateLoadingPersistence& late = *owned;
        TokenStore store(
            std::move(owned), refresher.refresher(), [this] { return now; }, 60);
        int restored = 0;
        store.setOnLateSession([&restored] { ++restored; });
        // Lets the first, empty load end, so that what follows really comes after it.
        run(store.ready());
        EXPECT_FALSE(store.hasSession());
        c.meanwhile(store);
        ASSERT_TRUE(late.late);
        late.late(held);
        // The callback tells of a restored session only. After a sign-in the expected session
        // differs from `held`, and after a sign-out there is none, so both expect 0.
        EXPECT_EQ(restored, c.session == held ? 1 : 0);
        EXPECT_EQ(run(store.validAccessToken()),
                  c.session ? std::optional(c.session->access) : std::nullopt);
    }
}

TEST_F(TokenStoreTest, ProfileEditorMapsTokenFailures) {
    test::FakeAccountService fake;
    OnlineServices services;
    services.allowLoopbackHttp = true;
    QtHttpTransport transport(services);
    AuthClient client(fake.base(), transport, 1s);
    using K = ProfileUpdateError::Kind;

    auto signedOut = storeWith(std::nullopt);
    ProfileEditor editorOut(client, *signedOut);
    EXPECT_EQ(failure<ProfileUpdateError>(editorOut.update("ann", std::nullopt)),
              ProfileUpdateError(K::SignedOut));
    EXPECT_EQ(failure<ProfileUpdateError>(editorOut.clearAvatar()),
              ProfileUpdateError(K::SignedOut));
    // Without a token the editor gives up before it sends anything to the service.
    EXPECT_TRUE(fake.requests().empty());

    for (const auto& [error, expected] :
         {std::pair{AuthError::server(401), K::SignedOut},
          std::pair{AuthError::server(500), K::Network},
          std::pair{AuthError(AuthError::Kind::Network), K::Network}}) {
        // An unreadable access token forces a refresh, whose failure the test then chooses.
        auto store = storeWith(StoredTokens{"not-a-token", "R"});
        ProfileEditor editor(client, *store);
        std::optional<ProfileUpdateError> got;
        auto task = [](ProfileEditor& editor,
                       std::optional<ProfileUpdateError>& got) -> QCoro::Task<void> {
            try {
                auto updating = editor.update(std::nullopt, "Ann");
                co_await std::move(updating);
            } catch (const ProfileUpdateError& e) {
                got = e;
            }
        }(editor, got);
        QCoreApplication::processEvents();
        ASSERT_EQ(refresher.pending.size(), 1u);
        refresher.fail(error);
        QElapsedTimer waited;
        waited.start();
        while (!got && waited.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        // If the wait ran out, `got` is still empty and equals no error, so the check fails.
        EXPECT_EQ(got, ProfileUpdateError(expected));
    }
    EXPECT_TRUE(fake.requests().empty());
}

} // namespace
} // namespace vorrata
