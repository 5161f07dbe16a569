#include "raster/PileRenderer.h"

#include "library/CoverPile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

namespace vorrata {
namespace {

// Art of `side` pixels in rows `stride` words apart, each pixel its own opaque colour and the
// padding after each row a colour no pixel has.
std::vector<Argb> artWithPadding(int side, int stride) {
    std::vector<Argb> bits(static_cast<size_t>(stride) * static_cast<size_t>(side), 0xFFFF00FF);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            bits[static_cast<size_t>(y * stride + x)] =
                argb(255, static_cast<uint32_t>(x * 255 / side), static_cast<uint32_t>(y * 7),
                     0x40);
        }
    }
    return bits;
}

struct Render {
    std::vector<Argb> bits;
    std::map<size_t, int> asked; // art index -> times asked
};

// A pile of `count` covers on a cover of `pixels` whose rows are `coverStride` words apart,
// every art read from rows `artStride` words apart.
Render render(int count, int pixels, int coverStride, int artStride, bool withArt = true) {
    Render out;
    out.bits.assign(static_cast<size_t>(coverStride) * static_cast<size_t>(pixels), 0);
    // What lies past each row's end belongs to someone else.
    for (int y = 0; y < pixels; ++y) {
        for (int x = pixels; x < coverStride; ++x) {
            out.bits[static_cast<size_t>(y * coverStride + x)] = 0x12345678;
        }
    }
    const std::vector<Argb> art = artWithPadding(32, artStride);
    const ArgbCanvas canvas{out.bits.data(), pixels, pixels, static_cast<size_t>(coverStride)};
    PileRenderer::compose(
        canvas, CoverPile::layout(count, CoverPile::seed("pile")), static_cast<size_t>(count), 60,
        static_cast<double>(pixels) / 60, [&](size_t index, int64_t) -> ArgbView {
            ++out.asked[index];
            if (!withArt) {
                return {};
            }
            return {art.data(), 32, 32, static_cast<size_t>(artStride), true};
        });
    return out;
}

TEST(PileRenderer, RowPaddingOfTheCoverAndTheArtIsNeitherReadNorWritten) {
    const Render plain = render(6, 60, 60, 32);
    const Render padded = render(6, 60, 67, 41);
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 60; ++x) {
            ASSERT_EQ(padded.bits[static_cast<size_t>(y * 67 + x)],
                      plain.bits[static_cast<size_t>(y * 60 + x)])
                << x << ", " << y;
        }
        for (int x = 60; x < 67; ++x) {
            ASSERT_EQ(padded.bits[static_cast<size_t>(y * 67 + x)], 0x12345678U) << x << ", " << y;
        }
    }
}

TEST(PileRenderer, EveryPixelEndsOpaqueAndEachArtIsAskedForOnce) {
    for (const int count : {1, 3, 12, 16}) {
        SCOPED_TRACE(count);
        for (const bool withArt : {true, false}) {
            const Render pile = render(count, 48, 48, 32, withArt);
            for (const Argb pixel : pile.bits) {
                ASSERT_EQ(alphaOf(pixel), 255U);
            }
            EXPECT_EQ(pile.asked.size(), static_cast<size_t>(count));
            for (const auto& [index, times] : pile.asked) {
                EXPECT_EQ(times, 1) << index;
            }
        }
    }
}

TEST(PileRenderer, NoSleevesLeaveTheBackdropBehindWhatIsThere) {
    std::vector<Argb> bits(4 * 4, 0);
    bits[5] = 0xFF00FF00;
    bits[6] = 0x80400000;
    PileRenderer::compose({bits.data(), 4, 4, 4}, {}, 0, 4, 1, {});
    for (size_t i = 0; i < bits.size(); ++i) {
        const Argb expected = i == 5 ? 0xFF00FF00 : i == 6 ? 0xFF4D0D0D : PileRenderer::kBackdrop;
        EXPECT_EQ(bits[i], expected) << i;
    }
}

} // namespace
} // namespace vorrata
