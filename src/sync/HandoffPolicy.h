#pragma once

#include "library/Track.h"
#include "sync/SyncRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorrata {

/** Library songs by id; ids the library does not hold are absent. */
using SongsById = std::unordered_map<std::string, Track>;

/** Another device's session offered to continue here. */
struct PickupOffer {
    PlaybackSessionDto session;
    /** The local song of the session's current entry; absent when out of range or not here. */
    std::optional<Track> track;
    int64_t total = 0;
    /** Queue entries whose song is here, repeats counted each time. */
    int64_t availableCount = 0;
    std::optional<std::string> sourceDeviceId;
    std::optional<std::string> sourceDeviceName;

    /** Offers of one remote session share their identity. */
    [[nodiscard]] const std::string& id() const noexcept { return session.sessionId; }
    [[nodiscard]] int64_t missingCount() const noexcept {
        return total > availableCount ? total - availableCount : 0;
    }

    bool operator==(const PickupOffer&) const = default;
};

/** What the local player gets when an offer is taken. */
struct ResumePlan {
    /** The queue's local songs in queue order; never empty. */
    std::vector<Track> tracks;
    /** Start position in `tracks`. */
    int64_t index = 0;
    int64_t positionMs = 0;
    /** Queue entries left out. */
    int64_t skipped = 0;

    bool operator==(const ResumePlan&) const = default;
};

/** The pure rules of picking up another device's session. */
namespace HandoffPolicy {

/** Sessions written longer ago than this are not offered (six hours). */
inline constexpr int64_t maxSessionAgeMs = 21'600'000;
/** No offer for this long after this computer was paused from another device. */
inline constexpr int64_t awayWindowMs = 12'000;

[[nodiscard]] bool shouldOffer(const PlaybackSessionDto& session, int64_t nowMs,
                               const std::optional<std::string>& handledSessionId,
                               int64_t awayUntilMs);

/** None without a queue or when none of its songs is here. */
[[nodiscard]] std::optional<PickupOffer> makeOffer(const PlaybackSessionDto& session,
                                                   const SongsById& songs,
                                                   std::optional<std::string> sourceDeviceId,
                                                   std::optional<std::string> sourceDeviceName);

/**
 * Starts at the session's current song and position when it is here, else at the next song
 * here from its beginning, else at the first song here. None when no song is here.
 */
[[nodiscard]] std::optional<ResumePlan> resumePlan(const PlaybackSessionDto& session,
                                                   const SongsById& songs);

/** `nowMs` + `awayWindowMs`, held at the largest time instead of wrapping. */
[[nodiscard]] int64_t awayUntil(int64_t nowMs) noexcept;

} // namespace HandoffPolicy

} // namespace vorrata
