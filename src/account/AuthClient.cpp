/*
 * Speaks HTTP to the account service: each call builds a request, sends it through the transport
 * and decodes the answer with AccountJson. There are two error families. Calls that go through
 * send get the status back, judge it themselves and throw AuthError; the handle check and profile
 * edits go through sendProfile, which judges the status for them and throws ProfileUpdateError. A
 * successful answer that cannot be decoded throws the decoder's own error in both families. The
 * client keeps no session, so callers pass the token with each call that needs one.
 */
#include "account/AuthClient.h"

#include "net/OnlineServices.h"
#include "net/QueryString.h"

namespace vorrata {
namespace {

using Kind = AuthError::Kind;

QByteArray bearer(const std::string& accessToken) {
    return QByteArrayLiteral("Bearer ") + QByteArray::fromStdString(accessToken);
}

const QPair<QByteArray, QByteArray> kJson{"Content-Type", "application/json"};

} // namespace

// Keeps a pointer to the transport, so copies of the client share it and it must outlive them all.
AuthClient::AuthClient(QUrl baseURL, HttpTransport& transport, std::chrono::milliseconds timeout)
    : mBase(std::move(baseURL)), mTransport(&transport), mTimeout(timeout) {}

// Makes a handle fit one path segment: ASCII letters, digits, _ and . stay, and every other byte
// becomes % and two hex digits. "a/b" turns into "a%2Fb", so the slash does not split the path,
// and "é", which is two bytes in UTF-8, turns into "%C3%A9".
std::string AuthClient::encodeHandleSegment(std::string_view handle) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(handle.size());
    for (const char c : handle) {
        // char may be signed; without the cast a byte such as 0xC3 would be negative and index
        // outside kHex.
        const auto byte = static_cast<unsigned char>(c);
        const bool keep = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                          (byte >= '0' && byte <= '9') || byte == '_' || byte == '.';
        if (keep) {
            out += c;
        } else {
            out += '%';
            // The high four bits come first: for 0x2F the shift gives 2 and the mask gives 15,
            // written as "2F".
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

QUrl AuthClient::pathUrl(const std::string& path) const {
    return serviceUrl(mBase, path, {});
}

// Joins the base and a path that begins with a slash. Slashes at the end of the base are cut so
// that exactly one stands between the two.
std::optional<QUrl> AuthClient::profileUrl(const std::string& path) const {
    QByteArray text = mBase.toEncoded();
    while (text.startsWith('/')) {
        text.remove(0, 1);
    }
    while (text.endsWith('/')) {
        text.chop(1);
    }
    // Parsed as already encoded text, so the "%2F" made by encodeHandleSegment is not escaped a
    // second time. Strict mode rejects a malformed address instead of repairing it.
    QUrl url = QUrl::fromEncoded(text + QByteArray::fromStdString(path), QUrl::StrictMode);
    // An address without a scheme counts as relative. An empty base ends here, since it leaves
    // just the path.
    if (!url.isValid() || url.isRelative()) {
        return std::nullopt;
    }
    return url;
}

// Gives each request the same timeout and the same limit on the answer's size; headers and body
// are left to the caller.
HttpRequest AuthClient::request(QUrl url, QByteArray method) const {
    HttpRequest request;
    request.url = std::move(url);
    request.method = std::move(method);
    request.timeout = mTimeout;
    request.maxBodyBytes = kMaxAnswerBytes;
    return request;
}

// Throws when no HTTP response came at all. Any status is handed back unjudged, because 401, 403,
// 409 and 410 mean different things to different calls.
QCoro::Task<AuthClient::Answer> AuthClient::send(HttpRequest request, std::stop_token stop) {
    auto sending = mTransport->send(std::move(request), std::move(stop));
    HttpResult result = co_await std::move(sending);
    // Points into the local result, which lets the body be moved out instead of copied.
    auto* response = std::get_if<HttpResponse>(&result);
    if (response == nullptr) {
        throw AuthError(Kind::Network);
    }
    co_return Answer{response->status, std::move(response->body)};
}

// Returns the body of a 2xx answer. For any other status the body goes along to
// ProfileUpdateError::from, which needs its error code to tell, say, a reserved handle from an
// invalid one.
QCoro::Task<QByteArray> AuthClient::sendProfile(HttpRequest request, std::stop_token stop) {
    auto sending = mTransport->send(std::move(request), std::move(stop));
    HttpResult result = co_await std::move(sending);
    auto* response = std::get_if<HttpResponse>(&result);
    if (response == nullptr) {
        throw ProfileUpdateError(ProfileUpdateError::Kind::Network);
    }
    if (!isSuccessStatus(response->status)) {
        throw ProfileUpdateError::from(response->status, response->body);
    }
    co_return std::move(response->body);
}

QCoro::Task<StoredTokens> AuthClient::login(std::string email, std::string password) {
    HttpRequest wire = request(pathUrl("/api/auth/login"), "POST");
    wire.headers.append(kJson);
    wire.body = AccountJson::loginBody(email, password);
    auto sending = send(std::move(wire));
    const Answer answer = co_await std::move(sending);
    // Tested before the general check, which would otherwise report wrong credentials as Server
    // with status 401.
    if (answer.status == 401) {
        throw AuthError(Kind::BadCredentials);
    }
    if (!isSuccessStatus(answer.status)) {
        throw AuthError::server(answer.status);
    }
    co_return AccountJson::tokenResponse(answer.body);
}

// A refused refresh token has no kind of its own: it arrives as Server with the status, so a
// caller that must tell a 401 from a 500 has to look at status().
QCoro::Task<StoredTokens> AuthClient::refresh(std::string refreshToken) {
    HttpRequest wire = request(pathUrl("/api/auth/refresh"), "POST");
    wire.headers.append(kJson);
    wire.body = AccountJson::refreshBody(refreshToken);
    auto sending = send(std::move(wire));
    const Answer answer = co_await std::move(sending);
    if (!isSuccessStatus(answer.status)) {
        throw AuthError::server(answer.status);
    }
    co_return AccountJson::tokenResponse(answer.body);
}

QCoro::Task<MeProfile> AuthClient::me(std::string accessToken) {
    HttpRequest wire = request(pathUrl("/api/me"), "GET");
    wire.headers.append({"Authorization", bearer(accessToken)});
    auto sending = send(std::move(wire));
    const Answer answer = co_await std::move(sending);
    if (!isSuccessStatus(answer.status)) {
        throw AuthError::server(answer.status);
    }
    co_return AccountJson::meResponse(answer.body);
}

// The POST has no body; the bearer token alone says whose phone is to be paired.
QCoro::Task<PairingChallenge> AuthClient::startPairing(std::string accessToken) {
    HttpRequest wire = request(pathUrl("/api/pairing/start"), "POST");
    wire.headers.append({"Authorization", bearer(accessToken)});
    auto sending = send(std::move(wire));
    const Answer answer = co_await std::move(sending);
    if (!isSuccessStatus(answer.status)) {
        throw AuthError::server(answer.status);
    }
    co_return AccountJson::pairStartResponse(answer.body);
}

// Goes without an access token, since the code stands in for one and the answer brings the first
// token pair.
QCoro::Task<PairedSession> AuthClient::redeemPairing(std::string code) {
    HttpRequest wire = request(pathUrl("/api/pairing/redeem"), "POST");
    wire.headers.append(kJson);
    wire.body = AccountJson::redeemBody(code);
    auto sending = send(std::move(wire));
    const Answer answer = co_await std::move(sending);
    // 410 means that the code has run out, which callers can answer by asking for a new one; the
    // other failures stay Server errors.
    if (answer.status == 410) {
        throw AuthError(Kind::PairingExpired);
    }
    if (!isSuccessStatus(answer.status)) {
        throw AuthError::server(answer.status);
    }
    co_return AccountJson::pairRedeemResponse(answer.body);
}

// The body of a successful answer is ignored, so registering yields no tokens; they come from a
// separate login.
QCoro::Task<void> AuthClient::registerAccount(std::string email, std::string password,
                                              std::string displayName, std::string handle) {
    HttpRequest wire = request(pathUrl("/api/auth/register"), "POST");
    wire.headers.append(kJson);
    wire.body = AccountJson::registerBody(email, password, displayName, handle);
    auto sending = send(std::move(wire));
    const Answer answer = co_await std::move(sending);
    // A 409 here means that the beta is full. The same status on a profile call means that the
    // handle is taken, which is why each call maps its own.
    if (answer.status == 409) {
        throw AuthError(Kind::BetaFull);
    }
    if (!isSuccessStatus(answer.status)) {
        throw AuthError::server(answer.status);
    }
}

// Shared by the two sign-up lookups, which run before there is an account and so send no token. An
// address that cannot be built is reported as Network without sending anything.
QCoro::Task<QByteArray> AuthClient::getWithQuery(std::string path, std::string key,
                                                 std::string value) {
    const QUrl url = serviceUrl(mBase, path, {{std::move(key), std::move(value)}});
    if (!url.isValid()) {
        throw AuthError(Kind::Network);
    }
    auto sending = send(request(url, "GET"));
    Answer answer = co_await std::move(sending);
    if (!isSuccessStatus(answer.status)) {
        throw AuthError::server(answer.status);
    }
    co_return std::move(answer.body);
}

QCoro::Task<std::string> AuthClient::signupHandleSuggestion(std::string name) {
    auto getting = getWithQuery("/api/signup/handle-suggestion", "name", std::move(name));
    const QByteArray body = co_await std::move(getting);
    co_return AccountJson::suggestionResponse(body);
}

QCoro::Task<HandleAvailability> AuthClient::signupHandleAvailability(std::string handle) {
    auto getting = getWithQuery("/api/signup/handle-available", "handle", std::move(handle));
    const QByteArray body = co_await std::move(getting);
    co_return AccountJson::availabilityResponse(body);
}

// A vanished account and a wrong password are expected answers and come back as results, so
// callers must look at the value and not take a normal return for a deletion. Other failures, a
// 401 among them, throw.
QCoro::Task<AccountDeletionResult> AuthClient::deleteAccount(std::string password,
                                                             std::string accessToken) {
    HttpRequest wire = request(pathUrl("/api/me/delete"), "POST");
    wire.headers.append(kJson);
    wire.headers.append({"Authorization", bearer(accessToken)});
    wire.body = AccountJson::deleteBody(password);
    auto sending = send(std::move(wire));
    const Answer answer = co_await std::move(sending);
    // 410 and 403 are not success statuses, so both must be picked out before the general check
    // turns them into exceptions.
    if (answer.status == 410) {
        co_return AccountDeletionResult::AlreadyGone;
    }
    if (answer.status == 403) {
        co_return AccountDeletionResult::WrongPassword;
    }
    if (!isSuccessStatus(answer.status)) {
        throw AuthError::server(answer.status);
    }
    co_return AccountDeletionResult::Deleted;
}

// The signed-in counterpart of signupHandleAvailability: the answer is decoded alike, but the
// handle travels in the path, failures are ProfileUpdateErrors, and the stop token is handed to
// the transport.
QCoro::Task<HandleAvailability>
AuthClient::handleAvailability(std::string handle, std::string accessToken, std::stop_token stop) {
    const auto url = profileUrl("/api/handles/" + encodeHandleSegment(handle) + "/available");
    if (!url) {
        // Status 0 marks a request that was not sent because its address could not be built; the
        // user sees the general message.
        throw ProfileUpdateError::server(0);
    }
    HttpRequest wire = request(*url, "GET");
    wire.headers.append({"Authorization", bearer(accessToken)});
    auto sending = sendProfile(std::move(wire), std::move(stop));
    const QByteArray body = co_await std::move(sending);
    co_return AccountJson::availabilityResponse(body);
}

// Sends just the values that are present. The answer is the whole profile, so the caller can
// replace its old one without another request.
QCoro::Task<MeProfile> AuthClient::updateProfile(std::optional<std::string> handle,
                                                 std::optional<std::string> displayName,
                                                 std::string accessToken) {
    QByteArray payload = AccountJson::profileBody(handle, displayName);
    const auto url = profileUrl("/api/me/profile");
    if (!url) {
        throw ProfileUpdateError::server(0);
    }
    HttpRequest wire = request(*url, "PUT");
    wire.headers.append({"Authorization", bearer(accessToken)});
    wire.headers.append(kJson);
    wire.body = std::move(payload);
    auto sending = sendProfile(std::move(wire));
    const QByteArray body = co_await std::move(sending);
    co_return AccountJson::meResponse(body);
}

// The picture is the raw request body, not JSON, and its bytes are sent as given. The service's
// verdict comes back through the error kinds: 413 gives TooLarge, and 400 with the code
// "unreadable" gives Unreadable.
QCoro::Task<MeProfile> AuthClient::uploadAvatar(QByteArray jpeg, std::string accessToken) {
    const auto url = profileUrl("/api/me/avatar");
    if (!url) {
        throw ProfileUpdateError::server(0);
    }
    HttpRequest wire = request(*url, "PUT");
    wire.headers.append({"Authorization", bearer(accessToken)});
    wire.headers.append(QPair<QByteArray, QByteArray>("Content-Type", "image/jpeg"));
    wire.body = std::move(jpeg);
    auto sending = sendProfile(std::move(wire));
    const QByteArray body = co_await std::move(sending);
    co_return AccountJson::meResponse(body);
}

// Same address as the upload with another method. The answer must carry the updated profile: a
// success status with an empty body still fails in the decoder.
QCoro::Task<MeProfile> AuthClient::deleteAvatar(std::string accessToken) {
    const auto url = profileUrl("/api/me/avatar");
    if (!url) {
        throw ProfileUpdateError::server(0);
    }
    HttpRequest wire = request(*url, "DELETE");
    wire.headers.append({"Authorization", bearer(accessToken)});
    auto sending = sendProfile(std::move(wire));
    const QByteArray body = co_await std::move(sending);
    co_return AccountJson::meResponse(body);
}

} // namespace vorrata
