#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

/** One song of an album as the loudness of the whole album sees it. */
struct LoudnessSample {
    std::optional<double> lufs;   // integrated loudness, LUFS
    std::optional<double> peakDb; // true peak, dBFS
    int64_t durationMs = 0;
    bool measured = false; // the stored measurement belongs to the file as it is now

    friend bool operator==(const LoudnessSample&, const LoudnessSample&) = default;
};

/** A queue entry's place in its album; neighbouring slots decide album gain. */
struct QueueSlot {
    std::string albumId;
    std::optional<int64_t> discNumber;
    std::optional<int64_t> trackNumber;

    friend bool operator==(const QueueSlot&, const QueueSlot&) = default;
};

/** An album's loudness and the largest peak among its songs. */
struct AlbumLoudness {
    double lufs = 0;
    double peakDb = 0;

    friend bool operator==(const AlbumLoudness&, const AlbumLoudness&) = default;
};

/*
 * Loudness rules shared by the player, the library database and the manifest. Pure
 * functions over plain values; any thread.
 */
namespace Normalization {

/** Version of the loudness analysis; a stored measurement with another version is stale. */
inline constexpr int64_t kLoudnessVersion = 1;

/**
 * The loudness of an album from one sample per song: the duration-weighted mean of the
 * songs' energies (not of their dB values), and the largest peak of any song (0 when
 * none has one). Songs of length below 1 ms weigh nothing; when nothing weighs, every
 * song with a loudness counts once. Returns nullopt when a song's measurement is not
 * current or no song has a loudness. Never throws.
 */
[[nodiscard]] std::optional<AlbumLoudness>
albumLoudness(const std::vector<LoudnessSample>& samples) noexcept;

} // namespace Normalization

} // namespace vorrata
