#include "raster/Sampling.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vorrata {
namespace {

using Sampling::Taps;

// Bytes with no pattern a weight could line up with, premultiplied or not: the vector and the
// scalar paths must agree on any bytes, not only on valid pixels.
std::vector<Argb> scrambled(size_t count, uint32_t seed) {
    std::vector<Argb> pixels(count);
    uint32_t state = seed;
    for (Argb& pixel : pixels) {
        state = state * 1664525U + 1013904223U;
        pixel = state;
    }
    return pixels;
}

TEST(Sampling, MixingTakesTheWeightTowardsTheSecondPixelRoundingDown) {
    static constexpr struct {
        Argb a;
        Argb b;
        uint32_t t;
        Argb mixed;
    } rows[] = {
        {0xFF000000, 0xFFFFFFFF, 0, 0xFF000000},
        {0xFF000000, 0xFFFFFFFF, 256, 0xFFFFFFFF},
        {0xFF000000, 0xFFFFFFFF, 128, 0xFF7F7F7F}, // 127.5 each, down
        {0x00000000, 0x80402010, 64, 0x20100804},  // a quarter of each channel
        {0x80400000, 0xFF0000FF, 128, 0xBF20007F}, // channels apart: nothing carries over
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.t);
        EXPECT_EQ(Sampling::mix(row.a, row.b, row.t), row.mixed);
        EXPECT_EQ(Sampling::bilinearScalar(row.a, row.b, row.a, row.b, row.t, 77), row.mixed);
        EXPECT_EQ(Sampling::bilinear(row.a, row.b, row.a, row.b, row.t, 77), row.mixed);
    }
}

// A 4x4 picture whose red grows by 64 a column and whose green grows by 64 a row (blue and
// alpha stay 0xFF), read at known points between pixels.
TEST(Sampling, AFourByFourPictureReadBetweenItsPixels) {
    std::vector<Argb> picture(16);
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            picture[y * 4 + x] = argb(255, 64 * x, 64 * y, 255);
        }
    }
    const auto at = [&](uint32_t x, uint32_t y, uint32_t across, uint32_t down) {
        const Argb* upper = picture.data() + y * 4 + x;
        return Sampling::bilinearAdjacent(upper, upper + 4, across, down);
    };
    EXPECT_EQ(at(0, 0, 0, 0), argb(255, 0, 0, 255));
    EXPECT_EQ(at(1, 2, 0, 0), argb(255, 64, 128, 255));
    EXPECT_EQ(at(0, 0, 128, 0), argb(255, 32, 0, 255));
    EXPECT_EQ(at(0, 0, 0, 64), argb(255, 0, 16, 255));
    EXPECT_EQ(at(2, 1, 64, 192), argb(255, 144, 112, 255));
    EXPECT_EQ(at(2, 2, 256, 256), argb(255, 192, 192, 255));

    // Eight pixels across from four: the taps fall a quarter and three quarters between source
    // pixels, the first clamps to the first pixel and the last takes all of the last pair's
    // second.
    const Taps taps = Taps::along(8, 4, 2.0);
    EXPECT_EQ(taps.first, (std::vector<int>{0, 0, 0, 1, 1, 2, 2, 2}));
    EXPECT_EQ(taps.weight, (std::vector<uint32_t>{0, 64, 192, 64, 192, 64, 192, 256}));
    std::vector<Argb> row(8);
    Sampling::sampleRow(picture.data() + 4, picture.data() + 8, 128, taps, 0, 7, row.data());
    std::vector<uint32_t> reds;
    for (const Argb pixel : row) {
        EXPECT_EQ(greenOf(pixel), 96U); // halfway between rows 1 and 2
        reds.push_back(redOf(pixel));
    }
    EXPECT_EQ(reds, (std::vector<uint32_t>{0, 16, 48, 80, 112, 144, 176, 192}));
}

