/*
 * Checks that blocks of samples become one level between 0 and 1 per frequency band. Fixed tables
 * pin down which FFT bins each band covers, and a second analyzer checks the overload that writes
 * into a caller's vector. The last test sends the same samples through the analyzer and through a
 * Python script, passing the analyzer's own band bins along so that both sides take maxima over
 * identical ranges. Random input comes from fixed seeds, so a failure can be repeated.
 */
#include "audio/SpectrumAnalyzer.h"

#include "audio/SyncedMeter.h"
#include "support/ReferenceDecode.h"
#include "support/Process.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

namespace vorrata {
namespace {

using Bins = std::vector<std::pair<int, int>>;

// Each pair is an inclusive first and last bin. For 4 bands over 8 bins, 8^(i/4) gives 1.68, 2.83,
// 4.76 and 8, rounded to 2, 3, 5 and 8; each is where the next band starts, hence 1-1, 2-2, 3-4,
// 5-7. Every band keeps at least one bin: with 2 bands over 2 bins both share bin 1, as bin 0 is
// skipped and the last usable bin is 1.
TEST(SpectrumAnalyzer, BandLayoutIsLogarithmicAndSkipsDc) {
    struct Row {
        int bands;
        int half;
        Bins expected;
    } rows[] = {
        {4, 8, {{1, 1}, {2, 2}, {3, 4}, {5, 7}}},
        {8, 64, {{1, 1}, {2, 2}, {3, 4}, {5, 7}, {8, 12}, {13, 22}, {23, 37}, {38, 63}}},
        {2, 2, {{1, 1}, {1, 1}}},
        {16,
         512,
         {{1, 1},
          {2, 2},
          {3, 3},
          {4, 4},
          {5, 6},
          {7, 9},
          {10, 14},
          {15, 22},
          {23, 32},
          {33, 48},
          {49, 72},
          {73, 107},
          {108, 158},
          {159, 234},
          {235, 346},
          {347, 511}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.bands << " bands over " << row.half);
        EXPECT_EQ(SpectrumAnalyzer::makeBandBins(row.bands, row.half), row.expected);
    }
}

// Empty input still has to give 16 levels, not an empty vector.
TEST(SpectrumAnalyzer, SilenceAndEmptyInputGiveLevelZero) {
    SpectrumAnalyzer analyzer(16, 1024, 44100);
    EXPECT_EQ(analyzer.analyze(std::vector<float>(1024, 0.0f)), std::vector<float>(16, 0.0f));
    EXPECT_EQ(analyzer.analyze({}), std::vector<float>(16, 0.0f));
}

// The meter pass keeps its buffers: a buffer left from another block, of any size, gives the
// same bits as a fresh analysis.
TEST(SpectrumAnalyzer, AKeptBufferGivesTheLevelsOfAFreshOne) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    SpectrumAnalyzer kept(16, 1024, 44100);
    SpectrumAnalyzer fresh(16, 1024, 44100);
    // Starts longer than the 16 bands and non-zero, so the first call must both shrink the vector
    // and overwrite what it held.
    std::vector<float> levels(40, 0.75f);
    // Covers a full block, a short one, an empty one and one longer than the FFT, then a full
    // block again after those.
    for (const size_t size : {1024u, 300u, 0u, 2048u, 1024u}) {
        SCOPED_TRACE(size);
        std::vector<float> block(size);
        for (float& value : block) {
            value = sample(random) * 0.5f;
        }
        kept.analyze(block, levels);
        const std::vector<float> expected = fresh.analyze(block);
        // Stops here on a size mismatch, because memcmp below would otherwise read past the
        // shorter vector.
        ASSERT_EQ(levels.size(), expected.size());
        EXPECT_EQ(std::memcmp(levels.data(), expected.data(), expected.size() * sizeof(float)), 0);
    }

    // The same reuse rule for the segment counts: ten stale sixes must become three fresh values.
    SyncedMeter meter(3);
    meter.levels = {0.09f, 0.5f, 1.2f};
    std::vector<int> lit(10, 6);
    meter.litSegments(lit);
    EXPECT_EQ(lit, meter.litSegments());
}

// EXPECT_DEATH runs the constructor in a child process and matches the text against its stderr, so
// each bad argument must end the process with its own message.
TEST(SpectrumAnalyzerDeathTest, BadSizesStopTheProcess) {
    EXPECT_DEATH(SpectrumAnalyzer(16, 1000, 44100), "power of two");
    EXPECT_DEATH(SpectrumAnalyzer(0, 1024, 44100), "band count");
}

// numpy computes the same levels from the plain DFT: an oracle for the window, the FFT
// scaling and the band maxima.
constexpr const char* kNumpyReference = R"(
import sys, numpy as np
data = np.fromfile(sys.argv[1], dtype='<f4')
n, bands = 1024, [tuple(map(int, b.split('-'))) for b in sys.argv[2].split(',')]
window = (0.8165 * (1 - np.cos(2 * np.pi * np.arange(n) / n))).astype(np.float32)
out = []
for block in data.reshape(-1, n):
    power = np.abs(np.fft.rfft(block.astype(np.float64) * window)) ** 2
    for lo, hi in bands:
        p = power[lo:hi + 1].max()
        db = 10 * np.log10(p / (n * n) + 1e-12)
        out.append(min(max((db + 60) / 45, 0.0), 1.0))
print(' '.join('%.7f' % v for v in out))
)";

TEST(SpectrumAnalyzer, BandsAgreeWithANumpyReference) {
    // The program check comes first, so Python is not launched where it is absent.
    if (!test::hasProgram("/usr/bin/python3") ||
        test::runProcess({"/usr/bin/python3", "-c", "import numpy"}).exitCode != 0) {
        GTEST_SKIP() << "python3-numpy is missing (scripts/setup installs it)";
    }
    SpectrumAnalyzer analyzer(16, 1024, 44100);
    std::mt19937 random(11);
    std::normal_distribution<float> noise(0.0f, 0.2f);
    std::vector<std::vector<float>> blocks(3, std::vector<float>(1024, 0.0f));
    for (int i = 0; i < 1024; ++i) {
        const double t = i / 44100.0;
        // Bins are 44100 / 1024 = 43.07 Hz apart, so 1000 Hz falls at bin 23.2, just inside the
        // 23-32 band of the 16-band table above.
        blocks[0][i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 1000 * t));
        blocks[1][i] = noise(random);
        if (i < 700) { // a short block: the rest is zero-padded
            blocks[2][i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 100 * t) +
                                              0.05 * std::sin(2 * M_PI * 5000 * t) +
                                              0.002 * std::sin(2 * M_PI * 12000 * t));
        }
    }
    auto folder = test::makeTemporaryFolder();
    const auto raw = folder / "blocks.f32";
    {
        // The inner scope closes the stream, so all samples are flushed before Python opens the
        // file.
        std::ofstream out(raw, std::ios::binary);
        for (const auto& block : blocks) {
            // Full 1024-sample blocks are written, the padded one included, because the script
            // reshapes the data into rows of that length.
            out.write(reinterpret_cast<const char*>(block.data()), 1024 * sizeof(float));
        }
    }
    std::string bands;
    for (const auto& [lo, hi] : analyzer.bandBins()) {
        bands += (bands.empty() ? "" : ",") + std::to_string(lo) + "-" + std::to_string(hi);
    }
    auto r = test::runProcess({"/usr/bin/python3", "-c", kNumpyReference, raw.string(), bands});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::istringstream reference(r.output);
    for (size_t b = 0; b < blocks.size(); ++b) {
        SCOPED_TRACE(b);
        std::vector<float> input = blocks[b];
        // The analyzer gets just the 700 real samples and must pad them itself, while numpy read
        // the zeros from the file.
        if (b == 2) {
            input.resize(700);
        }
        auto levels = analyzer.analyze(input);
        for (int band = 0; band < 16; ++band) {
            double want = 0;
            reference >> want;
            // The reference prints block by block and band by band, the order of these loops. A
            // level spans 45 dB, so 2e-4 allows about 0.009 dB.
            EXPECT_NEAR(levels[band], want, 2e-4) << "band " << band;
        }
    }
}

} // namespace
} // namespace vorrata
