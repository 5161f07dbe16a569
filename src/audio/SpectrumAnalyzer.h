#pragma once

#include "lib/fftw/RealFft.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace vorrata {

/**
 * Turns a block of mono samples into band levels 0 ... 1 for the spectrum meter: a Hann
 * window, a real FFT (planned once), and per band the loudest bin's power on a -60 ... -15 dB
 * scale. Bands are spaced logarithmically over the bins, each at least one bin wide; bin 0
 * (DC) is never used. Keeps its scratch between calls: one thread at a time.
 */
class SpectrumAnalyzer {
public:
    static constexpr float kFloorDb = -60.0f;
    static constexpr float kCeilDb = -15.0f;

    /**
     * An analyser of `bandCount` bands over `fftSize` samples (a power of two ≥ 2).
     * Stops the process on bad arguments or a failed FFT plan: the sizes are fixed by the
     * player, never by input.
     */
    SpectrumAnalyzer(int bandCount, int fftSize, double sampleRate);

    /** Band levels of `samples` (zero-padded or cut to the FFT size); allocates only the result. */
    [[nodiscard]] std::vector<float> analyze(const std::vector<float>& samples);
    /** The same levels into `levels` (resized to the band count; a kept buffer is reused). */
    void analyze(const std::vector<float>& samples, std::vector<float>& levels);

    /** The inclusive bin range (lo, hi) of each of `bandCount` bands over `halfSize` bins. */
    [[nodiscard]] static std::vector<std::pair<int, int>> makeBandBins(int bandCount, int halfSize);

    [[nodiscard]] int bandCount() const noexcept { return mBandCount; }
    [[nodiscard]] int fftSize() const noexcept { return mFftSize; }
    [[nodiscard]] double sampleRate() const noexcept { return mSampleRate; }
    [[nodiscard]] const std::vector<float>& window() const noexcept { return mWindow; }
    [[nodiscard]] const std::vector<std::pair<int, int>>& bandBins() const noexcept {
        return mBandBins;
    }

private:
    int mBandCount;
    int mFftSize;
    double mSampleRate;
    int mHalfSize;
    std::unique_ptr<RealFft> mFft;
    std::vector<float> mWindow;
    std::vector<float> mMagnitudes;
    std::vector<std::pair<int, int>> mBandBins;
};

} // namespace vorrata
