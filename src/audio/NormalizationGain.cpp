/*
 * Turns measured loudness into a playback gain and decides from the queue order whether the
 * album's or the track's own values apply. usesAlbumGain looks for an album neighbour through
 * follows, and its answer suits the useAlbum argument of the second gain overload, which picks the
 * values and leaves the arithmetic to the first.
 */
#include "audio/NormalizationGain.h"

#include <algorithm>
#include <cstdint>

namespace vorrata::Normalization {

NormalizationGain gain(std::optional<double> loudnessLufs, std::optional<double> peakDb,
                       double targetLufs) noexcept {
    if (!loudnessLufs) {
        return NormalizationGain::unity();
    }
    // For target -16, loudness -30 asks for 14 dB and gets 12; a peak of -8 then reaches 4, so the
    // limiter runs. Loudness -10 gives -6 dB without it.
    const double g = std::min(kMaxGainDb, targetLufs - *loudnessLufs);
    const bool limiter = g > 0 && peakDb.value_or(0.0) + g > kLimiterCeilingDb;
    return {g, limiter};
}

NormalizationGain gain(const TrackLoudness& loudness, bool useAlbum, double targetLufs) noexcept {
    // An unknown album peak is not replaced by the track's; it counts as 0 dB.
    if (useAlbum && loudness.albumLoudnessLufs) {
        return gain(loudness.albumLoudnessLufs, loudness.albumPeakDb, targetLufs);
    }
    return gain(loudness.loudnessLufs, loudness.truePeakDb, targetLufs);
}

namespace {

// Track and disc numbers come from tags: the largest one has no successor.
bool isSuccessor(int64_t a, int64_t b) noexcept {
    return b < INT64_MAX && a == b + 1;
}

} // namespace

bool follows(const QueueSlot& x, const QueueSlot& y) noexcept {
    if (x.albumId != y.albumId || !x.trackNumber || !y.trackNumber) {
        return false;
    }
    const int64_t xDisc = x.discNumber.value_or(1);
    const int64_t yDisc = y.discNumber.value_or(1);
    if (xDisc == yDisc && isSuccessor(*x.trackNumber, *y.trackNumber)) {
        return true;
    }
    // The previous disc's last track number is not checked: disc 2 track 1 follows any numbered
    // track of disc 1.
    return *x.trackNumber == 1 && isSuccessor(xDisc, yDisc);
}

bool usesAlbumGain(const std::vector<QueueSlot>& slots, int64_t index, bool shuffling) noexcept {
    const auto count = static_cast<int64_t>(slots.size());
    if (shuffling || index < 0 || index >= count) {
        return false;
    }
    if (index > 0 && follows(slots[index], slots[index - 1])) {
        return true;
    }
    return index + 1 < count && follows(slots[index + 1], slots[index]);
}

} // namespace vorrata::Normalization
