#pragma once

#include "audio/LoudnessMeter.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vorrata::test {

/** Interleaved float PCM with its format. */
struct Pcm {
    double sampleRate = 48000;
    int channels = 2;
    std::vector<float> samples;

    [[nodiscard]] size_t frames() const { return samples.size() / static_cast<size_t>(channels); }
};

/**
 * Something that loads a meter like music does: a few detuned partials and filtered noise
 * under a phrase envelope with loud and quiet passages, a different mix per channel, so
 * both gates and the interpolator have work to do. Deterministic for a seed.
 */
Pcm musicLikePcm(double seconds, double sampleRate, int channels, uint32_t seed);

/** A sine of `hz` at `amplitude` (linear) and `phase` (radians) on every channel. */
Pcm sinePcm(double seconds, double sampleRate, int channels, double hz, double amplitude,
            double phase = 0);

/**
 * The signal that `sox -n <args...>` makes, as 32-bit float at `sampleRate` and
 * `channels`; `effects` follow the output file (e.g. {"synth", "20", "sine", "1000"}).
 * Throws std::runtime_error when sox fails.
 */
Pcm soxPcm(double sampleRate, int channels, const std::vector<std::string>& effects);

/** Joins PCM of one format end to end. */
Pcm concatenate(const std::vector<Pcm>& parts);

/** Writes a 32-bit float WAV file. Throws std::runtime_error when it cannot be written. */
void writeFloatWav(const std::filesystem::path& path, const Pcm& pcm);

/**
 * The reference measurement of `pcm` by libebur128 (integrated loudness and true peak in
 * dB; absent where it reports none).
 */
LoudnessResult referenceLoudness(const Pcm& pcm);

/** Feeds `pcm` to a fresh meter in one call and returns its result. */
LoudnessResult measurePcm(const Pcm& pcm);

} // namespace vorrata::test
