/*
 * Checks the account records on their own, without a server or an event loop. Answers of the
 * service are decoded into records, request bodies are compared byte for byte, and failed statuses
 * are turned into errors. The last test reads the expiry out of a token. Most cases stand in
 * tables whose loop puts the row's input into the failure message, so a new case is usually just a
 * new row. The line they hold is strict: an unknown member is ignored, while a known one that is
 * missing or of the wrong type fails the whole record.
 */
#include "account/AccountRecords.h"
#include "account/TokenStore.h"
#include "library/LibraryEditJson.h"

#include "account/AccountTesting.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace vorrata {
namespace {

using test::tokenWithClaims;

// The four members a profile must have, with the closing brace left off on purpose. Each use
// appends its further members and then the "}", or the text is not JSON.
constexpr const char* kMe =
    R"({"email":"ann@example.org","displayName":"Ann","emailVerified":true,"betaTester":false)";

// An optional member may be absent or null, but if it has a value, the type must be right. The two
// rows around 9223372036854775807 show that the ordinal is read as a 64-bit integer: as a double,
// that number and the next one up would be the same, yet the first decodes and the second is
// refused.
TEST(AccountRecords, ProfileReadsOptionalMembersAndRefusesWrongTypes) {
    struct Row {
        const char* rest; // appended to kMe, then "}"
        bool decodes;
    } rows[] = {
        {"", true},
        {R"(,"handle":null,"signupOrdinal":null,"avatarUrl":null,"pendingHandle":null)", true},
        {R"(,"signupOrdinal":9223372036854775807)", true},
        {R"(,"signupOrdinal":-9223372036854775808)", true},
        {R"(,"signupOrdinal":9223372036854775808)", false},
        {R"(,"signupOrdinal":1.5)", false},
        {R"(,"signupOrdinal":"7")", false},
        {R"(,"handle":7)", false},
        {R"(,"avatarUrl":{})", false},
        {R"(,"extra":[1,2,{"deep":true}])", true},
        {R"(,"emailVerified":"yes")", false},
    };
    // The row with "emailVerified":"yes" names a member kMe already has. It is refused, so the
    // good first value does not hide the bad second one.
    for (const auto& row : rows) {
        const QByteArray body = QByteArray(kMe) + row.rest + "}";
        SCOPED_TRACE(body.toStdString());
        if (row.decodes) {
            EXPECT_NO_THROW((void)AccountJson::meResponse(body));
        } else {
            EXPECT_THROW((void)AccountJson::meResponse(body), LibraryEditJsonError);
        }
    }
    // These are no text at all, JSON that is not an object, objects lacking a required member, and
    // broken UTF-8: the byte C3 opens a two-byte character, but 28, an opening parenthesis, cannot
    // continue it.
    for (const char* bad : {"", "null", "[]", "\"x\"", R"({"email":"a"})",
                            R"({"displayName":"A","emailVerified":true,"betaTester":true})",
                            "{\"email\":\"\xC3\x28\",\"displayName\":\"A\",\"emailVerified\":true,"
                            "\"betaTester\":true}"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW((void)AccountJson::meResponse(bad), LibraryEditJsonError);
    }
    // Nesting far past any sane depth is refused as a decoding error, before its tree is built.
    const QByteArray deep =
        QByteArray(kMe) + ",\"x\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    // The deep value sits in a member the profile does not know, so even ignored members count for
    // the nesting limit. Running out of stack here would end the whole test program instead of
    // failing one check.
    EXPECT_THROW((void)AccountJson::meResponse(deep), LibraryEditJsonError);
    // The other side of the limit: 60 arrays inside the one object are still accepted, so moderate
    // nesting in an unknown member does no harm.
    const QByteArray fair =
        QByteArray(kMe) + ",\"x\":" + QByteArray(60, '[') + QByteArray(60, ']') + "}";
    EXPECT_NO_THROW((void)AccountJson::meResponse(fair));
}

// Each member has a value of its own, so two that were mixed up, such as "handle" and
// "pendingHandle", would show.
TEST(AccountRecords, ProfileFieldsComeFromTheirMembers) {
    const MeProfile profile = AccountJson::meResponse(
        QByteArray(kMe) + R"(,"signupOrdinal":42,"handle":"ann","pendingHandle":"anna",)"
                          R"("avatarUrl":"https://cdn.example.org/a.jpg"})");
    EXPECT_EQ(profile.email, "ann@example.org");
    EXPECT_EQ(profile.displayName, "Ann");
    EXPECT_TRUE(profile.emailVerified);
    EXPECT_FALSE(profile.betaTester);
    EXPECT_EQ(profile.signupOrdinal, 42);
    EXPECT_EQ(profile.handle, "ann");
    EXPECT_EQ(profile.pendingHandle, "anna");
    EXPECT_EQ(profile.avatarURL, QUrl("https://cdn.example.org/a.jpg"));

    // An empty avatar address counts as none, just like a member that is not there, so callers
    // need to test only for absence.
    const MeProfile bare = AccountJson::meResponse(QByteArray(kMe) + R"(,"avatarUrl":""})");
    EXPECT_FALSE(bare.avatarURL);
    EXPECT_FALSE(bare.handle);
    EXPECT_FALSE(bare.signupOrdinal);
}

TEST(AccountRecords, OtherRecordsDecodeWholeOrNotAtAll) {
    // The extra "x" is ignored, so the service can add members without breaking this client. A
    // missing refresh token, next, is refused, since half a pair is of no use.
    EXPECT_EQ(AccountJson::tokenResponse(R"({"accessToken":"a","refreshToken":"r","x":1})"),
              (StoredTokens{"a", "r"}));
    EXPECT_THROW((void)AccountJson::tokenResponse(R"({"accessToken":"a"})"), LibraryEditJsonError);
    EXPECT_EQ(AccountJson::pairStartResponse(R"({"code":"K","expiresInSeconds":300})"),
              (PairingChallenge{"K", 300}));
    // 3e2 equals 300 but is refused: the count has to be written as a plain integer, not with an
    // exponent.
    EXPECT_THROW((void)AccountJson::pairStartResponse(R"({"code":"K","expiresInSeconds":3e2})"),
                 LibraryEditJsonError);
    // A fault inside "me" fails the whole redeem answer: no tokens come out.
    EXPECT_THROW((void)AccountJson::pairRedeemResponse(
                     R"({"accessToken":"a","refreshToken":"r","me":{"email":"e",)"
                     R"("emailVerified":true,"betaTester":true}})"),
                 LibraryEditJsonError);
    // The first brace closes the profile begun by kMe and the second one the answer around it.
    const PairedSession paired = AccountJson::pairRedeemResponse(
        QByteArray(R"({"accessToken":"a","refreshToken":"r","me":)") + kMe + "}}");
    EXPECT_EQ(paired.tokens, (StoredTokens{"a", "r"}));
    EXPECT_EQ(paired.profile.displayName, "Ann");
    // The reason may be absent or null, and both give nullopt. It is not tied to the result: a
    // handle can be unavailable without a reason.
    EXPECT_EQ(AccountJson::availabilityResponse(R"({"available":false})"),
              (HandleAvailability{false, std::nullopt}));
    EXPECT_EQ(AccountJson::availabilityResponse(R"({"available":true,"reason":null})"),
              (HandleAvailability{true, std::nullopt}));
    EXPECT_EQ(AccountJson::availabilityResponse(R"({"available":false,"reason":"taken"})"),
              (HandleAvailability{false, "taken"}));
    EXPECT_EQ(AccountJson::suggestionResponse(R"({"handle":"ann"})"), "ann");
    // A profile may have a null handle, but a suggestion without one would be empty, so here null
    // is an error.
    EXPECT_THROW((void)AccountJson::suggestionResponse(R"({"handle":null})"), LibraryEditJsonError);
}

// The bodies are compared as text, so the order of the members and the lack of blanks are part of
// what is checked.
TEST(AccountRecords, RequestBodiesAreCompactInOrderWithAbsentMembersLeftOut) {
    EXPECT_EQ(AccountJson::loginBody("a@b.c", "p\"w\\"),
              R"({"email":"a@b.c","password":"p\"w\\"})");
    EXPECT_EQ(AccountJson::refreshBody("r"), R"({"refreshToken":"r"})");
    EXPECT_EQ(AccountJson::registerBody("e", "p", "N", "h"),
              R"({"email":"e","password":"p","displayName":"N","handle":"h"})");
    EXPECT_EQ(AccountJson::deleteBody("p"), R"({"password":"p"})");
    EXPECT_EQ(AccountJson::redeemBody("K"), R"({"code":"K"})");
    // With nothing to change the body is still an object, not empty text. An absent member is left
    // out and not sent as null, which the service could read differently.
    EXPECT_EQ(AccountJson::profileBody(std::nullopt, std::nullopt), "{}");
    EXPECT_EQ(AccountJson::profileBody("ann", std::nullopt), R"({"handle":"ann"})");
    EXPECT_EQ(AccountJson::profileBody(std::nullopt, "Ann"), R"({"displayName":"Ann"})");
    EXPECT_EQ(AccountJson::profileBody("ann", "Ann"), R"({"handle":"ann","displayName":"Ann"})");
}

// The status decides first, and the code in the body counts only under the status it belongs to:
// "avatars_off" means AvatarsOff with 503 but Server with 500, and "reserved" under 401 is still
// SignedOut. Codes match exactly, so "RESERVED" is not known. A body that is empty, not an object
// or without a text code falls back to Server for 400, while 401, 409 and 413 need no body.
TEST(AccountRecords, ProfileErrorsFollowStatusAndCode) {
    using K = ProfileUpdateError::Kind;
    struct Row {
        int status;
        const char* body;
        K kind;
    } rows[] = {
        {400, R"({"error":"invalid"})", K::Invalid},
        {400, R"({"error":"reserved"})", K::Reserved},
        {400, R"({"error":"RESERVED"})", K::Server},
        {400, R"({"error":"invalid_display_name"})", K::InvalidDisplayName},
        {400, R"({"error":"unreadable"})", K::Unreadable},
        {400, "", K::Server},
        {400, R"({"error":7})", K::Server},
        {400, R"(["reserved"])", K::Server},
        {401, R"({"error":"reserved"})", K::SignedOut},
        {401, "", K::SignedOut},
        {409, "", K::Taken},
        {413, "not json", K::TooLarge},
        {429, R"({"error":"too_many_changes"})", K::TooManyChanges},
        {429, R"({"error":"slow_down"})", K::Server},
        {503, R"({"error":"avatars_off"})", K::AvatarsOff},
        {503, "", K::Server},
        {500, R"({"error":"avatars_off"})", K::Server},
        {403, "", K::Server},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.status) + " " + row.body);
        const auto error = ProfileUpdateError::from(row.status, row.body);
        EXPECT_EQ(error.kind(), row.kind);
        // Only the general Server kind keeps its status. A 500 gives 500, whereas a 409 becomes
        // Taken with status 0, since the kind already says it.
        EXPECT_EQ(error.status(), row.kind == K::Server ? row.status : 0);
    }
    EXPECT_EQ(ProfileUpdateError::from(400, "").message(), "Something went wrong. Try again.");
    EXPECT_EQ(ProfileUpdateError(K::Unreadable).message(), "That picture couldn't be read.");
    EXPECT_EQ(ProfileUpdateError(K::TooManyChanges).message(),
              "You've changed your handle a lot lately. Try again later.");
    // Server errors with different statuses are not equal, which tests comparing whole errors rely
    // on.
    EXPECT_NE(AuthError::server(500), AuthError::server(502));
    EXPECT_EQ(AuthError(AuthError::Kind::Network), AuthError(AuthError::Kind::Network));
}

