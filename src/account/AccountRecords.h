#pragma once

#include <QByteArray>
#include <QUrl>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace vorrata {

/** The account token pair. A plain value; any thread. */
struct StoredTokens {
    std::string access;
    std::string refresh;

    friend bool operator==(const StoredTokens&, const StoredTokens&) = default;
};

/** The signed-in user's profile as the account service reports it. A plain value. */
struct MeProfile {
    std::string email;
    std::string displayName;
    bool emailVerified = false;
    std::optional<int64_t> signupOrdinal;
    bool betaTester = false;
    std::optional<std::string> handle;
    std::optional<std::string> pendingHandle;
    /** Absent when the service gave none or a text that is no address. */
    std::optional<QUrl> avatarURL;

    friend bool operator==(const MeProfile&, const MeProfile&) = default;
};

/** A phone pairing code as the service issued it; the lifetime is passed on unchecked. */
struct PairingChallenge {
    std::string code;
    int64_t expiresInSeconds = 0;

    friend bool operator==(const PairingChallenge&, const PairingChallenge&) = default;
};

/** What redeeming a pairing code gives. */
struct PairedSession {
    StoredTokens tokens;
    MeProfile profile;

    friend bool operator==(const PairedSession&, const PairedSession&) = default;
};

/** The service's answer to a handle check; `reason` exactly as received. */
struct HandleAvailability {
    bool available = false;
    std::optional<std::string> reason;

    friend bool operator==(const HandleAvailability&, const HandleAvailability&) = default;
};

enum class AccountDeletionResult { Deleted, AlreadyGone, WrongPassword };

/**
 * The error of every account call but the profile ones. It carries no user text: callers
 * phrase their own. Equal when the kind is, and for Server the status too.
 */
class AuthError : public std::exception {
public:
    enum class Kind { Server, BadCredentials, BetaFull, Network, PairingExpired };

    explicit AuthError(Kind kind, int64_t status = 0) noexcept
        : mKind(kind), mStatus(kind == Kind::Server ? status : 0) {}
    static AuthError server(int64_t status) noexcept { return AuthError(Kind::Server, status); }

    [[nodiscard]] Kind kind() const noexcept { return mKind; }
    /** The HTTP status of a Server error; 0 for the other kinds. */
    [[nodiscard]] int64_t status() const noexcept { return mStatus; }
    [[nodiscard]] const char* what() const noexcept override;

    friend bool operator==(const AuthError& a, const AuthError& b) noexcept {
        return a.mKind == b.mKind && a.mStatus == b.mStatus;
    }

private:
    Kind mKind;
    int64_t mStatus;
};

/** The error of the profile calls, with one fixed user message per kind. */
class ProfileUpdateError : public std::exception {
public:
    enum class Kind {
        Server,
        Taken,
        Invalid,
        Reserved,
        InvalidDisplayName,
        TooLarge,
        Unreadable,
        AvatarsOff,
        SignedOut,
        Network,
        TooManyChanges,
    };

    explicit ProfileUpdateError(Kind kind, int64_t status = 0) noexcept
        : mKind(kind), mStatus(kind == Kind::Server ? status : 0) {}
    static ProfileUpdateError server(int64_t status) noexcept {
        return ProfileUpdateError(Kind::Server, status);
    }

    /**
     * The error for a profile call answered outside 200-299: the status, and for 400, 429 and
     * 503 the service's {"error": code} body, pick the kind. Never throws but bad_alloc.
     */
    [[nodiscard]] static ProfileUpdateError from(int64_t status, const QByteArray& body);

    [[nodiscard]] Kind kind() const noexcept { return mKind; }
    [[nodiscard]] int64_t status() const noexcept { return mStatus; }
    /** The user message of the kind. */
    [[nodiscard]] std::string_view message() const noexcept;
    [[nodiscard]] const char* what() const noexcept override;

    friend bool operator==(const ProfileUpdateError& a, const ProfileUpdateError& b) noexcept {
        return a.mKind == b.mKind && a.mStatus == b.mStatus;
    }

private:
    Kind mKind;
    int64_t mStatus;
};

/**
 * The service's JSON records. Decoders read the body of a 2xx answer strictly and throw
 * LibraryEditJsonError naming what was wrong (not JSON, not an object, a required member
 * missing, null or of another type, an optional member of another type, an integer outside
 * 64 bits). Encoders write compact JSON with the members in the documented order and absent
 * values left out. Any thread.
 */
namespace AccountJson {

[[nodiscard]] StoredTokens tokenResponse(const QByteArray& body);
[[nodiscard]] MeProfile meResponse(const QByteArray& body);
[[nodiscard]] PairingChallenge pairStartResponse(const QByteArray& body);
[[nodiscard]] PairedSession pairRedeemResponse(const QByteArray& body);
/** The suggested handle. */
[[nodiscard]] std::string suggestionResponse(const QByteArray& body);
[[nodiscard]] HandleAvailability availabilityResponse(const QByteArray& body);

[[nodiscard]] QByteArray loginBody(std::string_view email, std::string_view password);
[[nodiscard]] QByteArray refreshBody(std::string_view refreshToken);
[[nodiscard]] QByteArray registerBody(std::string_view email, std::string_view password,
                                      std::string_view displayName, std::string_view handle);
[[nodiscard]] QByteArray deleteBody(std::string_view password);
[[nodiscard]] QByteArray redeemBody(std::string_view code);
[[nodiscard]] QByteArray profileBody(const std::optional<std::string>& handle,
                                     const std::optional<std::string>& displayName);

} // namespace AccountJson

} // namespace vorrata
