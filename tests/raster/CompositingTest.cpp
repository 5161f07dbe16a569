/*
 * Checks pixel blending on packed ARGB values whose colour channels are already multiplied by
 * alpha. Drawing behind a pixel adds the lower layer scaled by the alpha still missing, so layers
 * can be laid top first and finished with an opaque backdrop. Further tests cover a lower layer
 * with alpha alone, veils folded into a single multiply and add, and the line routines, whose
 * vector and scalar forms must agree.
 */
#include "raster/Compositing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vorrata {
namespace {

using Compositing::FixedTint;
using Compositing::Tint;

// In the half over half row, 127 of 255 of the lower 128 is 63.75, rounded to 0x40. It is added to
// both alpha and blue, so alpha becomes 0x80 + 0x40 = 0xC0.
TEST(Compositing, DrawingBehindShowsTheLowerLayerThroughWhatIsThere) {
    static constexpr struct {
        const char* label;
        Argb pixel;
        Argb under;
        Argb seen;
    } rows[] = {
        {"opaque covers", 0xFF102030, 0xFFFFFFFF, 0xFF102030},
        {"clear shows all", 0x00000000, 0x80402010, 0x80402010},
        // Half red over blue: 127 of 255 of the blue shows, rounded.
        {"half over opaque", 0x80400000, 0xFF0000FF, 0xFF40007F},
        {"half over half", 0x80400000, 0x80000080, 0xC0400040},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(Compositing::behind(row.pixel, row.under), row.seen);
    }

    // Two layers drawn top first onto a clear pixel, then the backdrop.
    Argb pixel = 0;
    pixel = Compositing::behind(pixel, 0x40200000); // a quarter red
    pixel = Compositing::behind(pixel, 0x80008000); // half green
    // The first layer leaves 255 - 64 = 191 uncovered, so green and alpha each gain 128 * 191 /
    // 255, rounded to 96 (0x60).
    EXPECT_EQ(pixel, 0xA0206000);
    pixel = Compositing::behind(pixel, 0xFF1A1A1A);
    // Alpha is now 160, so 95 of 255 of each backdrop channel shows: 26 * 95 / 255 rounds to 10,
    // added to red, green and blue.
    EXPECT_EQ(pixel, 0xFF2A6A0A);
}

// The shade is black, so the colour channels stay put while alpha grows by the shade's share: 128
// behind a half-covered pixel adds 64, and an opaque pixel gains nothing.
TEST(Compositing, AShadeBehindAddsOnlyAlpha) {
    static constexpr struct {
        Argb pixel;
        uint32_t alpha;
        Argb seen;
    } rows[] = {
        {0x00000000, 128, 0x80000000},
        {0x00000000, 255, 0xFF000000},
        {0x80400000, 255, 0xFF400000},
        {0x80400000, 128, 0xC0400000},
        {0xFF102030, 200, 0xFF102030},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.alpha);
        EXPECT_EQ(Compositing::behindShade(row.pixel, row.alpha), row.seen);
    }
}

TEST(Compositing, ArtThatShowsThroughTakesTheBackdropPerChannel) {
    // The backdrop adds 26 * 127 / 255, rounded to 13, to each channel, taking red from 64 to 77
    // (0x4D).
    EXPECT_EQ(Compositing::overOpaque(0x80400000, 0xFF1A1A1A), 0xFF4D0D0D);
    EXPECT_EQ(Compositing::overOpaque(0x00000000, 0xFF1A1A1A), 0xFF1A1A1A);
    EXPECT_EQ(Compositing::overOpaque(0xFF123456, 0xFF1A1A1A), 0xFF123456);
}

