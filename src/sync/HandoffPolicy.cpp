/*
 * Decides whether a playback session is worth offering here, what the offer holds, and which local
 * tracks resume it. Songs are matched by id against the SongsById map, and the three functions
 * that take a session turn down a missing or empty queue. No state is kept: the caller holds the
 * handled session id and the away limit, which awayUntil computes and shouldOffer compares with
 * the current time.
 */
#include "sync/HandoffPolicy.h"

#include <limits>

namespace vorrata::HandoffPolicy {

bool shouldOffer(const PlaybackSessionDto& session, int64_t nowMs,
                 const std::optional<std::string>& handledSessionId, int64_t awayUntilMs) {
    if (nowMs < awayUntilMs) {
        return false;
    }
    if (!session.queue || session.queue->empty()) {
        return false;
    }
    if (handledSessionId && *handledSessionId == session.sessionId) {
        return false;
    }
    // Only a corrupt timestamp is so far off that the age does not fit: it counts as too old.
    int64_t age = 0;
    if (__builtin_sub_overflow(nowMs, session.timestamp, &age)) {
        return false;
    }
    // A session exactly maxSessionAgeMs old still passes.
    return age <= maxSessionAgeMs;
}

std::optional<PickupOffer> makeOffer(const PlaybackSessionDto& session, const SongsById& songs,
                                     std::optional<std::string> sourceDeviceId,
                                     std::optional<std::string> sourceDeviceName) {
    if (!session.queue || session.queue->empty()) {
        return std::nullopt;
    }
    const auto& queue = *session.queue;
    int64_t available = 0;
    for (const auto& id : queue) {
        // Entries are counted, not distinct songs: a song queued twice adds two, which keeps the
        // number comparable with the queue size in the offer.
        available += songs.count(id) > 0 ? 1 : 0;
    }
    if (available == 0) {
        return std::nullopt;
    }
    std::optional<Track> track;
    // The index may lie outside the queue. Then, or when the current song is not here, the offer
    // is still made, without a track. The sign test precedes the cast, since -1 would become a
    // huge unsigned number.
    if (session.index >= 0 && static_cast<uint64_t>(session.index) < queue.size()) {
        if (const auto found = songs.find(queue[static_cast<size_t>(session.index)]);
            found != songs.end()) {
            track = found->second;
        }
    }
    return PickupOffer{session,   std::move(track),          static_cast<int64_t>(queue.size()),
                       available, std::move(sourceDeviceId), std::move(sourceDeviceName)};
}

std::optional<ResumePlan> resumePlan(const PlaybackSessionDto& session, const SongsById& songs) {
    if (!session.queue || session.queue->empty()) {
        return std::nullopt;
    }
    const auto& queue = *session.queue;
    ResumePlan plan;
    // Where each queue entry lands in `tracks`, or -1 when its song is not here.
    std::vector<int64_t> positions;
    positions.reserve(queue.size());
    for (const auto& id : queue) {
        const auto found = songs.find(id);
        if (found == songs.end()) {
            positions.push_back(-1);
        } else {
            positions.push_back(static_cast<int64_t>(plan.tracks.size()));
            plan.tracks.push_back(found->second);
        }
    }
    if (plan.tracks.empty()) {
        return std::nullopt;
    }
    const auto n = static_cast<int64_t>(queue.size());
    const int64_t i = session.index;
    if (i >= 0 && i < n) {
        // With queue A, B, C and B missing, positions are 0, -1, 1. From session index 1 the scan
        // passes B and stops at C, so plan.index is 1 and positionMs 0: the saved position belongs
        // to B and is used only when the current song itself is here.
        for (int64_t j = i; j < n; ++j) {
            if (positions[static_cast<size_t>(j)] >= 0) {
                plan.index = positions[static_cast<size_t>(j)];
                plan.positionMs = j == i ? session.positionMs : 0;
                break;
            }
        }
    }
    // Without a current song here or after it, the plan starts at the first song here.
    plan.skipped = n - static_cast<int64_t>(plan.tracks.size());
    return plan;
}

int64_t awayUntil(int64_t nowMs) noexcept {
    int64_t until = 0;
    // Near the top of the range the sum is capped at the largest int64_t; a wrapped, negative
    // limit would read as long past in shouldOffer.
    return __builtin_add_overflow(nowMs, awayWindowMs, &until) ? std::numeric_limits<int64_t>::max()
                                                               : until;
}

} // namespace vorrata::HandoffPolicy
