/*
 * Smooths band levels for a segment meter. `advance` first lets large rises through at once, then
 * runs the whole ticks that have passed, each one a decay step, and publishes the envelope as
 * `levels`, which `litSegments` turns into counts.
 */
#include "audio/SyncedMeter.h"

#include <algorithm>
#include <cmath>

namespace vorrata {

void MeterSmoother::attack(const std::vector<float>& input, float threshold) {
    const size_t n = std::min(input.size(), levels.size());
    for (size_t i = 0; i < n; ++i) {
        const float a = std::clamp(input[i], 0.0f, 1.0f);
        if (a >= levels[i] + threshold) {
            levels[i] = a;
        }
    }
}

void MeterSmoother::step(const std::optional<std::vector<float>>& input) {
    for (size_t i = 0; i < levels.size(); ++i) {
        if (input) {
            // Bands beyond the end of a short input count as silent and decay.
            const float v = i < input->size() ? std::clamp((*input)[i], 0.0f, 1.0f) : 0.0f;
            levels[i] = std::max(levels[i] * 0.85f, v);
        } else {
            levels[i] *= 0.8f;
        }
    }
}

SyncedMeter::SyncedMeter(int bands)
    : envelope{std::vector<float>(std::max(bands, 0), 0.0f)}, levels(std::max(bands, 0), 0.0f) {}

void SyncedMeter::advance(const std::optional<std::vector<float>>& input, double dt) {
    if (input) {
        envelope.attack(*input, kAttackStep);
    }
    // Time short of a tick is carried over: 0.25 s runs two ticks and leaves 0.05 s. At the cap
    // the rest is dropped, so a long stall leaves no backlog for later calls.
    double acc = std::max(dt, 0.0) + sinceTick;
    int ticks = 0;
    while (acc >= kTick) {
        envelope.step(input);
        acc -= kTick;
        if (++ticks == kMaxTicksPerAdvance) {
            acc = 0;
            break;
        }
    }
    sinceTick = acc;
    levels = envelope.levels;
}

std::vector<int> SyncedMeter::litSegments() const {
    std::vector<int> lit;
    litSegments(lit);
    return lit;
}

void SyncedMeter::litSegments(std::vector<int>& lit) const {
    lit.resize(levels.size());
    for (size_t band = 0; band < levels.size(); ++band) {
        // A level of 0.75 gives 4.5, which lights 5 segments.
        lit[band] = static_cast<int>(std::lround(std::clamp(levels[band], 0.0f, 1.0f) * kSegments));
    }
}

} // namespace vorrata
