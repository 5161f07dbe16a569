/*
 * Computes the rectangle of the now-playing frame and checks the model that holds its walk
 * position and lift. A walk position takes precedence over the resting row, and lift enlarges the
 * rectangle on all sides. The model signals changes of either value, and QML can set and read both
 * through properties.
 */
#include "ui/browse/FrameGeometry.h"
#include "ui/browse/NowPlayingFrameModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorrata {
namespace {

TEST(FrameGeometry, PlacesTheFrameOnTheWalkOrTheRestingRow) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        std::optional<double> walk;
        std::optional<int64_t> resting;
        double lift;
        std::optional<FrameRect> expected;
    } cases[] = {
        {std::nullopt, std::nullopt, 0, std::nullopt},
        {std::nullopt, 1, 0, FrameRect{0, 30, 300, 30}},
        {3.5, 1, 0, FrameRect{0, 105, 300, 30}}, // the walk wins
        {2, std::nullopt, 1, FrameRect{-2, 58, 304, 34}},
        {nan, 1, 0, FrameRect{0, 30, 300, 30}},
        {nan, std::nullopt, 0.5, std::nullopt},
    };
    // Rows are 30 high and 300 wide. Walk 3.5 gives y = 105; walk 2 with lift 1 gives y = 60, then
    // grows by 2 on each side to (-2, 58, 304, 34). A NaN walk counts as none.
    for (const auto& row : cases) {
        EXPECT_EQ(FrameGeometry::rect(row.walk, row.resting, row.lift, 30, 300), row.expected);
    }
}

TEST(NowPlayingFrameModel, NotifiesOnlyOnChange) {
    NowPlayingFrameModel model;
    QSignalSpy walk(&model, &NowPlayingFrameModel::walkPositionChanged);
    QSignalSpy lift(&model, &NowPlayingFrameModel::liftChanged);
    model.reset();
    model.setLift(0);
    model.setWalkPosition(std::nullopt);
    // A new model already holds these values, so neither signal may fire.
    EXPECT_EQ(walk.count() + lift.count(), 0);

    model.setWalkPosition(2.5);
    model.setWalkPosition(2.5);
    model.setLift(1);
    model.setLift(1);
    EXPECT_EQ(walk.count(), 1);
    EXPECT_EQ(lift.count(), 1);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    model.setWalkPosition(nan);
    model.setWalkPosition(nan);
    model.setLift(nan);
    // NaN is unequal to itself, so storing it twice signals twice: 1 + 2 = 3.
    EXPECT_EQ(walk.count(), 3);
    EXPECT_EQ(lift.count(), 2);

    model.reset();
    EXPECT_EQ(model.walkPosition(), std::nullopt);
    EXPECT_EQ(model.lift(), 0);
    EXPECT_EQ(walk.count(), 4);
    EXPECT_EQ(lift.count(), 3);

    // QML's undefined and null both mean "at rest".
    model.setProperty("walkPosition", 1.0);
    model.setProperty("walkPosition", QVariant());
    EXPECT_EQ(model.walkPosition(), std::nullopt);
    EXPECT_EQ(walk.count(), 6);
    // The argument order differs from FrameGeometry::rect: here the lift (1) precedes the resting
    // row (2). A resting row of -1 means there is none.
    EXPECT_EQ(model.rect(QVariant(), 1, 2, 30, 300), QRectF(-2, 58, 304, 34));
    EXPECT_TRUE(model.rect(QVariant(), 0, -1, 30, 300).isEmpty());
}

} // namespace
} // namespace vorrata
