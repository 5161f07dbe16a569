/*
 * Keeps at most one pairing window and gives up its name once, to a caller presenting the matching
 * secret. A single variant holds either nothing, the session or the last paired phone, so opening,
 * closing and marking each replace what was there. An accepted attempt empties it, and the status
 * reads Paired only after markPaired is called. The caller supplies the time, and expiry is worked
 * out when asked, without a timer.
 */
#include "server/PairingDesk.h"

#include "server/PairLink.h"

namespace vorrata {

PairingSession PairingSession::make(std::string secret, std::string name,
                                    std::optional<std::string> accountCode, int64_t now) {
    return PairingSession{std::move(secret), std::move(name), std::move(accountCode),
                          now + kLifetimeMs, false};
}

bool PairingSession::secretsMatch(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) {
        return false;
    }
    // Differing bits gather here and the loop has no early exit, so the time does not tell where
    // the first mismatch lies.
    unsigned char difference = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

PairingSession PairingDesk::open(int64_t now, std::string name,
                                 std::optional<std::string> accountCode) {
    // The secret comes from the kernel, so it is made before the lock is taken.
    PairingSession session =
        PairingSession::make(ServerPin::newSecret(), std::move(name), std::move(accountCode), now);
    std::lock_guard lock(mMutex);
    mState = session;
    return session;
}

void PairingDesk::setName(std::string name) {
    std::lock_guard lock(mMutex);
    if (auto* session = std::get_if<PairingSession>(&mState)) {
        session->name = std::move(name);
    }
}

void PairingDesk::close() {
    std::lock_guard lock(mMutex);
    mState = std::monostate{};
}

PairingStatus PairingDesk::status(int64_t now) const {
    std::lock_guard lock(mMutex);
    if (const auto* session = std::get_if<PairingSession>(&mState)) {
        // The end is exclusive: a session opened at 1,000 is already expired at 301,000.
        if (session->isExpired(now)) {
            return PairingStatus{PairingStatus::Kind::Expired, 0, {}};
        }
        return PairingStatus{PairingStatus::Kind::Open, session->expiresAt, {}};
    }
    if (const auto* paired = std::get_if<Paired>(&mState)) {
        return PairingStatus{PairingStatus::Kind::Paired, 0, paired->deviceId};
    }
    return PairingStatus{};
}

PairingAttempt PairingDesk::attempt(std::string_view secret, int64_t now) {
    std::lock_guard lock(mMutex);
    auto* session = std::get_if<PairingSession>(&mState);
    // Judging and consuming share one lock, so two threads presenting the same secret cannot both
    // be accepted.
    if (!session || session->used || session->isExpired(now) ||
        !PairingSession::secretsMatch(secret, session->secret)) {
        return std::nullopt;
    }
    // The name must be moved out first, because the next assignment destroys the session that
    // `session` points to.
    std::string name = std::move(session->name);
    mState = std::monostate{};
    return name;
}

void PairingDesk::markPaired(std::string deviceId) {
    std::lock_guard lock(mMutex);
    mState = Paired{std::move(deviceId)};
}

} // namespace vorrata
