/*
 * Checks the mapping from a square viewport, with its zoom and drag, to the square of picture
 * pixels it shows. The first table covers centring, dragging and clamping, and the second covers
 * zooms and offsets that are not finite numbers.
 */
#include "ui/kit/CoverCrop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorrata {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(CoverCrop, TheViewportSquareInPicturePixels) {
    // At zoom 1 the crop is the shorter side, 500, centred at x = (1000 - 500) / 2 = 250. One
    // viewport pixel then covers 500 / 250 = 2 picture pixels, so a drag of 50 moves the square by
    // 100, to 150. Zoom 2 halves the crop to 250.
    static const struct {
        const char* what;
        double w, h, side, zoom, dx, dy;
        PixelRect rect;
    } rows[] = {
        {"landscape, zoom 1", 1000, 500, 250, 1, 0, 0, {250, 0, 500, 500}},
        {"landscape, zoom 2", 1000, 500, 250, 2, 0, 0, {375, 125, 250, 250}},
        {"zoom below 1 counts as 1", 1000, 500, 250, 0.5, 0, 0, {250, 0, 500, 500}},
        {"drag right moves the square left", 1000, 500, 250, 1, 50, 0, {150, 0, 500, 500}},
        {"drag far right clamps to 0", 1000, 500, 250, 1, 9000, 0, {0, 0, 500, 500}},
        {"drag far left clamps to w - crop", 1000, 500, 250, 1, -9000, 0, {500, 0, 500, 500}},
        {"drag far down at zoom 2 clamps y", 1000, 500, 250, 2, 0, 9000, {375, 0, 250, 250}},
        {"square at zoom 1 has no room", 800, 800, 250, 1, 120, -70, {0, 0, 800, 800}},
        {"under one pixel counts as one", 0.5, 0.5, 250, 1, 0, 0, {0, 0, 1, 1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const PixelRect rect =
            CoverCrop::cropRect(row.w, row.h, row.side, row.zoom, row.dx, row.dy);
        EXPECT_DOUBLE_EQ(rect.x, row.rect.x);
        EXPECT_DOUBLE_EQ(rect.y, row.rect.y);
        EXPECT_DOUBLE_EQ(rect.width, row.rect.width);
        EXPECT_DOUBLE_EQ(rect.height, row.rect.height);
    }
}

TEST(CoverCrop, NonFiniteZoomAndOffsetsFallBackToNeutral) {
    // Each bad value is replaced by itself: an infinite zoom counts as 1, not as a very large one,
    // while in the last row the good zoom of 2 survives its two bad offsets.
    static const struct {
        double zoom, dx, dy;
        PixelRect rect;
    } rows[] = {
        {kNaN, 0, 0, {250, 0, 500, 500}},       {kInf, 0, 0, {250, 0, 500, 500}},
        {-kInf, 0, 0, {250, 0, 500, 500}},      {1, kNaN, kNaN, {250, 0, 500, 500}},
        {2, kInf, -kInf, {375, 125, 250, 250}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.zoom << " " << row.dx << " " << row.dy);
        const PixelRect rect = CoverCrop::cropRect(1000, 500, 250, row.zoom, row.dx, row.dy);
        EXPECT_EQ(rect, row.rect);
    }
}

} // namespace
} // namespace vorrata
