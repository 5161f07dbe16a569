/*
 * Answers account requests from maps held in memory, so sign-in, token refresh, pairing and
 * profile edits affect later replies. Each request is named by routeOf; answer then locks mMutex
 * and tries a scripted reply, the routes open without sign-in, the share handler and lastly the
 * routes that need a known access token. Tokens and pairing codes are map keys leading to an
 * e-mail, which in turn is the key of the account. The mutex is not recursive, so code running
 * inside answer must use mintAccess and profileLocked, not the public methods that lock.
 */
#include "fakes/FakeAccountService.h"

#include "fakes/ShareFake.h"

#include <QFile>
#include <QUrlQuery>

#include <fstream>

namespace vorrata::test {
namespace {

// The URL-safe alphabet without padding lets the result stand in a token part or a path segment:
// "ab" becomes "YWI", not "YWI=".
std::string base64Url(const std::string& bytes) {
    return QByteArray::fromStdString(bytes)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

FakeReply status(int code) {
    FakeReply reply;
    reply.status = code;
    return reply;
}

// The code is pasted into the JSON unescaped, so it must hold no quotes or backslashes.
FakeReply error(int code, const char* errorCode) {
    return FakeReply::json(QByteArray("{\"error\":\"") + errorCode + "\"}", code);
}

FakeReply json(const nlohmann::json& value, int code = 200) {
    return FakeReply::json(QByteArray::fromStdString(value.dump()), code);
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

QByteArray pathOf(const QByteArray& target) {
    const qsizetype query = target.indexOf('?');
    return query < 0 ? target : target.left(query);
}

// Percent escapes are decoded in the value, but a "+" stays a plus. A missing query and a missing
// key both give an empty string.
std::string queryValue(const QByteArray& target, const QString& key) {
    const qsizetype query = target.indexOf('?');
    if (query < 0) {
        return {};
    }
    const QUrlQuery pairs(QString::fromLatin1(target.mid(query + 1)));
    return pairs.queryItemValue(key, QUrl::FullyDecoded).toStdString();
}

} // namespace

FakeAccountService::FakeAccountService() : mShare(shareHandler(defaultShareFixtures())) {
    mServer.setHandler([this](const FakeRequest& request) { return answer(request); });
}

// Replaces the whole share handler, under the same lock that answer holds while calling it.
void FakeAccountService::setShareFixtures(nlohmann::json fixtures) {
    std::lock_guard lock(mMutex);
    mShare = shareHandler(std::move(fixtures));
}

QUrl FakeAccountService::base() const {
    return mServer.url();
}

void FakeAccountService::addAccount(Account account) {
    std::lock_guard lock(mMutex);
    if (account.handle) {
        mTaken.insert(*account.handle);
    }
    // An account with the same e-mail is replaced. The key is still intact here because std::move
    // only casts; the contents move when the assignment runs, after the lookup.
    mAccounts[account.email] = std::move(account);
}

void FakeAccountService::takeHandle(const std::string& handle) {
    std::lock_guard lock(mMutex);
    mTaken.insert(handle);
}

void FakeAccountService::reserveHandle(const std::string& handle) {
    std::lock_guard lock(mMutex);
    mReserved.insert(handle);
}

void FakeAccountService::setTokenLifetime(std::chrono::seconds lifetime) {
    std::lock_guard lock(mMutex);
    mLifetime = lifetime;
}

void FakeAccountService::script(const std::string& route, FakeReply reply) {
    std::lock_guard lock(mMutex);
    mScripts[route].push_back(std::move(reply));
}

// Both halves draw from mMinted, so on a fresh service the access token carries n = 1 and the
// refresh token starts with "refresh-2-". The e-mail is not checked against the accounts.
std::pair<std::string, std::string> FakeAccountService::mintTokens(const std::string& email) {
    std::lock_guard lock(mMutex);
    std::string access = mintAccess(email);
    std::string refresh = "refresh-" + std::to_string(++mMinted) + "-" + base64Url(email);
    mRefreshOwners[refresh] = email;
    return {access, refresh};
}

std::string FakeAccountService::mintAccess(const std::string& email) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // The running number makes two tokens for one account differ even when minted within the same
    // second. A negative lifetime puts "exp" in the past.
    const nlohmann::json claims = {
        {"sub", email}, {"exp", now + mLifetime.count()}, {"n", ++mMinted}};
    std::string access = base64Url(R"({"alg":"HS256","typ":"JWT"})") + "." +
                         base64Url(claims.dump()) + "." +
                         base64Url("sig" + std::to_string(mMinted));
    mAccessOwners[access] = email;
    return access;
}

// Filters the server's own log by routeOf, so requests answered by a script count too. The log
// arrives as a copy, which is why entries can be moved out of it.
std::vector<FakeRequest> FakeAccountService::requests(const std::string& route) const {
    std::vector<FakeRequest> all = mServer.requests();
    if (route.empty()) {
        return all;
    }
    std::vector<FakeRequest> matching;
    for (auto& request : all) {
        if (routeOf(request) == route) {
            matching.push_back(std::move(request));
        }
    }
    return matching;
}

// The returned text is also the key for script and for the comparisons in answer, so a new route
// must be spelled alike in all of them. Share requests give an empty string, as unknown ones do.
std::string FakeAccountService::routeOf(const FakeRequest& request) {
    const std::string path = pathOf(request.target).toStdString();
    const std::string method = request.method.toStdString();
    static const char* const kFixed[] = {
        "POST /api/auth/login",
        "POST /api/auth/refresh",
        "POST /api/auth/register",
        "GET /api/me",
        "POST /api/pairing/start",
        "POST /api/pairing/redeem",
        "GET /api/signup/handle-suggestion",
        "GET /api/signup/handle-available",
        "POST /api/me/delete",
        "PUT /api/me/profile",
        "PUT /api/me/avatar",
        "DELETE /api/me/avatar",
    };
    const std::string key = method + " " + path;
    for (const char* route : kFixed) {
        if (key == route) {
            return route;
        }
    }
    // The prefix has 13 characters and the suffix 10, so a length above 23 leaves at least one for
    // the handle: "/api/handles/ann/available" has 26. The check also keeps the two from
    // overlapping.
    if (method == "GET" && startsWith(path, "/api/handles/") && path.size() > 23 &&
        path.compare(path.size() - 10, 10, "/available") == 0) {
        return "GET /api/handles/{h}/available";
    }
    if (method == "GET" && startsWith(path, "/avatars/")) {
        return "GET /avatars/{file}";
    }
    return {};
}

// The token is looked up whole and never decoded, so its claims play no part here. An empty result
// means no Bearer header or an unknown token.
std::string FakeAccountService::accessOwner(const FakeRequest& request) const {
    const QByteArray value = request.header("Authorization");
    if (!value.startsWith("Bearer ")) {
        return {};
    }
    auto found = mAccessOwners.find(value.mid(7).toStdString());
    return found == mAccessOwners.end() ? std::string() : found->second;
}

nlohmann::json FakeAccountService::profileOf(const std::string& email) const {
    std::lock_guard lock(mMutex);
    return profileLocked(email);
}

// The caller must hold mMutex. An unknown e-mail makes at() throw std::out_of_range.
nlohmann::json FakeAccountService::profileLocked(const std::string& email) const {
    const Account& account = mAccounts.at(email);
    // The ordinal is the account's place in the map, which is sorted by e-mail: with "a@x" and
    // "b@x", the second gets 2. Adding or deleting an account that sorts earlier shifts it.
    nlohmann::json me = {
        {"email", account.email},
        {"displayName", account.displayName},
        {"emailVerified", account.emailVerified},
        {"signupOrdinal", 1 + std::distance(mAccounts.begin(), mAccounts.find(email))},
        {"betaTester", true},
        {"handle", account.handle ? nlohmann::json(*account.handle) : nullptr}};
    if (!account.avatar.isEmpty()) {
        me["avatarUrl"] =
            mServer.url("/avatars/" + QByteArray::fromStdString(base64Url(email)) + ".jpg")
                .toString()
                .toStdString();
    }
    return me;
}

FakeReply FakeAccountService::answer(const FakeRequest& request) {
    const std::string route = routeOf(request);
    std::lock_guard lock(mMutex);
    // Scripts come before every other check, so a scripted reply needs no valid token or body and
    // leaves the state untouched. Each is removed as it is used; an emptied queue lets the normal
    // answer through again.
    if (auto scripted = mScripts.find(route);
        scripted != mScripts.end() && !scripted->second.empty()) {
        FakeReply reply = std::move(scripted->second.front());
        scripted->second.erase(scripted->second.begin());
        return reply;
    }
    // With exceptions turned off, a body that is not JSON, such as an uploaded picture, gives a
    // discarded value. The member helper then yields an empty string, as it does for a missing or
    // non-string field.
    const nlohmann::json body = nlohmann::json::parse(request.body.toStdString(), nullptr, false);
    auto member = [&body](const char* key) {
        return body.is_object() && body.contains(key) && body[key].is_string()
                   ? body[key].get<std::string>()
                   : std::string();
    };
    const std::string owner = accessOwner(request);
    // Repeats the work of mintTokens without its lock, which this thread already holds.
    auto tokens = [this](const std::string& email) {
        std::string access = mintAccess(email);
        std::string refresh = "refresh-" + std::to_string(++mMinted) + "-" + base64Url(email);
        mRefreshOwners[refresh] = email;
        return nlohmann::json{{"accessToken", access}, {"refreshToken", refresh}};
    };

    if (route == "POST /api/auth/login") {
        const std::string email = member("email");
        auto account = mAccounts.find(email);
        if (account == mAccounts.end() || account->second.password != member("password")) {
            return status(401);
        }
        // Reached only with the right password; a wrong one has already given 401, even for these
        // accounts.
        if (startsWith(email, "broken")) {
            return status(500);
        }
        FakeReply reply = json(tokens(email));
        if (startsWith(email, "slow")) {
            reply.delay = std::chrono::seconds(2);
        }
        return reply;
    }
    if (route == "POST /api/auth/refresh") {
        auto found = mRefreshOwners.find(member("refreshToken"));
        if (found == mRefreshOwners.end()) {
            return status(401);
        }
        // Copied before the erase, which would leave a reference into the map dangling. Erasing
        // makes a refresh token good for one use: presenting it again gives 401.
        const std::string email = found->second;
        mRefreshOwners.erase(found);
        return json(tokens(email));
    }
    if (route == "POST /api/auth/register") {
        return status(201);
    }
    if (route == "POST /api/pairing/redeem") {
        auto found = mPairingCodes.find(member("code"));
        if (found == mPairingCodes.end()) {
            return status(410);
        }
        const std::string email = found->second;
        mPairingCodes.erase(found);
        nlohmann::json reply = tokens(email);
        reply["me"] = profileLocked(email);
        return json(reply);
    }
    if (route == "GET /api/signup/handle-suggestion") {
        // Keeps ASCII letters and digits and lowers the case, so "Ann B. 7" becomes "annb7". A
        // name with none of them gives an empty handle.
        std::string handle;
        for (const char c : queryValue(request.target, QStringLiteral("name"))) {
            if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
                handle += c;
            } else if (c >= 'A' && c <= 'Z') {
                handle += static_cast<char>(c - 'A' + 'a');
            }
        }
        return json({{"handle", handle}});
    }
    if (route == "GET /api/signup/handle-available") {
        const std::string handle = queryValue(request.target, QStringLiteral("handle"));
        return json({{"available", mTaken.count(handle) == 0 && mReserved.count(handle) == 0}});
    }
    if (route == "GET /avatars/{file}") {
        // The file name is the encoded e-mail, as profileLocked builds it, so each account's name
        // is rebuilt and compared. Both places must change together.
        for (const auto& [email, account] : mAccounts) {
            if (pathOf(request.target) ==
                "/avatars/" + QByteArray::fromStdString(base64Url(email)) + ".jpg") {
                FakeReply reply;
                reply.headers = {{"Content-Type", "image/jpeg"}};
                reply.body = account.avatar;
                return reply;
            }
        }
        return status(404);
    }
    if (route.empty()) {
        // The share routes answer anyone: each carries its own rule about a token.
        return isShareTarget(request.target) ? mShare(request) : status(404);
    }
    // Every other route needs a signed-in caller.
    if (owner.empty() || mAccounts.count(owner) == 0) {
        // The account is looked up as well as the token, because a deleted account's tokens stay
        // in mAccessOwners.
        return status(401);
    }
    Account& account = mAccounts[owner];
    if (route == "GET /api/me") {
        if (startsWith(owner, "noprofile")) {
            return status(500);
        }
        return json(profileLocked(owner));
    }
    if (route == "POST /api/pairing/start") {
        const std::string code = "PAIR-" + std::to_string(++mMinted);
        mPairingCodes[code] = owner;
        return json({{"code", code}, {"expiresInSeconds", 300}});
    }
    if (route == "POST /api/me/delete") {
        if (member("password") != account.password) {
            return status(403);
        }
        // This ends the life of the account reference above, so nothing may use it afterwards.
        mAccounts.erase(owner);
        return status(204);
    }
    if (route == "GET /api/handles/{h}/available") {
        const QByteArray path = pathOf(request.target);
        // Cuts off the 13-character prefix and 10-character suffix: a 26-character path leaves 3
        // for the handle. Escapes are decoded after the cut.
        const std::string handle =
            QByteArray::fromPercentEncoding(path.mid(13, path.size() - 13 - 10)).toStdString();
        if (mReserved.count(handle) != 0) {
            return json({{"available", false}, {"reason", "reserved"}});
        }
        // The caller's own handle counts as available; with no handle set, the comparison is
        // always unequal.
        if (mTaken.count(handle) != 0 && account.handle != handle) {
            return json({{"available", false}, {"reason", "taken"}});
        }
        return json({{"available", true}});
    }
    if (route == "PUT /api/me/profile") {
        if (!body.is_object()) {
            return status(400);
        }
        if (body.contains("handle")) {
            const std::string handle = member("handle");
            if (mReserved.count(handle) != 0) {
                return error(400, "reserved");
            }
            if (mTaken.count(handle) != 0 && account.handle != handle) {
                return status(409);
            }
            // The old handle is released before the new one is inserted. In the reverse order,
            // saving an unchanged handle would remove it from mTaken.
            if (account.handle) {
                mTaken.erase(*account.handle);
            }
            account.handle = handle;
            mTaken.insert(handle);
        }
        if (body.contains("displayName")) {
            const std::string name = member("displayName");
            // The size counts UTF-8 bytes, not characters, so an accented letter can use two of
            // the 60.
            if (name.empty() || name.size() > 60) {
                return error(400, "invalid_display_name");
            }
            account.displayName = name;
        }
        return json(profileLocked(owner));
    }
    if (route == "PUT /api/me/avatar") {
        // FF D8 is how a JPEG begins; the rest of the picture is not decoded.
        if (request.body.size() < 4 || !request.body.startsWith("\xFF\xD8")) {
            return error(400, "unreadable");
        }
        account.avatar = request.body;
        return json(profileLocked(owner));
    }
    if (route == "DELETE /api/me/avatar") {
        account.avatar.clear();
        return json(profileLocked(owner));
    }
    return status(404);
}

// Share fixtures are required to load first, while a missing accounts.json just adds no accounts.
// Malformed JSON or an entry without email or password throws, keeping the accounts added before
// it. The lock is taken inside the setters, so it must not be held here.
void FakeAccountService::loadFixtures(const std::filesystem::path& fixtures) {
    setShareFixtures(loadShareFixtures(fixtures));
    std::ifstream in(fixtures / "accounts.json");
    if (!in) {
        return;
    }
    const nlohmann::json accounts = nlohmann::json::parse(in);
    for (const auto& entry : accounts) {
        Account account;
        account.email = entry.at("email").get<std::string>();
        account.password = entry.at("password").get<std::string>();
        account.displayName = entry.value("displayName", std::string());
        account.emailVerified = entry.value("emailVerified", true);
        if (entry.contains("handle") && entry["handle"].is_string()) {
            account.handle = entry["handle"].get<std::string>();
        }
        if (entry.contains("avatarFile") && entry["avatarFile"].is_string()) {
            QFile file(QString::fromStdString(
                (fixtures / entry["avatarFile"].get<std::string>()).string()));
            if (file.open(QIODevice::ReadOnly)) {
                account.avatar = file.readAll();
            }
        }
        addAccount(std::move(account));
    }
}

} // namespace vorrata::test
