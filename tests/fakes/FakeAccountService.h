#pragma once

#include "fakes/FakeHttpServer.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vorrata::test {

/**
 * The account service on a FakeHttpServer (plain http on 127.0.0.1). It keeps accounts, mints
 * three-part tokens ("exp" = now + the set lifetime), and answers the thirteen routes from its
 * state; a reply scripted for a route is used once before the state answers again. Accounts
 * whose e-mail starts with "slow" answer sign-in after 2 s, "broken" ones fail sign-in with
 * 500, "noprofile" ones fail "/api/me" with 500. It records every request. Any thread.
 */
class FakeAccountService {
public:
    struct Account {
        std::string email;
        std::string password;
        std::string displayName;
        bool emailVerified = true;
        std::optional<std::string> handle;
        /** The picture served at the account's avatar address; none when empty. */
        QByteArray avatar;
    };

    FakeAccountService();

    /** The service's base: "http://127.0.0.1:<port>". */
    [[nodiscard]] QUrl base() const;
    [[nodiscard]] FakeHttpServer& server() { return mServer; }

    void addAccount(Account account);
    /** Handles that checks and edits treat as taken or reserved. */
    void takeHandle(const std::string& handle);
    void reserveHandle(const std::string& handle);
    /** The lifetime of the access tokens minted from now on; may be negative. */
    void setTokenLifetime(std::chrono::seconds lifetime);
    /**
     * The next answer to `route` (e.g. "POST /api/auth/refresh"; the handle check is
     * "GET /api/handles/{h}/available").
     * Several queue up in order.
     */
    void script(const std::string& route, FakeReply reply);

    /** A fresh pair for the account, as a sign-in would give it. */
    [[nodiscard]] std::pair<std::string, std::string> mintTokens(const std::string& email);
    /** The requests that reached `route`, in arrival order (all of them without a route). */
    [[nodiscard]] std::vector<FakeRequest> requests(const std::string& route = {}) const;
    /** The route a request matches, or "" for none. */
    [[nodiscard]] static std::string routeOf(const FakeRequest& request);
    /** The account's state as "/api/me" gives it. */
    [[nodiscard]] nlohmann::json profileOf(const std::string& email) const;

    /** Accounts from `fixtures`/accounts.json (an array of {email, password, displayName,
     * emailVerified, handle, avatarFile}) and the share routes' `fixtures`/share.json;
     * throws on a bad file. */
    void loadFixtures(const std::filesystem::path& fixtures);
    /** What the share routes answer (see ShareFake); the defaults until set. */
    void setShareFixtures(nlohmann::json fixtures);

private:
    FakeReply answer(const FakeRequest& request);
    std::string accessOwner(const FakeRequest& request) const; // caller holds mMutex
    std::string mintAccess(const std::string& email);          // caller holds mMutex
    nlohmann::json profileLocked(const std::string& email) const;

    mutable std::mutex mMutex;
    FakeHttpServer::Handler mShare; // guarded by mMutex
    std::map<std::string, Account> mAccounts;
    std::map<std::string, std::string> mAccessOwners;
    std::map<std::string, std::string> mRefreshOwners;
    std::map<std::string, std::string> mPairingCodes;
    std::set<std::string> mTaken;
    std::set<std::string> mReserved;
    std::map<std::string, std::vector<FakeReply>> mScripts;
    std::chrono::seconds mLifetime{3600};
    int mMinted = 0;
    FakeHttpServer mServer;
};

} // namespace vorrata::test
