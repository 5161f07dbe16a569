#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vorrata {

/** What a loudness measurement yields; a value is absent where the audio gave none. */
struct LoudnessResult {
    /** Gated integrated loudness in LUFS; absent when no 400 ms block passes both gates. */
    std::optional<double> integratedLufs;
    /** 20·log10 of the largest sample or interpolated value; absent for all-zero input. */
    std::optional<double> truePeakDb;

    bool operator==(const LoudnessResult&) const = default;
};

/**
 * Integrated loudness and true peak of one stream of interleaved float PCM, after
 * ITU-R BS.1770-4: K-weighting, 400 ms blocks that overlap by 75 %, an absolute gate at
 * -70 LUFS and a relative gate 10 LU below the loudness of the blocks that pass it. Every
 * channel has weight 1. The true peak comes from 4x oversampling with the standard's 48-tap
 * interpolator.
 *
 * The stream is processed in 100 ms hops: each hop's per-channel energy is kept, and every
 * completed hop from the fourth on closes one block from the last four hops. A partial hop
 * at the end counts for the peak only.
 *
 * All state is allocated at construction except the list of block energies, which grows by
 * one double per 100 ms. One thread at a time; meters share nothing but a constant table.
 */
class LoudnessMeter final {
public:
    /** A second-order section with a0 = 1, run in transposed direct form II. */
    struct Biquad {
        double b0 = 0;
        double b1 = 0;
        double b2 = 0;
        double a1 = 0;
        double a2 = 0;
    };

    /**
     * A meter for a stream of `sampleRate` frames per second and `channels` samples per
     * frame. Aborts the process when sampleRate is not positive (NaN included) or channels
     * is below 1: callers check their decoder's format first. Any thread.
     */
    LoudnessMeter(double sampleRate, int channels);

    /**
     * Feeds `count` interleaved samples. Only whole frames count (count / channels); a
     * trailing partial frame is dropped, not carried into the next call. NaN and infinite
     * samples are measured as 0. Feeding a stream in pieces of any whole-frame size gives
     * the same result as feeding it at once. Never throws; does not allocate except for one
     * block energy per completed hop.
     */
    void process(const float* samples, size_t count);

    /** The result over everything fed so far. Changes nothing; never throws but bad_alloc. */
    [[nodiscard]] LoudnessResult result() const;

    /** Frames per 100 ms hop (the rate's tenth, rounded half away from zero, at least 1). */
    [[nodiscard]] int64_t hopFrames() const noexcept { return mHopFrames; }

    /** 400 ms blocks completed so far. */
    [[nodiscard]] size_t blockCount() const noexcept { return mBlockEnergies.size(); }

    /** Stage 1 of the K-weighting (the head's high shelf) designed for `sampleRate`. */
    [[nodiscard]] static Biquad shelfFilter(double sampleRate) noexcept;

    /** Stage 2 of the K-weighting (the RLB high pass) designed for `sampleRate`. */
    [[nodiscard]] static Biquad highPassFilter(double sampleRate) noexcept;

private:
    void processFrame(const float* frame) noexcept;
    void finishHop();
    [[nodiscard]] std::optional<double> gatedLoudness() const;

    static constexpr int kHistory = 12; // taps per interpolator phase

    int mChannels;
    Biquad mShelf;
    Biquad mHighPass;
    std::vector<double> mFilterState; // 4 per channel: shelf s1, s2, high pass s1, s2
    int64_t mHopFrames;
    int64_t mHopFramesSeen = 0;
    std::vector<double> mHopSumSquares; // 1 per channel
    std::array<double, 4> mRecentHops{};
    int64_t mHopsCompleted = 0;
    std::vector<double> mBlockEnergies;
    // Per channel the last 12 samples twice over, so the window is always one contiguous
    // run of 12 whatever the ring position.
    std::vector<double> mHistory;
    int mHistoryPos = 0;
    double mMaxAbs = 0;
    bool mSawSamples = false;
};

} // namespace vorrata
