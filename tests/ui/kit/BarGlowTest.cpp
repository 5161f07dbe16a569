#include "ui/kit/BarGlow.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vorrata {
namespace {

constexpr double kRadius = 10;

// What the blur effect the glow stands in for gives at pixel `p` for a bar over pixels
// [0, length): its sampled Gaussian, cut off at the radius and normalised.
double effectCoverage(int p, int length, double radius) {
    const double deviation = (radius + 1) / 3.3333;
    const int reach = static_cast<int>(radius);
    double sum = 0;
    double inside = 0;
    for (int k = -reach; k <= reach; ++k) {
        const double w = std::exp(-(k * k) / (2 * deviation * deviation));
        sum += w;
        if (p + k >= 0 && p + k < length) {
            inside += w;
        }
    }
    return inside / sum;
}

TEST(BarGlow, FallsOffAsTheBlurItStandsInForDoes) {
    for (const int length : {3, 7, 20, 100}) {
        for (int p = -12; p < length + 12; ++p) {
            EXPECT_NEAR(BarGlow::coverage(p + 0.5, length, kRadius),
                        effectCoverage(p, length, kRadius), 0.03)
                << "length " << length << ", pixel " << p;
        }
    }
    static const struct {
        double offset;
        double length;
        double expected;
    } cases[] = {
        {50, 100, 1},               // deep inside a long bar
        {0, 100, 0.5},              // at its edge
        {100, 100, 0.5},            // and at its other edge
        {-10.5, 100, 0},            // beyond the radius
        {111, 100, 0},   {1, 0, 0}, // a bar of no length
        {1, -4, 0},      {NAN, 100, 0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(BarGlow::coverage(c.offset, c.length, kRadius), c.expected, 1e-9)
            << c.offset << " of " << c.length;
    }
    // A short bar is dimmer at its middle than a long one, and even on both sides.
    EXPECT_LT(BarGlow::coverage(1.5, 3, kRadius), 0.5);
    EXPECT_NEAR(BarGlow::coverage(-2, 3, kRadius), BarGlow::coverage(5, 3, kRadius), 1e-12);
}

// Every piece laid where the layout says, as the scene graph draws it (filtered), gives the
// glow worked out pixel by pixel, for bars long and short.
TEST(BarGlow, ThePiecesDrawTheGlowOfTheBarsLength) {
    const QColor colour(255, 0, 128, 153);
    for (const double length : {3.0, 12.0, 19.0, 20.0, 21.0, 64.0, 240.0}) {
        const QSizeF bar(length, 3);
        const BarGlow::Layout layout = BarGlow::layout(bar, kRadius);
        ASSERT_FALSE(layout.pieces.empty()) << length;
        EXPECT_EQ(layout.pieces.size(), length < 20 ? 1U : length == 20 ? 2U : 3U) << length;
        EXPECT_EQ(layout.madeFor, length < 20 ? length : 0) << "a long bar's sprite is shared";
        const QImage sprite = BarGlow::sprite(layout, bar, kRadius, colour);
        ASSERT_EQ(sprite.size(), layout.sprite);

        // The pieces tile the glow's whole span, end to end.
        double x = -kRadius;
        for (const auto& piece : layout.pieces) {
            EXPECT_DOUBLE_EQ(piece.target.left(), x) << length;
            EXPECT_DOUBLE_EQ(piece.target.top(), -kRadius);
            x = piece.target.right();
        }
        EXPECT_GE(x, length + kRadius) << length;

        const int width = static_cast<int>(std::ceil(length)) + 20;
        QImage drawn(width, 23, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        {
            QPainter painter(&drawn);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.translate(kRadius, kRadius);
            for (const auto& piece : layout.pieces) {
                painter.drawImage(piece.target, sprite, piece.source);
            }
        }
        for (int y = 0; y < drawn.height(); ++y) {
            for (int px = 0; px < drawn.width(); ++px) {
                const double expected = colour.alphaF() *
                                        BarGlow::coverage(px + 0.5 - kRadius, length, kRadius) *
                                        BarGlow::coverage(y + 0.5 - kRadius, 3, kRadius);
                EXPECT_NEAR(qAlpha(drawn.pixel(px, y)) / 255.0, expected, 3.0 / 255)
                    << "length " << length << " at " << px << "," << y;
            }
        }
    }
}

TEST(BarGlow, ABarOfNoSizeHasNothingToDraw) {
    for (const QSizeF size : {QSizeF(0, 3), QSizeF(100, 0), QSizeF(-5, 3), QSizeF(NAN, 3)}) {
        const auto layout = BarGlow::layout(size, kRadius);
        EXPECT_TRUE(layout.pieces.empty());
        EXPECT_TRUE(BarGlow::sprite(layout, size, kRadius, Qt::red).isNull());
    }
}

} // namespace
} // namespace vorrata
