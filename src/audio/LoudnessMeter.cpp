#include "audio/LoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <numeric>

namespace vorrata {
namespace {

constexpr int kPhases = 4;
constexpr int kTaps = 12;

// The 4-phase interpolating FIR of BS.1770-4 Annex 2. Phases 2 and 3 mirror phases 1 and 0.
constexpr std::array<double, kTaps> kPhase0 = {
    0.0017089843750,  0.0109863281250,  -0.0196533203125, 0.0332031250000,
    -0.0594482421875, 0.1373291015625,  0.9721679687500,  -0.1022949218750,
    0.0476074218750,  -0.0266113281250, 0.0148925781250,  -0.0083007812500,
};
constexpr std::array<double, kTaps> kPhase1 = {
    -0.0291748046875, 0.0292968750000,  -0.0517578125000, 0.0891113281250,
    -0.1665039062500, 0.4650878906250,  0.7797851562500,  -0.2003173828125,
    0.1015625000000,  -0.0582275390625, 0.0330810546875,  -0.0189208984375,
};

// Laid out tap by tap, table[k][p], so that the four phases are summed side by side: each
// phase still adds its taps in order, and the four sums fill vector registers.
constexpr std::array<std::array<double, kPhases>, kTaps> makeInterpolationTable() {
    std::array<std::array<double, kPhases>, kTaps> table{};
    for (int k = 0; k < kTaps; ++k) {
        table[k] = {kPhase0[k], kPhase1[k], kPhase1[kTaps - 1 - k], kPhase0[kTaps - 1 - k]};
    }
    return table;
}

// Computed by the compiler, so meters on several threads only ever read it.
constexpr auto kInterpolation = makeInterpolationTable();

// The energy of a block at -70 LUFS: 10^((-70 + 0.691) / 10).
constexpr double kAbsoluteGateEnergy = 1.1724653045822981e-7;

inline double runBiquad(const LoudnessMeter::Biquad& f, double x, double& s1, double& s2) noexcept {
    double y = f.b0 * x + s1;
    s1 = f.b1 * x - f.a1 * y + s2;
    s2 = f.b2 * x - f.a2 * y;
    return y;
}

double meanOf(const std::vector<double>& values) {
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

} // namespace

LoudnessMeter::LoudnessMeter(double sampleRate, int channels) : mChannels(channels) {
    // The one caller reads both from its decoder and checks them; anything else here is a
    // bug that would otherwise divide by zero or index out of bounds.
    if (!(sampleRate > 0) || channels < 1) {
        std::abort();
    }
    mShelf = shelfFilter(sampleRate);
    mHighPass = highPassFilter(sampleRate);
    mFilterState.assign(static_cast<size_t>(channels) * 4, 0.0);
    mHopFrames = std::max<int64_t>(1, std::llround(sampleRate * 0.1));
    mHopSumSquares.assign(static_cast<size_t>(channels), 0.0);
    mHistory.assign(static_cast<size_t>(channels) * 2 * kHistory, 0.0);
}

LoudnessMeter::Biquad LoudnessMeter::shelfFilter(double sampleRate) noexcept {
    // Constants of the standard's 48 kHz filter, re-derived for any rate through the
    // pre-warped bilinear transform: pi x 1681.974450955533 Hz, Q, and the shelf's gains.
    const double k = std::tan(5284.078578647628 / sampleRate);
    constexpr double q = 0.7071752369554196;
    constexpr double vh = 1.5848647011308556;
    constexpr double vb = 1.2587209302325617;
    const double a0 = 1 + k / q + k * k;
    return Biquad{
        .b0 = (vh + vb * k / q + k * k) / a0,
        .b1 = 2 * (k * k - vh) / a0,
        .b2 = (vh - vb * k / q + k * k) / a0,
        .a1 = 2 * (k * k - 1) / a0,
        .a2 = (1 - k / q + k * k) / a0,
    };
}

LoudnessMeter::Biquad LoudnessMeter::highPassFilter(double sampleRate) noexcept {
    // pi x 38.13547087602444 Hz; the numerator stays 1, -2, 1 as in the standard's table.
    const double k = std::tan(119.8061151453059 / sampleRate);
    constexpr double q = 0.5003270373238773;
    const double a0 = 1 + k / q + k * k;
    return Biquad{
        .b0 = 1,
        .b1 = -2,
        .b2 = 1,
        .a1 = 2 * (k * k - 1) / a0,
        .a2 = (1 - k / q + k * k) / a0,
    };
}

void LoudnessMeter::process(const float* samples, size_t count) {
    const size_t channels = static_cast<size_t>(mChannels);
    const size_t frames = count / channels;
    if (frames == 0) {
        return;
    }
    mSawSamples = true;
    for (size_t i = 0; i < frames; ++i) {
        processFrame(samples + i * channels);
        if (++mHopFramesSeen == mHopFrames) {
            finishHop();
        }
    }
}

void LoudnessMeter::processFrame(const float* frame) noexcept {
    double maxAbs = mMaxAbs;
    for (int c = 0; c < mChannels; ++c) {
        double x = frame[c];
        if (!std::isfinite(x)) {
            x = 0;
        }
        double* state = &mFilterState[static_cast<size_t>(c) * 4];
        const double shelved = runBiquad(mShelf, x, state[0], state[1]);
        const double weighted = runBiquad(mHighPass, shelved, state[2], state[3]);
        mHopSumSquares[static_cast<size_t>(c)] += weighted * weighted;

        double* history = &mHistory[static_cast<size_t>(c) * 2 * kHistory];
        history[mHistoryPos] = x;
        history[mHistoryPos + kHistory] = x;
        const double* window = history + mHistoryPos + 1; // oldest first, ending with x
        std::array<double, kPhases> v{};
        for (int k = 0; k < kTaps; ++k) {
            for (int p = 0; p < kPhases; ++p) {
                v[p] += kInterpolation[k][p] * window[k];
            }
        }
        for (double phase : v) {
            maxAbs = std::max(maxAbs, std::fabs(phase));
        }
        maxAbs = std::max(maxAbs, std::fabs(x));
    }
    mMaxAbs = maxAbs;
    mHistoryPos = (mHistoryPos + 1) % kHistory;
}

void LoudnessMeter::finishHop() {
    double energy = 0;
    for (double& sum : mHopSumSquares) {
        energy += sum / static_cast<double>(mHopFrames);
        sum = 0;
    }
    mRecentHops[static_cast<size_t>(mHopsCompleted % 4)] = energy;
    ++mHopsCompleted;
    mHopFramesSeen = 0;
    if (mHopsCompleted >= 4) {
        mBlockEnergies.push_back(
            (mRecentHops[0] + mRecentHops[1] + mRecentHops[2] + mRecentHops[3]) * 0.25);
    }
}

std::optional<double> LoudnessMeter::gatedLoudness() const {
    // Both gates keep only the blocks strictly louder than their threshold.
    auto above = [](const std::vector<double>& energies, double threshold) {
        std::vector<double> kept;
        std::copy_if(energies.begin(), energies.end(), std::back_inserter(kept),
                     [&](double energy) { return energy > threshold; });
        return kept;
    };
    const auto passed = above(mBlockEnergies, kAbsoluteGateEnergy);
    if (passed.empty()) {
        return std::nullopt;
    }
    const double relativeGate =
        std::pow(10.0, (((10 * std::log10(meanOf(passed)) - 0.691) - 10 + 0.691) / 10));
    const auto counted = above(passed, relativeGate);
    if (counted.empty()) {
        return std::nullopt;
    }
    return 10 * std::log10(meanOf(counted)) - 0.691;
}

LoudnessResult LoudnessMeter::result() const {
    LoudnessResult result;
    result.integratedLufs = gatedLoudness();
    if (mSawSamples && mMaxAbs > 0) {
        result.truePeakDb = 20 * std::log10(mMaxAbs);
    }
    return result;
}

} // namespace vorrata
