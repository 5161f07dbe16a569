/*
 * Builds interleaved float test signals and measures them in two ways that can be compared. Two
 * generators compute their samples here, while the sox one runs the external program, lets it
 * write raw floats to a temporary file and reads them back. Signals can then be joined, written
 * out as WAV, or measured by libebur128 and by the project's own meter. Each function works only
 * on its arguments and its own local state, so calls need no particular order.
 */
#include "audio/LoudnessSignals.h"

#include "support/ReferenceDecode.h"
#include "support/Process.h"
#include "support/TestEnvironment.h"

#include <ebur128.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <random>
#include <stdexcept>

namespace vorrata::test {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Shifts the value out low byte first, so the file layout does not depend on the host's byte
// order. 48000 (0xBB80) in 4 bytes becomes 80 BB 00 00; with 2 bytes the upper half is dropped.
void putLe(std::ofstream& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

} // namespace

Pcm musicLikePcm(double seconds, double sampleRate, int channels, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> noise(0.0, 1.0);
    const auto frames = static_cast<size_t>(seconds * sampleRate);

    // A new chord every half second; a new dynamic level every two seconds, sometimes very
    // quiet so that the relative gate drops those blocks.
    constexpr double kChordSeconds = 0.5;
    constexpr double kPhraseSeconds = 2.0;
    std::vector<std::array<double, 3>> chords;
    // Runs past the end by one chord so that indexing by time stays in range: 1 second makes 3
    // chords, though its last frame needs only index 1. All draws share one generator, so
    // reordering them changes the signal for a given seed.
    for (double t = 0; t < seconds + kChordSeconds; t += kChordSeconds) {
        // The floor yields 0 to 35 semitones above 55 Hz, so roots reach about 415 Hz; the other
        // two notes lie 4 and 7 semitones higher.
        const double root = 55.0 * std::pow(2.0, std::floor(unit(random) * 36) / 12.0);
        chords.push_back({root, root * std::pow(2.0, 4 / 12.0), root * std::pow(2.0, 7 / 12.0)});
    }
    std::vector<double> phraseGains;
    for (double t = 0; t < seconds + kPhraseSeconds; t += kPhraseSeconds) {
        // One phrase in five lands between -45 and -35 dB, the others between -14 and -2 dB.
        const double db = unit(random) < 0.2 ? -45 + 10 * unit(random) : -14 + 12 * unit(random);
        phraseGains.push_back(std::pow(10.0, db / 20));
    }
    std::vector<double> pan(static_cast<size_t>(channels));
    for (auto& p : pan) {
        p = 0.6 + 0.4 * unit(random);
    }

    Pcm pcm{sampleRate, channels, std::vector<float>(frames * static_cast<size_t>(channels))};
    double lowNoise = 0;
    // Starting at the first phrase's level avoids a fade-in at frame 0.
    double gain = phraseGains[0];
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        const auto& chord = chords[static_cast<size_t>(t / kChordSeconds)];
        const double target = phraseGains[static_cast<size_t>(t / kPhraseSeconds)];
        // Each frame closes 0.05 % of the gap, a time constant of 2000 frames or about 42 ms at 48
        // kHz.
        gain += (target - gain) * 0.0005; // smooth level changes, no clicks
        const double sinceAttack = std::fmod(t, kChordSeconds);
        // Zero at each chord start, with a 5 ms rise; the decay leaves about 0.22 when the next
        // chord begins.
        const double envelope = std::exp(-3.0 * sinceAttack) * (1 - std::exp(-200.0 * sinceAttack));
        double tone = 0;
        for (size_t n = 0; n < chord.size(); ++n) {
            for (int h = 1; h <= 6; ++h) {
                // Partial h has amplitude 1/h², and the second and third notes are 0.07 % and 0.14
                // % sharp.
                tone += std::sin(kTwoPi * chord[n] * h * t * (1 + 0.0007 * n)) / (h * h);
            }
        }
        // A one-pole low-pass over white noise. Both noise draws happen once per frame, outside
        // the channel loop, so channels differ only through their pan weights.
        lowNoise += (noise(random) - lowNoise) * 0.05;
        const double high = noise(random) * 0.05;
        for (int c = 0; c < channels; ++c) {
            const double mix = pan[static_cast<size_t>(c)] * tone * envelope * 0.5 +
                               (1 - pan[static_cast<size_t>(c)]) * lowNoise * 1.5 + high;
            pcm.samples[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                static_cast<float>(mix * gain * 0.7);
        }
    }
    return pcm;
}

Pcm sinePcm(double seconds, double sampleRate, int channels, double hz, double amplitude,
            double phase) {
    // Rounds to the nearest frame, whereas musicLikePcm truncates.
    const auto frames = static_cast<size_t>(std::llround(seconds * sampleRate));
    Pcm pcm{sampleRate, channels, std::vector<float>(frames * static_cast<size_t>(channels))};
    for (size_t i = 0; i < frames; ++i) {
        const auto value = static_cast<float>(
            amplitude * std::sin(kTwoPi * hz * static_cast<double>(i) / sampleRate + phase));
        for (int c = 0; c < channels; ++c) {
            pcm.samples[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] = value;
        }
    }
    return pcm;
}

Pcm soxPcm(double sampleRate, int channels, const std::vector<std::string>& effects) {
    auto file = makeTemporaryFolder("sox") / "signal.f32";
    // Raw output has no header, so the samples can be read back directly and the format has to
    // come from the arguments.
    std::vector<std::string> args{"sox",        "-n",
                                  "-r",         std::to_string(std::lround(sampleRate)),
                                  "-c",         std::to_string(channels),
                                  "-e",         "floating-point",
                                  "-b",         "32",
                                  "-t",         "raw",
                                  file.string()};
    args.insert(args.end(), effects.begin(), effects.end());
    auto result = runProcess(args);
    if (result.exitCode != 0) {
        throw std::runtime_error("sox failed: " + result.output);
    }
    return Pcm{sampleRate, channels, readRawFloats(file)};
}

Pcm concatenate(const std::vector<Pcm>& parts) {
    // The first part supplies the format and the others are not compared with it; an empty list
    // throws std::out_of_range.
    Pcm whole{parts.at(0).sampleRate, parts.at(0).channels, {}};
    for (const auto& part : parts) {
        whole.samples.insert(whole.samples.end(), part.samples.begin(), part.samples.end());
    }
    return whole;
}

void writeFloatWav(const std::filesystem::path& path, const Pcm& pcm) {
    std::ofstream out(path, std::ios::binary);
    const auto dataBytes = static_cast<uint32_t>(pcm.samples.size() * sizeof(float));
    const auto rate = static_cast<uint32_t>(std::lround(pcm.sampleRate));
    const auto channels = static_cast<uint32_t>(pcm.channels);
    out.write("RIFF", 4);
    // Counts all bytes after this field: 4 for WAVE, 24 for the format chunk, 8 for the data
    // header, then the data. 100 stereo frames are 800 data bytes, so 836 is written. The sum must
    // fit in 32 bits.
    putLe(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    putLe(out, 16, 4);
    putLe(out, 3, 2); // IEEE float
    putLe(out, channels, 2);
    putLe(out, rate, 4);
    putLe(out, rate * channels * 4, 4);
    putLe(out, channels * 4, 2);
    putLe(out, 32, 2);
    out.write("data", 4);
    putLe(out, dataBytes, 4);
    out.write(reinterpret_cast<const char*>(pcm.samples.data()), dataBytes);
    // A stream that failed to open or to write stays failed, so one test at the end covers every
    // step.
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

LoudnessResult referenceLoudness(const Pcm& pcm) {
    ebur128_state* state = ebur128_init(static_cast<unsigned>(pcm.channels),
                                        static_cast<unsigned long>(std::lround(pcm.sampleRate)),
                                        EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    if (state == nullptr) {
        throw std::runtime_error("ebur128_init failed");
    }
    // Every channel at weight 1, as the meter measures them.
    for (int c = 0; c < pcm.channels; ++c) {
        // The library's default layout would weigh surround channels higher and can leave one out
        // of the sum.
        ebur128_set_channel(state, static_cast<unsigned>(c), EBUR128_LEFT);
    }
    ebur128_add_frames_float(state, pcm.samples.data(), pcm.frames());
    LoudnessResult result;
    double lufs = 0;
    // When gating leaves no blocks the library reports minus infinity, which is kept as an absent
    // value.
    if (ebur128_loudness_global(state, &lufs) == EBUR128_SUCCESS && std::isfinite(lufs)) {
        result.integratedLufs = lufs;
    }
    double peak = 0;
    for (int c = 0; c < pcm.channels; ++c) {
        double channelPeak = 0;
        ebur128_true_peak(state, static_cast<unsigned>(c), &channelPeak);
        peak = std::max(peak, channelPeak);
    }
    // The peak is linear, and a silent signal has no finite level in dB.
    if (peak > 0) {
        result.truePeakDb = 20 * std::log10(peak);
    }
    ebur128_destroy(&state);
    return result;
}

LoudnessResult measurePcm(const Pcm& pcm) {
    LoudnessMeter meter(pcm.sampleRate, pcm.channels);
    // The length passed is the sample count over all channels, not the frame count.
    meter.process(pcm.samples.data(), pcm.samples.size());
    return meter.result();
}

} // namespace vorrata::test
