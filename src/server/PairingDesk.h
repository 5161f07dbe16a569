#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vorrata {

/** One pairing window: a one-time secret, the name the user gave the phone, five minutes. */
struct PairingSession {
    static constexpr int64_t kLifetimeMs = 300'000;

    std::string secret;
    std::string name;
    std::optional<std::string> accountCode;
    int64_t expiresAt = 0;
    bool used = false;

    /** A fresh session opened at `now` (ms since 1970). */
    [[nodiscard]] static PairingSession make(std::string secret, std::string name,
                                             std::optional<std::string> accountCode, int64_t now);

    [[nodiscard]] bool isExpired(int64_t now) const noexcept { return now >= expiresAt; }

    /**
     * Whether two secrets are the same bytes, in time that depends only on the length. Texts of
     * different lengths never match; two empty texts do.
     */
    [[nodiscard]] static bool secretsMatch(std::string_view a, std::string_view b) noexcept;

    bool operator==(const PairingSession&) const = default;
};

/** The verdict on a presented secret: the session's name, or absent for every refusal. */
using PairingAttempt = std::optional<std::string>;

/** What the desktop's pairing panel sees. */
struct PairingStatus {
    enum class Kind { None, Open, Paired, Expired };
    Kind kind = Kind::None;
    /** Open: when the session closes. */
    int64_t expiresAt = 0;
    /** Paired: the phone that paired last. */
    std::string deviceId;

    bool operator==(const PairingStatus&) const = default;
};

/**
 * The desktop side of pairing: at most one session, judged under one lock that is never held
 * across a call out. The pair endpoint reaches it from the server's threads, the desktop from
 * its own; every operation may be called from any thread.
 */
class PairingDesk {
public:
    PairingDesk() = default;
    PairingDesk(const PairingDesk&) = delete;
    PairingDesk& operator=(const PairingDesk&) = delete;

    /**
     * Opens a new session at `now` with a fresh secret, replacing whatever was there (an open
     * session, a remembered pairing). Returns a copy of it.
     */
    PairingSession open(int64_t now, std::string name, std::optional<std::string> accountCode);
    /** Renames the open session (even an expired one); does nothing in any other state. */
    void setName(std::string name);
    /** Back to no session. */
    void close();
    /** The state at `now`; an expired session reads Expired and is kept. */
    [[nodiscard]] PairingStatus status(int64_t now) const;
    /**
     * Judges a presented secret. Accepting consumes the session (the desk reads None); every
     * refusal leaves the desk exactly as it was.
     */
    PairingAttempt attempt(std::string_view secret, int64_t now);
    /** Remembers the phone that just paired. */
    void markPaired(std::string deviceId);

private:
    struct Paired {
        std::string deviceId;
    };
    using State = std::variant<std::monostate, PairingSession, Paired>;

    mutable std::mutex mMutex; // guards mState
    State mState;
};

} // namespace vorrata
