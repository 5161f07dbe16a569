#pragma once

#include "library/Normalization.h"
#include "library/TrackLoudness.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vorrata {

/** The gain a deck applies to one track, and whether its peak limiter must run. */
struct NormalizationGain {
    double gainDb = 0;
    bool limiterOn = false;

    /** 0 dB, limiter off. */
    [[nodiscard]] static NormalizationGain unity() noexcept { return {}; }

    friend bool operator==(const NormalizationGain&, const NormalizationGain&) = default;
};

namespace Normalization {

/** The loudness every track is played at. */
inline constexpr double kTargetLufs = -16.0;
/** A boosted peak above this needs the limiter. */
inline constexpr double kLimiterCeilingDb = -1.0;
/** The largest boost. */
inline constexpr double kMaxGainDb = 12.0;

/**
 * target − loudness, at most +12 dB (no lower bound); the limiter runs only when the gain
 * boosts and the peak (0 dB when unknown) plus the gain goes above -1 dBFS. Without a
 * loudness: unity. Pure; any thread.
 */
[[nodiscard]] NormalizationGain gain(std::optional<double> loudnessLufs,
                                     std::optional<double> peakDb, double targetLufs) noexcept;

/**
 * The album's loudness and peak when `useAlbum` and the album loudness is known, else the
 * track's own. Pure; any thread.
 */
[[nodiscard]] NormalizationGain gain(const TrackLoudness& loudness, bool useAlbum,
                                     double targetLufs) noexcept;

/**
 * True when `x` is the album-order successor of `y`: same album, both with track numbers,
 * and the next track on the same disc or track 1 of the next disc (no disc counts as 1).
 */
[[nodiscard]] bool follows(const QueueSlot& x, const QueueSlot& y) noexcept;

/**
 * True when the track at `index` plays right after its album predecessor or right before
 * its album successor; never while shuffling or for an index outside the queue.
 */
[[nodiscard]] bool usesAlbumGain(const std::vector<QueueSlot>& slots, int64_t index,
                                 bool shuffling) noexcept;

} // namespace Normalization

} // namespace vorrata
