/*
 * Translates between the account service's JSON and plain values, and turns refused profile calls
 * into typed errors. A reply body goes through parseBody into a JsonObjectReader, which the
 * decoders read member by member; request bodies are built as ordered objects and written by
 * compact. Nothing is shared between calls. Decoding a successful reply is strict, while reading
 * an error reply tolerates any body, because the status alone is enough to report a failure.
 */
#include "account/AccountRecords.h"

#include "base/BoundedJson.h"
#include "library/JsonObjectReader.h"
#include "library/LibraryEditJson.h"

#include <nlohmann/json.hpp>

namespace vorrata {
namespace {

// Turns the parser's discarded value into an exception that names the record, for example "profile
// is not JSON". The view carries an explicit length, so the bytes need no terminator.
nlohmann::json parseBody(const QByteArray& body, std::string_view what) {
    nlohmann::json value = parseJsonBounded(std::string_view(body.constData(), body.size()));
    if (value.is_discarded()) {
        throw LibraryEditJsonError(std::string(what) + " is not JSON");
    }
    return value;
}

std::optional<std::string> optionalString(const JsonObjectReader& reader, const char* key) {
    const nlohmann::json* found = reader.optional(key);
    if (found == nullptr) {
        return std::nullopt;
    }
    // A member that is there with another type, such as a number, is an error and not an absence.
    if (!found->is_string()) {
        reader.fail(key, "a string");
    }
    return found->get<std::string>();
}

// Shared by the profile reply and the profile nested in a redeemed pairing; `what` tells the two
// apart in error texts. The result owns copies of its texts, so the parsed JSON may go away
// afterwards.
MeProfile readMe(const nlohmann::json& value, std::string_view what) {
    const JsonObjectReader reader(value, what);
    MeProfile profile;
    profile.email = reader.string("email");
    profile.displayName = reader.string("displayName");
    profile.emailVerified = reader.boolean("emailVerified");
    // Presence is tested first because reader.integer treats the member as required.
    if (reader.optional("signupOrdinal") != nullptr) {
        profile.signupOrdinal = reader.integer("signupOrdinal");
    }
    profile.betaTester = reader.boolean("betaTester");
    profile.handle = optionalString(reader, "handle");
    // A picture is not worth losing the profile over: an empty text or one that strict parsing
    // rejects leaves the address absent. A member that is not a string still fails the whole
    // record.
    if (auto avatar = optionalString(reader, "avatarUrl"); avatar && !avatar->empty()) {
        QUrl url(QString::fromStdString(*avatar), QUrl::StrictMode);
        if (url.isValid() && !url.isEmpty()) {
            profile.avatarURL = std::move(url);
        }
    }
    profile.pendingHandle = optionalString(reader, "pendingHandle");
    return profile;
}

// Braced initializers run left to right, so when both tokens are missing the error names
// accessToken.
StoredTokens readTokens(const JsonObjectReader& reader) {
    return StoredTokens{reader.string("accessToken"), reader.string("refreshToken")};
}

// Indent -1 puts everything on one line, and non-ASCII text stays UTF-8. With the replace handler
// an invalid byte becomes U+FFFD; the default handler would throw, and a typed name or password
// could then make the request fail before it was sent.
QByteArray compact(const nlohmann::ordered_json& object) {
    return QByteArray::fromStdString(
        object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

} // namespace

// Fixed literals without the status, so nothing is allocated and noexcept holds. Callers that need
// the number read status().
const char* AuthError::what() const noexcept {
    switch (mKind) {
    case Kind::Server:
        return "account service answered with an error status";
    case Kind::BadCredentials:
        return "sign-in refused";
    case Kind::BetaFull:
        return "registration refused: the beta is full";
    case Kind::Network:
        return "account service not reached";
    case Kind::PairingExpired:
        return "pairing code expired";
    }
    return "account error";
}

// A 400 with {"error":"reserved"} gives Reserved; a 400 with an unlisted code, or with no readable
// code, leaves the switch and becomes Server with status 400.
ProfileUpdateError ProfileUpdateError::from(int64_t status, const QByteArray& body) {
    std::optional<std::string> code;
    const nlohmann::json value = parseJsonBounded(std::string_view(body.constData(), body.size()));
    // A body that did not parse is not an object either, so it simply leaves the code absent.
    if (value.is_object()) {
        auto found = value.find("error");
        if (found != value.end() && found->is_string()) {
            code = found->get<std::string>();
        }
    }
    auto is = [&code](std::string_view wanted) { return code && *code == wanted; };
    switch (status) {
    case 400:
        if (is("invalid")) {
            return ProfileUpdateError(Kind::Invalid);
        }
        if (is("reserved")) {
            return ProfileUpdateError(Kind::Reserved);
        }
        if (is("invalid_display_name")) {
            return ProfileUpdateError(Kind::InvalidDisplayName);
        }
        if (is("unreadable")) {
            return ProfileUpdateError(Kind::Unreadable);
        }
        break;
    // For 401, 409 and 413 the status decides and the body is ignored.
    case 401:
        return ProfileUpdateError(Kind::SignedOut);
    case 409:
        return ProfileUpdateError(Kind::Taken);
    case 413:
        return ProfileUpdateError(Kind::TooLarge);
    // Without its code a 429 stays a Server error, so the user is not told about handle changes
    // that may have nothing to do with it.
    case 429:
        if (is("too_many_changes")) {
            return ProfileUpdateError(Kind::TooManyChanges);
        }
        break;
    case 503:
        if (is("avatars_off")) {
            return ProfileUpdateError(Kind::AvatarsOff);
        }
        break;
    default:
        break;
    }
    return server(status);
}

std::string_view ProfileUpdateError::message() const noexcept {
    switch (mKind) {
    case Kind::Server:
        return "Something went wrong. Try again.";
    case Kind::Taken:
        return "That handle is taken.";
    case Kind::Invalid:
        return "3 to 30 characters: a to z, 0 to 9, _ and .";
    case Kind::Reserved:
        return "That handle is reserved.";
    case Kind::InvalidDisplayName:
        return "Names are 1 to 60 characters.";
    case Kind::TooLarge:
        return "That picture is too big.";
    case Kind::Unreadable:
        return "That picture couldn't be read.";
    case Kind::AvatarsOff:
        return "Profile pictures aren't available yet.";
    case Kind::SignedOut:
        return "Sign in first.";
    case Kind::Network:
        return "Couldn't reach Vorrata. Try again.";
    case Kind::TooManyChanges:
        return "You've changed your handle a lot lately. Try again later.";
    }
    return "Something went wrong. Try again.";
}

// Works as a C string because every message is a complete literal and so ends in a null. A message
// cut from a longer text or built at run time would break this.
const char* ProfileUpdateError::what() const noexcept {
    return message().data();
}

namespace AccountJson {

StoredTokens tokenResponse(const QByteArray& body) {
    const nlohmann::json value = parseBody(body, "token response");
    return readTokens(JsonObjectReader(value, "token response"));
}

// The temporary JSON value lives until readMe has returned, which is long enough for the copies to
// be made.
MeProfile meResponse(const QByteArray& body) {
    return readMe(parseBody(body, "profile"), "profile");
}

PairingChallenge pairStartResponse(const QByteArray& body) {
    const nlohmann::json value = parseBody(body, "pairing start");
    const JsonObjectReader reader(value, "pairing start");
    return PairingChallenge{reader.string("code"), reader.integer("expiresInSeconds")};
}

// Tokens sit at the top level and the profile under "me". If either part is malformed the whole
// reply fails, so no session comes back without its profile.
PairedSession pairRedeemResponse(const QByteArray& body) {
    const nlohmann::json value = parseBody(body, "pairing redeem");
    const JsonObjectReader reader(value, "pairing redeem");
    StoredTokens tokens = readTokens(reader);
    return PairedSession{std::move(tokens), readMe(reader.value("me"), "pairing redeem me")};
}

std::string suggestionResponse(const QByteArray& body) {
    const nlohmann::json value = parseBody(body, "handle suggestion");
    return JsonObjectReader(value, "handle suggestion").string("handle");
}

// A missing reason is fine; a missing "available" is an error.
HandleAvailability availabilityResponse(const QByteArray& body) {
    const nlohmann::json value = parseBody(body, "handle availability");
    const JsonObjectReader reader(value, "handle availability");
    return HandleAvailability{reader.boolean("available"), optionalString(reader, "reason")};
}

// The library reads a braced list of pairs that each begin with a string as an object, giving
// {"email":"…","password":"…"} in the order written here.
QByteArray loginBody(std::string_view email, std::string_view password) {
    return compact({{"email", email}, {"password", password}});
}

QByteArray refreshBody(std::string_view refreshToken) {
    return compact({{"refreshToken", refreshToken}});
}

QByteArray registerBody(std::string_view email, std::string_view password,
                        std::string_view displayName, std::string_view handle) {
    return compact({{"email", email},
                    {"password", password},
                    {"displayName", displayName},
                    {"handle", handle}});
}

QByteArray deleteBody(std::string_view password) {
    return compact({{"password", password}});
}

QByteArray redeemBody(std::string_view code) {
    return compact({{"code", code}});
}

QByteArray profileBody(const std::optional<std::string>& handle,
                       const std::optional<std::string>& displayName) {
    // Starts as an explicit object because a default value would be written as null. With both
    // values absent the body is {}. A handle "ana" alone gives {"handle":"ana"}, and an empty text
    // is still sent, unlike an absent one.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    if (handle) {
        object["handle"] = *handle;
    }
    if (displayName) {
        object["displayName"] = *displayName;
    }
    return compact(object);
}

} // namespace AccountJson
} // namespace vorrata
