/*
 * Turns a player snapshot and the current time into the next session update, or into nothing, by
 * comparing them with what the last update left behind. The decision comes first and leaves early
 * without touching any state; only once an update is certain are the queue, key and times stored
 * and the record built from them. A later call therefore compares against the last update handed
 * out, not the last snapshot seen.
 */
#include "sync/SessionBroadcaster.h"

namespace vorrata {

SessionBroadcaster::SessionBroadcaster(std::function<std::string()> makeSessionId,
                                       int64_t heartbeatMs)
    : mMakeSessionId(std::move(makeSessionId)), mHeartbeatMs(heartbeatMs) {}

// The id maker is left out, since two std::function objects cannot be compared.
bool SessionBroadcaster::operator==(const SessionBroadcaster& other) const {
    return mHeartbeatMs == other.mHeartbeatMs && mSessionId == other.mSessionId &&
           mLastQueueIds == other.mLastQueueIds && mLastKey == other.mLastKey &&
           mLastPushAtMs == other.mLastPushAtMs && mLastTimestampMs == other.mLastTimestampMs &&
           mResendQueue == other.mResendQueue;
}

std::optional<PlaybackSessionDto>
SessionBroadcaster::decide(const std::optional<PlaybackSessionSnapshot>& snapshot, int64_t nowMs) {
    if (!snapshot || snapshot->queueIds.empty()) {
        return std::nullopt;
    }
    const bool queueChanged = snapshot->queueIds != mLastQueueIds;
    const bool includeQueue = queueChanged || mResendQueue;
    const ChangeKey key{snapshot->index,      snapshot->isPlaying,   snapshot->shuffle,
                        snapshot->repeatMode, snapshot->contextType, snapshot->contextId};
    const bool keyChanged = !mLastKey || *mLastKey != key;
    // True when only the resend request calls for an update. On the first accepted snapshot
    // mLastKey is empty, so keyChanged holds and this is false.
    const bool quietResend = !queueChanged && mResendQueue && !keyChanged;

    bool full = false;
    if (snapshot->isPlaying) {
        // Times from a corrupt clock may lie further apart than 64 bits hold: the true
        // difference's sign still tells whether the heartbeat is due.
        int64_t age = 0;
        const bool heartbeatDue = __builtin_sub_overflow(nowMs, mLastPushAtMs, &age)
                                      ? nowMs > mLastPushAtMs
                                      : age >= mHeartbeatMs;
        if (!includeQueue && !keyChanged && !heartbeatDue) {
            return std::nullopt;
        }
        // A quiet resend leaves the heartbeat's rhythm alone: with a heartbeat of 10000 and the
        // last push at 50000, a resend at 53000 carries timestamp 50000, and the next heartbeat is
        // still due at 60000.
        full = !(quietResend && !heartbeatDue);
    } else if (!quietResend) {
        if (!includeQueue && !keyChanged) {
            return std::nullopt;
        }
        full = true;
    }

    if (queueChanged) {
        mLastQueueIds = snapshot->queueIds;
        mSessionId = mMakeSessionId ? mMakeSessionId() : std::string();
    }
    mLastKey = key;
    mResendQueue = false;
    if (full) {
        mLastPushAtMs = nowMs;
        mLastTimestampMs = nowMs;
    }

    PlaybackSessionDto session;
    session.sessionId = mSessionId;
    if (includeQueue) {
        session.queue = snapshot->queueIds;
    }
    session.index = snapshot->index;
    session.contextType = snapshot->contextType;
    session.contextId = snapshot->contextId;
    session.contextName = snapshot->contextName;
    session.shuffle = snapshot->shuffle;
    session.repeatMode = snapshot->repeatMode;
    session.positionMs = snapshot->positionMs;
    session.isPlaying = snapshot->isPlaying;
    session.timestamp = full ? nowMs : mLastTimestampMs;
    return session;
}

} // namespace vorrata
