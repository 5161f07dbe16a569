/*
 * Holds the current token pair and decides when its access token must be refreshed. A call waits
 * for the first load, reads the expiry from the token itself, and either returns the token or
 * joins the one running refresh. mGeneration ties the steps together: a caller notes it before
 * waiting and compares it afterwards, so a result from before a sign-in or sign-out is dropped.
 * Persistence is written on a sign-in, a sign-out and a successful refresh.
 */
#include "account/TokenStore.h"

#include "base/BoundedJson.h"
#include "base/Base64.h"

#include <QPromise>
#include <nlohmann/json.hpp>
#include <qcoro/qcorofuture.h>

#include <cmath>
#include <limits>

namespace vorrata {

namespace JwtExpiry {

std::optional<int64_t> expiresAtEpochSeconds(std::string_view token) {
    const size_t first = token.find('.');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    const size_t second = token.find('.', first + 1);
    // Exactly two dots are accepted: "a.b" and "a.b.c.d" are both absent. For "a.b.c" the dots are
    // at 1 and 3, and the piece taken is "b".
    if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    std::string payload(token.substr(first + 1, second - first - 1));
    for (char& c : payload) {
        if (c == '-') {
            c = '+';
        } else if (c == '_') {
            c = '/';
        }
    }
    // The URL form leaves out the padding, so it is put back up to a multiple of four: 6
    // characters get two "=".
    while (payload.size() % 4 != 0) {
        payload += '=';
    }
    const auto bytes = base64Decode(payload);
    if (!bytes) {
        return std::nullopt;
    }
    const auto claims = parseJsonBounded(*bytes);
    if (!claims.is_object()) {
        return std::nullopt;
    }
    const auto exp = claims.find("exp");
    if (exp == claims.end()) {
        return std::nullopt;
    }
    if (exp->is_number_integer()) {
        // is_number_integer holds for unsigned values too. One above the signed maximum would turn
        // negative in the conversion and look long expired.
        if (exp->is_number_unsigned() &&
            exp->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            return std::nullopt;
        }
        return exp->get<int64_t>();
    }
    if (exp->is_number_float()) {
        // Rounds toward zero, so 1000.9 gives 1000. The range test comes before the cast, which is
        // undefined for a value that does not fit.
        const double value = std::trunc(exp->get<double>());
        // 2^63 itself does not fit; every double below it that passes does.
        if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) {
            return std::nullopt;
        }
        return static_cast<int64_t>(value);
    }
    return std::nullopt;
}

} // namespace JwtExpiry