// The token must have exactly three parts; two, four or none give an absent expiry. Within it
// "exp" has to be a number that fits 64 bits. A fraction is cut off, so 1700000000.9 gives
// 1700000000, and a negative value is kept. One past the largest 64-bit value is absent, not
// clamped to it. No input here may throw: whatever cannot be read is nullopt.
TEST(JwtExpiry, ReadsExpOnlyFromAStrictThreePartToken) {
    struct Row {
        std::string token;
        std::optional<int64_t> exp;
    } rows[] = {
        {tokenWithClaims(R"({"exp":1700000000})"), 1700000000},
        {tokenWithClaims(R"({"exp":1700000000.9})"), 1700000000},
        {tokenWithClaims(R"({"exp":-5})"), -5},
        {tokenWithClaims(R"({"exp":9223372036854775807})"), INT64_MAX},
        {tokenWithClaims(R"({"exp":9223372036854775808})"), std::nullopt},
        {tokenWithClaims(R"({"exp":1e300})"), std::nullopt},
        {tokenWithClaims(R"({"exp":"1700000000"})"), std::nullopt},
        {tokenWithClaims(R"({"iat":1})"), std::nullopt},
        {tokenWithClaims(R"([1])"), std::nullopt},
        {tokenWithClaims("not json"), std::nullopt},
        // Payload bytes whose base64url text has "-" and "_" in it.
        {tokenWithClaims(R"({"exp":1,"p":"\u00ff\u00fe>>>???"})"), 1},
        {"a." + base64UrlEncode(R"({"exp":1})") + ".b.c", std::nullopt},
        {"a." + base64UrlEncode(R"({"exp":1})"), std::nullopt},
        {"a.AAAAA.b", std::nullopt},         // length 1 mod 4 never decodes
        {"a.eyJleHAiOjF9 .b", std::nullopt}, // a blank is no Base64
        {"a.eyJleHAiOjF9=.b", std::nullopt}, // padding where none belongs
        {"", std::nullopt},
        {"..", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.token);
        EXPECT_EQ(JwtExpiry::expiresAtEpochSeconds(row.token), row.exp);
    }
}

} // namespace
} // namespace vorrata