TEST(Compositing, VeilsFoldIntoOneFixedPointTint) {
    static const struct {
        const char* label;
        Tint tint;
        Argb base;
        Argb veiled;
    } rows[] = {
        {"nothing", Tint{}, 0xFF804020, 0xFF804020},
        {"half white over black", Tint::veil(255, 0.5), 0xFF000000, 0xFF808080},
        {"half white over white stays white", Tint::veil(255, 0.5), 0xFFFFFFFF, 0xFFFFFFFF},
        {"all white never carries into the next channel", Tint::veil(255, 1), 0xFFFFFFFF,
         0xFFFFFFFF},
        {"half black", Tint::veil(0, 0.5), 0xFF804020, 0xFF402010},
        // White at 0.5, then black at 0.5 over it: a quarter of the base and 63.75 of white.
        {"two veils", Tint::veil(255, 0.5).then(Tint::veil(0, 0.5)), 0xFF000000, 0xFF404040},
        {"two veils over white", Tint::veil(255, 0.5).then(Tint::veil(0, 0.5)), 0xFFFFFFFF,
         0xFF808080},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // Veils combine as fractional tints and turn fixed point once at the end. For two veils
        // over white, a quarter of 255 plus 63.75 is 127.5, which must round up to 0x80.
        EXPECT_EQ(FixedTint::of(row.tint).apply(row.base), row.veiled);
    }
    const FixedTint half = FixedTint::of(Tint::veil(255, 0.5));
    // Both parts count in 256ths: 0.5 is 128, and 255 * 128 + 32640 equals 255 * 256, so white
    // comes out at exactly 255.
    EXPECT_EQ(half.keep, 128U);
    EXPECT_EQ(half.add, 32640U); // held to 255 * 128 with the keep, rather than 32640.5
}

// Lines of opaque (#) and clear (.) pixels: the first of either kind from each start, the
// vector path agreeing with the scalar one, and the backdrop drawn behind only what shows.
TEST(Compositing, RunsOfOpaquePixelsAreFoundAndPassedOver) {
    // When no pixel of the wanted kind remains, the result is the end of the line, as with 4 for
    // the first row; starting at the end returns the end too.
    static const struct {
        std::string line;
        int from;
        int opaque;
        int clear;
    } rows[] = {
        {"....", 0, 4, 0},
        {"####", 0, 0, 4},
        {"......#..", 0, 6, 0},
        {"#########.#", 2, 2, 9},
        {"....####....####.", 5, 5, 8},
        {"..", 2, 2, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        std::vector<Argb> line;
        for (const char c : row.line) {
            // The clear pixel still has alpha 0x40, so anything short of full alpha counts as
            // clear.
            line.push_back(c == '#' ? 0xFF808080 : 0x40101010);
        }
        const int end = static_cast<int>(line.size());
        EXPECT_EQ(Compositing::nextWhere<true>(line.data(), row.from, end), row.opaque);
        EXPECT_EQ(Compositing::nextWhere<false>(line.data(), row.from, end), row.clear);
        // Trying each start, the empty range included, varies both the alignment and the length
        // left over for the vector path.
        for (int from = 0; from <= end; ++from) {
            EXPECT_EQ(Compositing::nextWhere<true>(line.data(), from, end),
                      Compositing::nextWhereScalar<true>(line.data(), from, end));
            EXPECT_EQ(Compositing::nextWhere<false>(line.data(), from, end),
                      Compositing::nextWhereScalar<false>(line.data(), from, end));
        }
        std::vector<Argb> filled = line;
        std::vector<Argb> scalar = line;
        Compositing::fillBehind(filled.data(), end, 0xFF1A1A1A);
        Compositing::fillBehindScalar(scalar.data(), end, 0xFF1A1A1A);
        EXPECT_EQ(filled, scalar);
        for (size_t i = 0; i < line.size(); ++i) {
            // A fixed value catches a mistake shared by both paths: 16 + 26 * 191 / 255 rounds to
            // 35 (0x23), while opaque pixels stay untouched.
            EXPECT_EQ(filled[i], row.line[i] == '#' ? 0xFF808080 : 0xFF232323) << i;
        }
    }
}

} // namespace
} // namespace vorrata
