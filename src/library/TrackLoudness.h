#pragma once

#include <optional>

namespace vorrata {

/** A song's four loudness figures, apart from the song (the player looks them up by id). */
struct TrackLoudness {
    std::optional<double> loudnessLufs;
    std::optional<double> truePeakDb;
    std::optional<double> albumLoudnessLufs;
    std::optional<double> albumPeakDb;

    friend bool operator==(const TrackLoudness&, const TrackLoudness&) = default;
};

} // namespace vorrata