namespace {

int64_t saturatingSub(int64_t a, int64_t b) noexcept {
    int64_t out = 0;
    if (__builtin_sub_overflow(a, b, &out)) {
        // Overflow with a positive b can only run below the minimum, and with a negative b only
        // above the maximum. An expiry near the minimum thus stays in the past instead of wrapping
        // into the future.
        return b > 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    }
    return out;
}

template <class T> QFuture<T> readyFuture(T value) {
    QPromise<T> promise;
    promise.start();
    promise.addResult(std::move(value));
    // Must come before the promise is destroyed, as an unfinished QPromise cancels its future.
    promise.finish();
    return promise.future();
}

QFuture<void> readyFuture() {
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

// The shared refresh runs as a task of its own, bound to nothing, so a caller that stops
// waiting never stops it; its outcome lands in the promise every waiter holds.
QCoro::Task<void> runRefresh(TokenStore::Refresher refresher, std::string refreshToken,
                             std::shared_ptr<QPromise<StoredTokens>> promise) {
    try {
        auto refreshing = refresher(std::move(refreshToken));
        StoredTokens fresh = co_await std::move(refreshing);
        promise->addResult(std::move(fresh));
    } catch (...) {
        // The error is stored for the waiters; nothing awaits this task, so an exception leaving
        // it would reach no one.
        promise->setException(std::current_exception());
    }
    promise->finish();
}

} // namespace

QFuture<std::optional<StoredTokens>> InMemoryTokenPersistence::load() {
    std::lock_guard lock(mLock);
    return readyFuture(mStored);
}

QFuture<void> InMemoryTokenPersistence::save(StoredTokens tokens) {
    std::lock_guard lock(mLock);
    mStored = std::move(tokens);
    ++mSaves;
    return readyFuture();
}

QFuture<void> InMemoryTokenPersistence::clear() {
    std::lock_guard lock(mLock);
    mStored.reset();
    return readyFuture();
}

int InMemoryTokenPersistence::saves() const {
    std::lock_guard lock(mLock);
    return mSaves;
}

TokenStore::TokenStore(std::unique_ptr<TokenPersistence> persistence, Refresher refresher,
                       Clock now, int64_t skewSeconds)
    : mPersistence(std::move(persistence)), mRefresher(std::move(refresher)), mNow(std::move(now)),
      mSkew(skewSeconds), mLoad(mPersistence->load()) {
    mPersistence->setLateLoad([this](StoredTokens tokens) { takeLateLoad(std::move(tokens)); });
    // A load that is done already is taken at once, so hasSession is right as soon as the store is
    // built.
    if (mLoad.isFinished()) {
        takeLoad();
    }
}

TokenStore::~TokenStore() = default;

void TokenStore::takeLoad() {
    // Several callers may wait for the same load, and setTokens or clear may have set the flag
    // meanwhile; their choice is then kept.
    if (mLoaded) {
        return;
    }
    mLoaded = true;
    if (mLoad.isValid() && mLoad.resultCount() > 0) {
        mCurrent = mLoad.result();
    }
}

// Checking mCurrent as well covers a pair the first load found, which leaves the generation at 0.
void TokenStore::takeLateLoad(StoredTokens tokens) {
    // A sign-in or sign-out since (each moves the generation) is what the person wants now.
    if (mGeneration != 0 || mCurrent) {
        return;
    }
    mLoaded = true;
    mCurrent = std::move(tokens);
    if (mOnLateSession) {
        mOnLateSession();
    }
}

QCoro::Task<void> TokenStore::ready() {
    if (!mLoaded) {
        QFuture<void> load(mLoad);
        co_await load;
        takeLoad();
    }
}

void TokenStore::setTokens(StoredTokens tokens) {
    mLoaded = true;
    mCurrent = tokens;
    // Lets later callers start a refresh with the new pair's token, while those waiting on the old
    // one see the moved generation and get nothing.
    mInFlight.reset();
    ++mGeneration;
    mPersistence->save(std::move(tokens));
}

QFuture<void> TokenStore::clear() {
    mLoaded = true;
    mCurrent.reset();
    mInFlight.reset();
    ++mGeneration;
    return mPersistence->clear();
}

TokenStore::Join TokenStore::joinOrStartRefresh(const std::string& refreshToken) {
    if (mInFlight) {
        return Join{*mInFlight, mGeneration, false};
    }
    // From generation 0 the first caller starts a refresh at 1 and owns it; a second joins with 1
    // and does not. If setTokens then moves it to 2, both get no token.
    ++mGeneration;
    auto promise = std::make_shared<QPromise<StoredTokens>>();
    promise->start();
    QFuture<StoredTokens> future = promise->future();
    // Set before the refresh starts, since the task runs at once up to its first suspension and a
    // caller arriving then must find it.
    mInFlight = future;
    runRefresh(mRefresher, refreshToken, std::move(promise));
    return Join{std::move(future), mGeneration, true};
}

QCoro::Task<std::optional<std::string>> TokenStore::validAccessToken() {
    auto loading = ready();
    co_await std::move(loading);
    if (!mCurrent) {
        co_return std::nullopt;
    }
    const auto expiry = JwtExpiry::expiresAtEpochSeconds(mCurrent->access);
    // With an expiry of 1000 and a skew of 60 the token is good up to 939 and refreshed from 940
    // on. A token without a readable expiry is refreshed on every call.
    if (expiry && mNow() < saturatingSub(*expiry, mSkew)) {
        // A copy: co_return of an lvalue moves from it, and the pair stays for the next caller.
        co_return std::string(mCurrent->access);
    }
    const Join join = joinOrStartRefresh(mCurrent->refresh);
    StoredTokens fresh;
    try {
        QFuture<StoredTokens> task = join.task;
        fresh = co_await std::move(task);
    } catch (...) {
        // The generation check keeps a late failure from removing a newer refresh. The pair itself
        // stays, so the next call can try again.
        if (join.owner && mGeneration == join.generation) {
            mInFlight.reset();
        }
        throw;
    }
    if (mGeneration != join.generation) {
        co_return std::nullopt;
    }
    // One caller stores the result, so a refresh shared by many is saved once. The others return
    // their own copy of it and need not wait for the store.
    if (join.owner) {
        mCurrent = fresh;
        mPersistence->save(fresh);
        mInFlight.reset();
    }
    co_return fresh.access;
}

} // namespace vorrata
