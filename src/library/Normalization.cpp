/*
 * Averages track loudness as energy, weighted by duration, into one album value alongside the
 * highest peak.
 */
#include "library/Normalization.h"

#include <algorithm>
#include <cmath>

namespace vorrata::Normalization {

std::optional<AlbumLoudness> albumLoudness(const std::vector<LoudnessSample>& samples) noexcept {
    double weightedEnergy = 0;
    double totalWeight = 0;
    double plainEnergy = 0;
    int64_t withLoudness = 0;
    std::optional<double> peak;
    for (const auto& sample : samples) {
        // One unmeasured sample voids the whole album's result.
        if (!sample.measured) {
            return std::nullopt;
        }
        // Taken before the loudness check, so a sample without lufs still counts towards the peak.
        if (sample.peakDb) {
            peak = peak ? std::max(*peak, *sample.peakDb) : *sample.peakDb;
        }
        if (!sample.lufs) {
            continue;
        }
        // Decibels are logarithmic: -10 and -20 become 0.1 and 0.01, which at equal durations
        // average to about -12.6, not -15.
        const double energy = std::pow(10.0, *sample.lufs / 10.0);
        const double weight = sample.durationMs >= 1 ? static_cast<double>(sample.durationMs) : 0;
        weightedEnergy += weight * energy;
        totalWeight += weight;
        plainEnergy += energy;
        ++withLoudness;
    }
    if (withLoudness == 0) {
        return std::nullopt;
    }
    // Without any positive duration, equal weighting avoids dividing by zero.
    const double meanEnergy = totalWeight > 0 ? weightedEnergy / totalWeight
                                              : plainEnergy / static_cast<double>(withLoudness);
    return AlbumLoudness{10.0 * std::log10(meanEnergy), peak.value_or(0.0)};
}

} // namespace vorrata::Normalization
