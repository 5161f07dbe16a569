#pragma once

#include "audio/MeterSmoother.h"

#include <optional>
#include <vector>

namespace vorrata {

/**
 * Meter ballistics on a fixed 0.1 s tick with an instant attack: a rise of at least one
 * segment shows at once, smaller rises and all falls happen on ticks. At most ten ticks run
 * per advance, so a stall never replays more than a second of decay. A plain value, used on
 * one thread.
 */
struct SyncedMeter {
    static constexpr int kSegments = 6;
    static constexpr float kAttackStep = 1.0f / 6.0f;
    static constexpr double kTick = 0.1;
    static constexpr int kMaxTicksPerAdvance = 10;

    MeterSmoother envelope;
    double sinceTick = 0;
    std::vector<float> levels;

    /** A meter of `bands` bands, all at 0. */
    explicit SyncedMeter(int bands = 0);

    /** Feeds `input` (or nothing) after `dt` seconds (negative counts as 0). */
    void advance(const std::optional<std::vector<float>>& input, double dt);

    /** Lit segments 0 ... 6 of each level (clamped, rounded half away from zero). */
    [[nodiscard]] std::vector<int> litSegments() const;
    /** The same counts into `lit` (resized; a kept buffer is reused). */
    void litSegments(std::vector<int>& lit) const;
};

} // namespace vorrata
