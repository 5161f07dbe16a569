#pragma once

#include <optional>
#include <vector>

namespace vorrata {

/** The spectrum meter's envelope: one level 0 ... 1 per band. A plain value. */
struct MeterSmoother {
    std::vector<float> levels;

    /** Raises each band that `input` covers to its (clamped) input when that is at least
     * `threshold` higher. */
    void attack(const std::vector<float>& input, float threshold);

    /**
     * One 0.1 s tick: with input, each band falls by 15 % but not below its input (bands
     * beyond the input take 0); without input, each band falls by 20 %.
     */
    void step(const std::optional<std::vector<float>>& input);
};

} // namespace vorrata
