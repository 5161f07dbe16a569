#pragma once

#include "account/AccountRecords.h"

#include <QFuture>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vorrata {

/** Reads the "exp" claim of a three-part token. Any thread. */
namespace JwtExpiry {

/**
 * The token's "exp" in seconds since 1970 (a fraction dropped), or absent when the token has
 * no three dot-separated pieces, its middle piece is no strict base64url text of a JSON object,
 * or "exp" is missing, not a number or outside 64 bits. Never throws but bad_alloc.
 */
[[nodiscard]] std::optional<int64_t> expiresAtEpochSeconds(std::string_view token);

} // namespace JwtExpiry

/**
 * Where the token store keeps its pair across launches. The store calls it on the main thread;
 * an implementation may do its work elsewhere, but runs save and clear in the order asked and
 * swallows its own failures (a failed load is no tokens).
 */
class TokenPersistence {
public:
    virtual ~TokenPersistence() = default;
    /** The saved pair, or absent when nothing is saved or it cannot be read. */
    virtual QFuture<std::optional<StoredTokens>> load() = 0;
    /** Replaces what is saved; done once written (or refused). */
    virtual QFuture<void> save(StoredTokens tokens) = 0;
    /** Removes what is saved; done once removed (or refused), after every earlier save. */
    virtual QFuture<void> clear() = 0;
    /**
     * Where a pair goes that the first load could not read (the keyring was locked) and a
     * later read found: `take` hears it once, on the store's thread, after that load has
     * ended with nothing. Not every persistence reads again; by default none does.
     */
    virtual void setLateLoad(std::function<void(StoredTokens)> take) { (void)take; }
};

/** Keeps the pair in memory only, for tests and tools. Any thread. */
class InMemoryTokenPersistence final : public TokenPersistence {
public:
    QFuture<std::optional<StoredTokens>> load() override;
    QFuture<void> save(StoredTokens tokens) override;
    QFuture<void> clear() override;

    /** How many saves ran. */
    [[nodiscard]] int saves() const;

private:
    mutable std::mutex mLock;
    std::optional<StoredTokens> mStored;
    int mSaves = 0;
};

/**
 * The one holder of the signed-in pair, handing out an access token that is still good and
 * sharing one refresh among every caller that finds it expiring. A generation, moved by every
 * sign-in, sign-out and newly started refresh, drops a refresh result that was overtaken. The
 * store never signs out on its own. Main thread only; it must outlive the calls made on it.
 */
class TokenStore {
public:
    using Refresher = std::function<QCoro::Task<StoredTokens>(std::string refreshToken)>;
    using Clock = std::function<int64_t()>;

    /** Starts loading the saved pair at once; `ready` waits for it. */
    TokenStore(std::unique_ptr<TokenPersistence> persistence, Refresher refresher, Clock now,
               int64_t skewSeconds);
    ~TokenStore();
    TokenStore(const TokenStore&) = delete;
    TokenStore& operator=(const TokenStore&) = delete;

    /**
     * Waits for the first load; a setTokens or clear that came before it ends wins over what
     * it found.
     */
    QCoro::Task<void> ready();
    /** Installs a new pair and saves it; a running refresh is let go. */
    void setTokens(StoredTokens tokens);
    /**
     * Forgets the pair at once and removes the saved one; the future is done when the removal
     * (after every earlier save) is.
     */
    QFuture<void> clear();
    /** Whether a pair is held; no expiry check, no I/O. */
    [[nodiscard]] bool hasSession() const noexcept { return mCurrent.has_value(); }
    /**
     * Called when the persistence read a saved pair after its first load found the keyring
     * closed, and the store took it (no sign-in or sign-out came first): the session may be
     * restored now.
     */
    void setOnLateSession(std::function<void()> onLateSession) {
        mOnLateSession = std::move(onLateSession);
    }
    /**
     * An access token more than the skew from its expiry, refreshing first when needed;
     * absent when signed out or when a sign-in or sign-out overtook the refresh waited for.
     * Throws the refresher's error.
     */
    QCoro::Task<std::optional<std::string>> validAccessToken();

private:
    struct Join {
        QFuture<StoredTokens> task;
        int64_t generation = 0;
        bool owner = false;
    };
    Join joinOrStartRefresh(const std::string& refreshToken);
    void takeLoad();
    void takeLateLoad(StoredTokens tokens);

    std::unique_ptr<TokenPersistence> mPersistence;
    Refresher mRefresher;
    Clock mNow;
    int64_t mSkew;
    std::optional<StoredTokens> mCurrent;
    std::optional<QFuture<StoredTokens>> mInFlight;
    int64_t mGeneration = 0;
    QFuture<std::optional<StoredTokens>> mLoad;
    bool mLoaded = false;
    std::function<void()> mOnLateSession;
};

} // namespace vorrata
