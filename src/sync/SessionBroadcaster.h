#pragma once

#include "sync/SyncRecords.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

/** What the local player is doing at one moment, as the application reports it. */
struct PlaybackSessionSnapshot {
    /** Song ids of the play queue, in queue order. */
    std::vector<std::string> queueIds;
    /** Position of the current song in `queueIds`. */
    int64_t index = 0;
    bool isPlaying = false;
    bool shuffle = false;
    /** The wire string ("OFF", "ALL", "ONE"), passed through unchanged. */
    std::string repeatMode = "OFF";
    int64_t positionMs = 0;
    /** The wire string of what the queue was started from, passed through unchanged. */
    std::string contextType = "NONE";
    std::optional<std::string> contextId;
    std::optional<std::string> contextName;

    bool operator==(const PlaybackSessionSnapshot&) const = default;
};

/**
 * Decides once per push tick whether this computer's session goes to the relay: a new queue
 * gets a new session id, a change of position in the queue, play state, shuffle, repeat or
 * context goes out at once, a playing session repeats itself every `heartbeatMs`, and after a
 * reconnection the queue goes out again without posing as a new state. A plain value; main
 * thread.
 */
class SessionBroadcaster {
public:
    SessionBroadcaster(std::function<std::string()> makeSessionId, int64_t heartbeatMs);

    /** The next update carries the queue (called at every new connection). */
    void requestQueueResend() noexcept { mResendQueue = true; }

    /**
     * The update to send now, if any. A given update already counts as sent. Nothing changes
     * without a snapshot or with an empty queue.
     */
    std::optional<PlaybackSessionDto> decide(const std::optional<PlaybackSessionSnapshot>& snapshot,
                                             int64_t nowMs);

    [[nodiscard]] const std::string& sessionId() const noexcept { return mSessionId; }
    [[nodiscard]] int64_t lastPushAtMs() const noexcept { return mLastPushAtMs; }
    [[nodiscard]] int64_t lastTimestampMs() const noexcept { return mLastTimestampMs; }
    [[nodiscard]] bool resendPending() const noexcept { return mResendQueue; }

    bool operator==(const SessionBroadcaster& other) const;

private:
    struct ChangeKey {
        int64_t index = 0;
        bool isPlaying = false;
        bool shuffle = false;
        std::string repeatMode;
        std::string contextType;
        std::optional<std::string> contextId;

        bool operator==(const ChangeKey&) const = default;
    };

    std::function<std::string()> mMakeSessionId;
    int64_t mHeartbeatMs;
    std::string mSessionId;
    std::vector<std::string> mLastQueueIds;
    std::optional<ChangeKey> mLastKey;
    int64_t mLastPushAtMs = 0;
    int64_t mLastTimestampMs = 0;
    bool mResendQueue = false;
};

} // namespace vorrata
