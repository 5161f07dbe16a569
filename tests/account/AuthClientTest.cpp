/*
 * Checks AuthClient at the HTTP level: what each call sends, and what it makes of each kind of
 * answer. A fake service on this machine records the requests and gives either its ordinary answer
 * or one scripted for a route; scripted answers are used once, in the order they were added. Calls
 * expected to fail go through failure(), which turns the error into a value to compare, and the
 * others through run(). The sign-in, token and pairing calls report AuthError and the profile and
 * avatar calls ProfileUpdateError, so many checks are made once for each. The last test scripts
 * nothing and lets the service keep its own state.
 */
#include "account/AuthClient.h"
#include "library/LibraryEditJson.h"
#include "net/QtHttpTransport.h"

#include "account/AccountTesting.h"
#include "fakes/FakeAccountService.h"
#include "support/QtPrinters.h"

#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace vorrata {
namespace {

using test::failure;
using test::FakeAccountService;
using test::FakeReply;
using test::FakeRequest;
using test::run;
using namespace std::chrono_literals;

OnlineServices loopback() {
    OnlineServices services;
    services.allowLoopbackHttp = true;
    return services;
}

// Sets no headers, so a 300 made with it has no Location to follow and reaches the client as it
// is.
FakeReply answer(int status, QByteArray body = {}) {
    FakeReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

// A complete profile, good enough to decode. The tests that expect success need it, as the client
// reads the answer of those calls.
const QByteArray kMeBody =
    R"({"email":"ann@example.org","displayName":"Ann","emailVerified":true,"betaTester":true})";

// The order of the members matters: the client is built from the server's address and the
// transport, so both have to be declared before it.
class AuthClientTest : public testing::Test {
protected:
    FakeAccountService fake;
    QtHttpTransport transport{loopback()};
    AuthClient client{fake.base(), transport, 1s};

    // A method that returns a value cannot use ASSERT, and EXPECT goes on after a failure. The
    // empty request returned for an empty list keeps front() from being called on it.
    FakeRequest only(const std::string& route) {
        const auto seen = fake.requests(route);
        EXPECT_EQ(seen.size(), 1u) << route;
        return seen.empty() ? FakeRequest{} : seen.front();
    }
};

// A table of the client's calls with the exact request each has to put on the wire. A header that
// must not be sent is listed as "", which is also how a missing one reads.
TEST_F(AuthClientTest, EachCallSendsExactlyItsRequest) {
    struct Row {
        std::string route;
        // The lambdas drop the result on purpose: the scripted 500 makes each call fail, and only
        // the request it sent is looked at.
        std::function<void(AuthClient&)> call;
        QByteArray target;
        QByteArray authorization;
        QByteArray contentType;
        QByteArray body;
    };
    const Row rows[] = {
        {"POST /api/auth/login",
         [](AuthClient& c) { (void)failure<AuthError>(c.login("a@b.c ", "pw")); },
         "/api/auth/login", "", "application/json", R"({"email":"a@b.c ","password":"pw"})"},
        {"POST /api/auth/refresh", [](AuthClient& c) { (void)failure<AuthError>(c.refresh("R1")); },
         "/api/auth/refresh", "", "application/json", R"({"refreshToken":"R1"})"},
        {"GET /api/me", [](AuthClient& c) { (void)failure<AuthError>(c.me("T1")); }, "/api/me",
         "Bearer T1", "", ""},
        {"POST /api/pairing/start",
         [](AuthClient& c) { (void)failure<AuthError>(c.startPairing("T1")); },
         "/api/pairing/start", "Bearer T1", "", ""},
        {"POST /api/pairing/redeem",
         [](AuthClient& c) { (void)failure<AuthError>(c.redeemPairing("K")); },
         "/api/pairing/redeem", "", "application/json", R"({"code":"K"})"},
        {"POST /api/auth/register",
         [](AuthClient& c) { (void)failure<AuthError>(c.registerAccount("e", "p", "N", "h")); },
         "/api/auth/register", "", "application/json",
         R"({"email":"e","password":"p","displayName":"N","handle":"h"})"},
        {"GET /api/signup/handle-suggestion",
         [](AuthClient& c) { (void)failure<AuthError>(c.signupHandleSuggestion("Ann Ë")); },
         "/api/signup/handle-suggestion?name=Ann%20%C3%8B", "", "", ""},
        {"GET /api/signup/handle-available",
         [](AuthClient& c) { (void)failure<AuthError>(c.signupHandleAvailability("a.b_c~d")); },
         "/api/signup/handle-available?handle=a.b_c~d", "", "", ""},
        {"POST /api/me/delete",
         [](AuthClient& c) { (void)failure<AuthError>(c.deleteAccount("pw", "T1")); },
         "/api/me/delete", "Bearer T1", "application/json", R"({"password":"pw"})"},
        {"GET /api/handles/{h}/available",
         [](AuthClient& c) {
             (void)failure<ProfileUpdateError>(c.handleAvailability("a/b?c ë", "T1"));
         },
         "/api/handles/a%2Fb%3Fc%20%C3%AB/available", "Bearer T1", "", ""},
        {"PUT /api/me/profile",
         [](AuthClient& c) {
             (void)failure<ProfileUpdateError>(c.updateProfile("ann", std::nullopt, "T1"));
         },
         "/api/me/profile", "Bearer T1", "application/json", R"({"handle":"ann"})"},
        {"PUT /api/me/avatar",
         [](AuthClient& c) {
             (void)failure<ProfileUpdateError>(
                 c.uploadAvatar(QByteArray("\xFF\xD8\x00\x01", 4), "T1"));
         },
         "/api/me/avatar", "Bearer T1", "image/jpeg", QByteArray("\xFF\xD8\x00\x01", 4)},
        {"DELETE /api/me/avatar",
         [](AuthClient& c) { (void)failure<ProfileUpdateError>(c.deleteAvatar("T1")); },
         "/api/me/avatar", "Bearer T1", "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.route);
        fake.script(row.route, answer(500));
        // Comparing with the count from before shows that the call sent exactly one request, so a
        // 500 is not tried again.
        const size_t before = fake.requests(row.route).size();
        row.call(client);
        const auto seen = fake.requests(row.route);
        ASSERT_EQ(seen.size(), before + 1);
        const FakeRequest& request = seen.back();
        EXPECT_EQ(request.target, row.target);
        EXPECT_EQ(request.header("Authorization"), row.authorization);
        EXPECT_EQ(request.header("Content-Type"), row.contentType);
        EXPECT_EQ(request.body, row.body);
        // No call asks for a certain type of answer, so the header must be missing even if a layer
        // below would add one by default.
        EXPECT_EQ(request.header("Accept"), "");
    }
}

// Runs the same statuses through each call, because a few have a meaning of their own in one call
// and are plain server errors in the next: 401 is BadCredentials for a sign-in but server(401) for
// a refresh.
TEST_F(AuthClientTest, StatusesMapPerCall) {
    using K = AuthError::Kind;
    const QByteArray tokens = R"({"accessToken":"a","refreshToken":"r"})";
    // 199 and 300 lie just outside the success range and 200 and 299 are its ends, so a bound that
    // is off by one shows up.
    for (const int status : {199, 200, 299, 300, 401, 403, 409, 410, 413, 429, 500, 503}) {
        SCOPED_TRACE(status);
        const bool ok = isSuccessStatus(status);
        // What a call gives when the status has no special meaning for it: no error for a success,
        // otherwise a server error with that status.
        const std::optional<AuthError> server =
            ok ? std::nullopt : std::optional(AuthError::server(status));

        fake.script("POST /api/auth/login", answer(status, tokens));
        EXPECT_EQ(failure<AuthError>(client.login("e", "p")),
                  status == 401 ? std::optional(AuthError(K::BadCredentials)) : server);
        fake.script("POST /api/auth/refresh", answer(status, tokens));
        EXPECT_EQ(failure<AuthError>(client.refresh("r")), server);
        fake.script("GET /api/me", answer(status, kMeBody));
        EXPECT_EQ(failure<AuthError>(client.me("t")), server);
        // Sent without a body even for a success: registering must not depend on one.
        fake.script("POST /api/auth/register", answer(status));
        EXPECT_EQ(failure<AuthError>(client.registerAccount("e", "p", "n", "h")),
                  status == 409 ? std::optional(AuthError(K::BetaFull)) : server);
        // chopped(1) takes the closing brace off the tokens object so that "me" can be added as a
        // third member; the last "}" then closes it again.
        fake.script("POST /api/pairing/redeem",
                    answer(status, tokens.chopped(1) + R"(,"me":)" + kMeBody + "}"));
        EXPECT_EQ(failure<AuthError>(client.redeemPairing("K")),
                  status == 410 ? std::optional(AuthError(K::PairingExpired)) : server);

        fake.script("POST /api/me/delete", answer(status));
        // For a deletion, 403 and 410 are results and not errors: the password was wrong, or the
        // account had already gone. Only the remaining statuses throw.
        if (status == 410 || status == 403 || ok) {
            EXPECT_EQ(run(client.deleteAccount("p", "t")),
                      status == 410   ? AccountDeletionResult::AlreadyGone
                      : status == 403 ? AccountDeletionResult::WrongPassword
                                      : AccountDeletionResult::Deleted);
        } else {
            EXPECT_EQ(failure<AuthError>(client.deleteAccount("p", "t")), server);
        }

        // Each status meets each body, also pairs that do not belong together, such as 503 with
        // "too_many_changes". The expected error comes from ProfileUpdateError::from, so this
        // checks that the client hands on both status and body; the mapping itself has its own
        // test.
        for (const QByteArray& code : {QByteArray(), QByteArray(R"({"error":"too_many_changes"})"),
                                       QByteArray(R"({"error":"avatars_off"})")}) {
            fake.script("PUT /api/me/profile", answer(status, ok ? kMeBody : code));
            const auto error = failure<ProfileUpdateError>(client.updateProfile("h", "N", "t"));
            if (ok) {
                EXPECT_FALSE(error);
            } else {
                // Has to be ASSERT, since the next line dereferences the error.
                ASSERT_TRUE(error);
                EXPECT_EQ(*error, ProfileUpdateError::from(status, code));
            }
        }
    }
}

// Keeps two failures apart. When no usable answer arrives, whatever the cause, the error is the
// Network kind of the call's own error type. When a success arrives with a body that cannot be
// read, the decoding error comes through unchanged.
TEST_F(AuthClientTest, NoAnswerIsNetworkAndABadSuccessBodyIsTheDecodingError) {
    const AuthError network(AuthError::Kind::Network);
    const ProfileUpdateError profileNetwork(ProfileUpdateError::Kind::Network);
    FakeReply stall;
    stall.stall = true;
    // Ten bytes over the limit, and all of them blanks. Were the limit not applied, the blanks
    // would reach the decoder and fail with its error instead of Network.
    FakeReply huge = FakeReply::json(QByteArray(AuthClient::kMaxAnswerBytes + 10, ' '));
    for (const FakeReply& reply : {stall, huge}) {
        fake.script("GET /api/me", reply);
        EXPECT_EQ(failure<AuthError>(client.me("t")), network);
        fake.script("DELETE /api/me/avatar", reply);
        EXPECT_EQ(failure<ProfileUpdateError>(client.deleteAvatar("t")), profileNetwork);
    }

    // A server that drops every connection unanswered (the HTTP layer may try twice).
    test::FakeHttpServer closing;
    closing.setHandler([](const FakeRequest&) {
        FakeReply close;
        close.close = true;
        return close;
    });
    AuthClient dropped(closing.url(), transport, 1s);
    EXPECT_EQ(failure<AuthError>(dropped.refresh("r")), network);
    EXPECT_EQ(failure<ProfileUpdateError>(dropped.deleteAvatar("t")), profileNetwork);

    // Nothing listens on a port that was just released.
    quint16 port = 0;
    {
        // listen() without a port number lets the system pick a free one, and the end of the block
        // closes it again. The address is then valid but refuses connections.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    AuthClient refused(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), transport, 1s);
    EXPECT_EQ(failure<AuthError>(refused.login("e", "p")), network);
    EXPECT_EQ(failure<ProfileUpdateError>(refused.updateProfile("h", std::nullopt, "t")),
              profileNetwork);
    // A scheme the transport will not fetch never leaves the machine.
    AuthClient ftp(QUrl("ftp://127.0.0.1:1"), transport, 1s);
    EXPECT_EQ(failure<AuthError>(ftp.me("t")), network);

    // A stop asked while the answer is awaited ends the check as network.
    FakeReply slow = FakeReply::json(R"({"available":true})");
    // The answer would take 3 seconds and the stop is asked after 50 ms, so the stop comes while
    // the call is waiting. The timer can fire because failure() runs an event loop, and `stop`
    // outlives the call that holds its token.
    slow.delay = 3s;
    fake.script("GET /api/handles/{h}/available", slow);
    std::stop_source stop;
    auto checking = client.handleAvailability("ann", "t", stop.get_token());
    QTimer::singleShot(50ms, [&stop] { stop.request_stop(); });
    EXPECT_EQ(failure<ProfileUpdateError>(std::move(checking)), profileNetwork);

    // From here on the server does answer with success. One body is no JSON at all, the other is
    // JSON with a wrong type, and both must give the same decoding error rather than an AuthError
    // or a ProfileUpdateError.
    fake.script("GET /api/me", FakeReply::json("<html>"));
    EXPECT_THROW(run(client.me("t")), LibraryEditJsonError);
    fake.script("PUT /api/me/avatar", FakeReply::json(R"({"email":1})"));
    EXPECT_THROW(run(client.uploadAvatar("x", "t")), LibraryEditJsonError);
}

// A handle in a path is escaped more strictly than one in a query: "-" and "~" become %2D and %7E
// here, while the availability query above sends its "~" as it is. Dots and underscores stay.
TEST_F(AuthClientTest, HandleSegmentEncodingAndBaseJoining) {
    EXPECT_EQ(AuthClient::encodeHandleSegment("ann.b_1"), "ann.b_1");
    EXPECT_EQ(AuthClient::encodeHandleSegment("a-b~c"), "a%2Db%7Ec");
    EXPECT_EQ(AuthClient::encodeHandleSegment("a/b?c"), "a%2Fb%3Fc");
    EXPECT_EQ(AuthClient::encodeHandleSegment("ë"), "%C3%AB");
    // The percent sign is escaped too, so a handle that happens to look like an escape reaches the
    // service unchanged.
    EXPECT_EQ(AuthClient::encodeHandleSegment("%"), "%25");

    // With a slash at the end of the base and one at the start of the path, plain joining would
    // give "//api/me", which is another target.
    AuthClient slashed(QUrl(fake.base().toString() + "/"), transport, 1s);
    fake.script("GET /api/me", answer(500));
    (void)failure<AuthError>(slashed.me("t"));
    fake.script("PUT /api/me/profile", answer(500));
    (void)failure<ProfileUpdateError>(slashed.updateProfile(std::nullopt, std::nullopt, "t"));
    // only() also checks that there was a single request for the route.
    EXPECT_EQ(only("GET /api/me").target, "/api/me");
    EXPECT_EQ(only("PUT /api/me/profile").target, "/api/me/profile");
    EXPECT_EQ(only("PUT /api/me/profile").body, "{}");
}

TEST_F(AuthClientTest, ABearerRequestNeverFollowsARedirectToAnotherOrigin) {
    // A second server has a different address and so is another origin, even on the same machine.
    FakeAccountService elsewhere;
    FakeReply away;
    away.status = 302;
    away.headers = {{"Location", elsewhere.base().toEncoded() + "/api/me"}};
    fake.script("GET /api/me", away);
    // The refused redirect is reported as Network and not as server(302).
    EXPECT_EQ(failure<AuthError>(client.me("secret-token")), AuthError(AuthError::Kind::Network));
    // The essential check: a request arriving there would have carried the bearer token to a host
    // it was not meant for.
    EXPECT_TRUE(elsewhere.requests().empty());

    // Within the same origin the redirect is followed, with the credential.
    FakeReply here;
    here.status = 307;
    here.headers = {{"Location", "/api/me"}};
    // The two scripts answer in turn: the first request is redirected to the same path, and the
    // second one, made by following it, gets the profile.
    fake.script("GET /api/me", here);
    fake.script("GET /api/me", FakeReply::json(kMeBody));
    EXPECT_EQ(run(client.me("T")).displayName, "Ann");
    // back() is the followed request, which must still carry the token, or the service would
    // refuse it.
    EXPECT_EQ(fake.requests("GET /api/me").back().header("Authorization"), "Bearer T");
}

// Nothing is scripted here, so each step depends on what the service remembers from the ones
// before, and the order of the calls matters.
TEST_F(AuthClientTest, AgainstTheServiceSignInRefreshAndProfileWork) {
    fake.addAccount({"ann@example.org", "pw", "Ann", true, "ann", {}});
    fake.reserveHandle("admin");
    EXPECT_EQ(failure<AuthError>(client.login("ann@example.org", "nope")),
              AuthError(AuthError::Kind::BadCredentials));
    const StoredTokens tokens = run(client.login("ann@example.org", "pw"));
    // The sign-in's refresh token is spent here. Using it again must fail, and for a refresh that
    // is server(401), since BadCredentials belongs to the sign-in.
    const StoredTokens next = run(client.refresh(tokens.refresh));
    EXPECT_NE(next.access, tokens.access);
    EXPECT_EQ(failure<AuthError>(client.refresh(tokens.refresh)), AuthError::server(401));
    EXPECT_EQ(run(client.me(next.access)).handle, "ann");
    // A reserved handle is no error when only asked about; it comes back as unavailable, with the
    // reason.
    EXPECT_EQ(run(client.handleAvailability("admin", next.access)),
              (HandleAvailability{false, "reserved"}));
    EXPECT_EQ(run(client.updateProfile("anna", std::nullopt, next.access)).handle, "anna");
    const PairingChallenge challenge = run(client.startPairing(next.access));
    EXPECT_EQ(challenge.expiresInSeconds, 300);
    // Redeeming returns the profile as it is now, with the handle changed two steps earlier. The
    // code is good for one use, so the second try reports PairingExpired.
    EXPECT_EQ(run(client.redeemPairing(challenge.code)).profile.handle, "anna");
    EXPECT_EQ(failure<AuthError>(client.redeemPairing(challenge.code)),
              AuthError(AuthError::Kind::PairingExpired));
}

} // namespace
} // namespace vorrata
