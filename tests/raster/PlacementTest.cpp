#include "raster/Placement.h"

#include <gtest/gtest.h>

#include <utility>

namespace vorrata {
namespace {

constexpr double kExact = 1e-9;

// A picture of 4 x 4 pixels for 4 points with a pixel of shadow around it, centred at
// (10, 10): its corner is 3 points up and left of the centre.
TEST(Placement, AnUnturnedPictureLiesAtItsCornerAndSpansItsWidth) {
    const Placement place = Placement::turned(10, 10, 0, 4, 4, 1, 1);
    EXPECT_NEAR(place.originX, 7, kExact);
    EXPECT_NEAR(place.originY, 7, kExact);
    EXPECT_NEAR(place.stepI(), 1, kExact);
    EXPECT_NEAR(place.stepJ(), 0, kExact);
    const auto [i, j] = place.rowStart(8);
    EXPECT_NEAR(i, -6.5, kExact);
    EXPECT_NEAR(j, 1.5, kExact);

    // The 6 x 6 picture reaches rows 7 to 13 (one past its bottom edge for safety) and, on a
    // row inside it, the six pixels whose centres lie over it.
    EXPECT_EQ(place.rows(0, 6, 0, 6, 100), std::pair(7, 14));
    EXPECT_EQ(place.rows(0, 6, 0, 6, 10), std::pair(7, 10));
    EXPECT_EQ(place.span(place.rowStart(8), 0, 6, 0, 6, 100), std::pair(7, 13));
    EXPECT_EQ(place.span(place.rowStart(8), 0, 6, 0, 6, 10), std::pair(7, 10));
    // Rows above and below it have no pixels on it.
    for (const int row : {6, 13}) {
        const auto [first, end] = place.span(place.rowStart(row), 0, 6, 0, 6, 100);
        EXPECT_EQ(first, end) << row;
    }
}

TEST(Placement, TheScreenScaleSizesPixelsButNotPoints) {
    // 4 points drawn as 8 device pixels at twice the scale: the same place on the cover in
    // points, half a picture pixel a device pixel.
    const Placement place = Placement::turned(10, 10, 0, 4, 8, 0, 2);
    EXPECT_NEAR(place.originX, 16, kExact);
    EXPECT_NEAR(place.originY, 16, kExact);
    EXPECT_NEAR(place.k, 1, kExact);
    EXPECT_EQ(place.span(place.rowStart(20), 0, 8, 0, 8, 100), std::pair(16, 24));
}

TEST(Placement, AQuarterTurnRunsThePictureDownTheCover) {
    const Placement place = Placement::turned(10, 10, 90, 4, 4, 0, 1);
    // Its corner is at (12, 8): the picture's rows now run leftwards, its columns down.
    EXPECT_NEAR(place.originX, 12, kExact);
    EXPECT_NEAR(place.originY, 8, kExact);
    EXPECT_NEAR(place.stepI(), 0, kExact);
    EXPECT_NEAR(place.stepJ(), -1, kExact);
    const auto [i, j] = place.rowStart(9);
    EXPECT_NEAR(i, 1.5, kExact);  // one and a half pixels down from the corner
    EXPECT_NEAR(j, 11.5, kExact); // and from the first cover pixel, 11.5 left of it
    EXPECT_EQ(place.rows(0, 4, 0, 4, 100), std::pair(8, 13));
    EXPECT_EQ(place.span(place.rowStart(9), 0, 4, 0, 4, 100), std::pair(8, 12));
}

TEST(Placement, AnEighthTurnCoversADiamond) {
    // A 4 x 4 square turned 45 degrees about (10, 10): a diamond whose tips lie 2 sqrt 2 from
    // the centre, so a row whose centre is d from 10 holds the pixel centres within
    // 2 sqrt 2 - d of 10 across.
    const Placement place = Placement::turned(10, 10, 45, 4, 4, 0, 1);
    EXPECT_EQ(place.rows(0, 4, 0, 4, 100), std::pair(7, 14));
    static constexpr struct {
        int row;
        int first;
        int end;
    } rows[] = {{7, 0, 0}, {8, 9, 11}, {9, 8, 12}, {10, 8, 12}, {11, 9, 11}, {12, 0, 0}};
    for (const auto& row : rows) {
        const auto [first, end] = place.span(place.rowStart(row.row), 0, 4, 0, 4, 100);
        if (row.first == row.end) {
            EXPECT_EQ(first, end) << row.row;
        } else {
            EXPECT_EQ(std::pair(first, end), std::pair(row.first, row.end)) << row.row;
        }
    }
}

} // namespace
} // namespace vorrata