// A black layer is read by its alpha alone: the same value the whole pixel's mix gives.
TEST(Sampling, AOneByteLayerMixesAsThePixelsAlpha) {
    EXPECT_EQ(Sampling::bilinearByte(0, 255, 255, 255, 128, 128), 191U);
    EXPECT_EQ(Sampling::bilinearByte(0, 0, 200, 200, 77, 256), 200U);
    EXPECT_EQ(Sampling::bilinearByte(10, 20, 30, 40, 0, 0), 10U);
    const std::vector<Argb> alphas = scrambled(4 * 5, 5);
    for (size_t q = 0; q + 3 < alphas.size(); q += 4) {
        const auto a = [&](size_t i) { return alphaOf(alphas[q + i]); };
        for (uint32_t across = 0; across <= 256; ++across) {
            for (uint32_t down = 0; down <= 256; down += 8) {
                ASSERT_EQ(Sampling::bilinearByte(a(0), a(1), a(2), a(3), across, down),
                          alphaOf(Sampling::bilinearScalar(a(0) << 24U, a(1) << 24U, a(2) << 24U,
                                                           a(3) << 24U, across, down)))
                    << across << " " << down;
            }
        }
    }
}

TEST(Sampling, TapsAlongAnAxis) {
    static const struct {
        const char* label;
        int pixels;
        int length;
        double factor;
        std::vector<int> first;
        std::vector<uint32_t> weight;
        bool adjacent;
    } rows[] = {
        {"same size: on the pixels, the last read as its pair's second", 4, 4, 1.0,
         {0, 1, 2, 2}, {0, 0, 0, 256}, true},
        {"halved: halfway between pairs", 2, 4, 0.5, {0, 2}, {128, 128}, true},
        {"cropped: the middle of a longer side", 2, 6, 1.0, {2, 3}, {0, 0}, true},
        {"one pixel long: that pixel for all", 3, 1, 3.0, {0, 0, 0}, {0, 0, 0}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const Taps taps = Taps::along(row.pixels, row.length, row.factor);
        EXPECT_EQ(taps.first, row.first);
        EXPECT_EQ(taps.weight, row.weight);
        EXPECT_EQ(taps.adjacent, row.adjacent);
    }
}

TEST(Sampling, TheVectorPathsGiveTheScalarBytes) {
    const std::vector<Argb> quads = scrambled(4 * 6, 7);
    for (size_t q = 0; q + 3 < quads.size(); q += 4) {
        for (uint32_t across = 0; across <= 256; ++across) {
            for (uint32_t down = 0; down <= 256; down += 4) {
                const Argb scalar = Sampling::bilinearScalar(quads[q], quads[q + 1], quads[q + 2],
                                                             quads[q + 3], across, down);
                ASSERT_EQ(Sampling::bilinear(quads[q], quads[q + 1], quads[q + 2], quads[q + 3],
                                             across, down),
                          scalar)
                    << across << " " << down;
                const Argb upper[] = {quads[q], quads[q + 1]};
                const Argb lower[] = {quads[q + 2], quads[q + 3]};
                ASSERT_EQ(Sampling::bilinearAdjacent(upper, lower, across, down), scalar);
            }
        }
    }

    // Whole rows, both with pairs and from a picture one pixel wide, over spans of odd and
    // even lengths starting anywhere.
    const std::vector<Argb> upper = scrambled(40, 11);
    const std::vector<Argb> lower = scrambled(40, 13);
    for (const auto& [pixels, length] : {std::pair{17, 40}, {33, 9}, {12, 1}, {5, 2}}) {
        const Taps taps = Taps::along(pixels, length, static_cast<double>(pixels) / length);
        for (const uint32_t down : {0U, 1U, 100U, 255U, 256U}) {
            for (int left = 0; left < pixels; ++left) {
                for (int right = left; right < pixels; ++right) {
                    std::vector<Argb> vector(static_cast<size_t>(pixels), 0xDEADBEEF);
                    std::vector<Argb> scalar = vector;
                    Sampling::sampleRow(upper.data(), lower.data(), down, taps, left, right,
                                        vector.data());
                    Sampling::sampleRowScalar(upper.data(), lower.data(), down, taps, left, right,
                                              scalar.data());
                    ASSERT_EQ(vector, scalar) << pixels << "/" << length << " down " << down
                                              << " [" << left << ", " << right << "]";
                }
            }
        }
    }
}

} // namespace
} // namespace vorrata
