/*
 * Measures how loud each frequency band of a sample block is. The constructor prepares what does
 * not change between blocks: the FFT, the window and the bin range of each band. `analyze` then
 * windows a block into the FFT's input, turns the bins into powers and maps each band's strongest
 * one to a level. The magnitudes are scratch shared by successive calls.
 */
#include "audio/SpectrumAnalyzer.h"

#include "base/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace vorrata {

namespace {

[[noreturn]] void fail(const std::string& message) {
    log("SpectrumAnalyzer", message);
    std::abort();
}

} // namespace

SpectrumAnalyzer::SpectrumAnalyzer(int bandCount, int fftSize, double sampleRate)
    : mBandCount(bandCount), mFftSize(fftSize), mSampleRate(sampleRate), mHalfSize(fftSize / 2) {
    if (bandCount <= 0) {
        fail("band count must be positive, not " + std::to_string(bandCount));
    }
    // A power of two shares no bit with the number below it: 1024 & 1023 is 0, while 1000 & 999 is
    // 992.
    if (fftSize < 2 || (fftSize & (fftSize - 1)) != 0) {
        fail("FFT size must be a power of two of at least 2, not " + std::to_string(fftSize));
    }
    try {
        mFft = std::make_unique<RealFft>(static_cast<size_t>(fftSize));
    } catch (const std::exception& e) {
        fail("FFT setup failed for fftSize " + std::to_string(fftSize) + ": " + e.what());
    }
    // The normalised Hann window: 0.8165 (about sqrt(2/3)) keeps the window's power at 1.
    mWindow.resize(fftSize);
    for (int n = 0; n < fftSize; ++n) {
        mWindow[n] = 0.8165f * (1.0f - std::cos(2.0f * static_cast<float>(M_PI) * n / fftSize));
    }
    mMagnitudes.assign(mHalfSize, 0.0f);
    mBandBins = makeBandBins(bandCount, mHalfSize);
}

std::vector<std::pair<int, int>> SpectrumAnalyzer::makeBandBins(int bandCount, int halfSize) {
    const double x = std::max(halfSize, 2);
    std::vector<long> edges(bandCount + 1);
    for (int i = 0; i <= bandCount; ++i) {
        // Edges grow by a constant ratio: 3 bands over 512 bins give 1, 8, 64, 512, hence the
        // ranges 1-7, 8-63 and 64-511.
        edges[i] = std::lround(std::pow(x, static_cast<double>(i) / bandCount));
    }
    edges[0] = 1;
    edges[bandCount] = static_cast<long>(x);
    std::vector<std::pair<int, int>> bands;
    bands.reserve(bandCount);
    long next = 1;
    for (int j = 0; j < bandCount; ++j) {
        const long loStart = std::max(next, 1L);
        // Low edges can round to the same bin, so a band takes at least one bin and pushes the
        // next one up. With more bands than bins the last bin repeats: 4 bands over 4 bins give 1,
        // 2, 3, 3.
        const long hiCandidate = std::max(edges[j + 1] - 1, loStart);
        const long hi = std::min<long>(hiCandidate, halfSize - 1);
        const long lo = std::min<long>(loStart, halfSize - 1);
        bands.emplace_back(static_cast<int>(lo), static_cast<int>(std::max(hi, lo)));
        next = hi + 1;
    }
    return bands;
}

std::vector<float> SpectrumAnalyzer::analyze(const std::vector<float>& samples) {
    std::vector<float> levels;
    analyze(samples, levels);
    return levels;
}

void SpectrumAnalyzer::analyze(const std::vector<float>& samples, std::vector<float>& levels) {
    float* in = mFft->input();
    const size_t n = std::min<size_t>(mFftSize, samples.size());
    for (size_t k = 0; k < n; ++k) {
        in[k] = samples[k] * mWindow[k];
    }
    // The input buffer is reused, so a short block must overwrite the tail an earlier one left.
    std::fill(in + n, in + mFftSize, 0.0f);
    mFft->execute();
    const auto* bins = mFft->output();
    for (int k = 0; k < mHalfSize; ++k) {
        mMagnitudes[k] = std::norm(bins[k]);
    }
    const float n2 = static_cast<float>(mFftSize) * static_cast<float>(mFftSize);
    levels.resize(static_cast<size_t>(mBandCount));
    for (int b = 0; b < mBandCount; ++b) {
        const auto [lo, hi] = mBandBins[b];
        float p = 0.0f;
        for (int k = lo; k <= hi; ++k) {
            p = std::max(p, mMagnitudes[k]);
        }
        // Dividing by the squared size makes the level independent of the FFT length. The tiny
        // addend keeps the logarithm finite: silence gives -120 dB and clamps to 0. A ratio of
        // 0.0001 is -40 dB, or 20/45 = 0.44.
        const float db = 10.0f * std::log10(p / n2 + 1e-12f);
        levels[b] = std::clamp((db - kFloorDb) / (kCeilDb - kFloorDb), 0.0f, 1.0f);
    }
}

} // namespace vorrata
