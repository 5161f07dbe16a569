#include "ui/kit/BarGlow.h"
#include "ui/kit/PictureHalo.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>

namespace vorrata {
namespace {

// A picture of `size` holding an opaque bar at `bar` on transparency, as a grab gives it.
QImage barPicture(QSize size, QRect bar) {
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.fillRect(bar, QColor(255, 20, 147));
    return picture;
}

double alphaAt(const QImage& image, int x, int y) {
    return qAlpha(image.pixel(x, y)) / 255.0;
}

// One halo around a bar falls off as the blur it stands in for, as the bar glow's falloff
// gives it along each axis: a Gaussian of the radius, the product of the two axes' coverage.
TEST(PictureHalo, OneHaloFallsOffAsTheBlurOfTheShape) {
    const QRect bar(0, 0, 40, 12);
    const QImage picture = barPicture(bar.size(), bar);
    const PictureHalo::Look look{QColor(255, 20, 147), 8, 0.5, 0, 0};
    const int reach = PictureHalo::reach(look);
    ASSERT_EQ(reach, 8);
    const QImage halo = PictureHalo::halos(picture, look);
    ASSERT_EQ(halo.size(), QSize(40 + 2 * reach, 12 + 2 * reach));
    for (int y = 0; y < halo.height(); ++y) {
        for (int x = 0; x < halo.width(); ++x) {
            const double expected = 0.5 * BarGlow::coverage(x + 0.5 - reach, 40, 8) *
                                    BarGlow::coverage(y + 0.5 - reach, 12, 8);
            ASSERT_NEAR(alphaAt(halo, x, y), expected, 0.035) << x << "," << y;
        }
    }
    // The colour is the look's, premultiplied by the halo's strength.
    const QRgb middle = halo.pixel(reach + 20, reach + 6);
    EXPECT_NEAR(qRed(middle), std::lround(255 * qAlpha(middle) / 255.0), 1);
    EXPECT_NEAR(qBlue(middle), std::lround(147 * qAlpha(middle) / 255.0), 1);
}

// Two halos, as the shader glow stacks them: the inner one adds light near the shape and the
// outer one, blurred from the shape with its inner halo, reaches both radii out.
TEST(PictureHalo, TheInnerHaloAddsLightNearTheShapeAndReachesFurther) {
    const QImage picture = barPicture(QSize(30, 30), QRect(10, 10, 10, 10));
    const PictureHalo::Look outerOnly{QColor(0, 255, 255), 8, 0.4, 0, 0};
    const PictureHalo::Look both{QColor(0, 255, 255), 8, 0.4, 4, 0.7};
    const QImage one = PictureHalo::halos(picture, outerOnly);
    const QImage two = PictureHalo::halos(picture, both);
    ASSERT_EQ(PictureHalo::reach(both), 12);
    ASSERT_EQ(two.size(), QSize(30 + 24, 30 + 24));
    const int y = 12 + 15; // through the shape's middle
    // Two pixels past the shape's right edge (its last column is 19).
    const double nearOne = alphaAt(one, 8 + 21, 8 + 15);
    const double nearTwo = alphaAt(two, 12 + 21, y);
    EXPECT_GT(nearOne, 0.05);
    EXPECT_GT(nearTwo, 1.5 * nearOne);
    // Under the shape's edge the two halos light more than the outer one can alone.
    EXPECT_GT(alphaAt(two, 12 + 19, y), 0.5);
    EXPECT_LT(alphaAt(one, 8 + 19, 8 + 15), 0.4);
    // Past both radii from the shape nothing is lit; the corners stay dark.
    EXPECT_EQ(alphaAt(two, 0, 0), 0.0);
    EXPECT_EQ(alphaAt(two, two.width() - 1, y), 0.0);
    // Symmetric about the shape's middle, between its columns 14 and 15.
    for (int d = 0; d < 27; ++d) {
        EXPECT_NEAR(alphaAt(two, 12 + 15 + d, y), alphaAt(two, 12 + 14 - d, y), 1.0 / 255) << d;
    }
}

TEST(PictureHalo, NothingToDrawDrawsNothing) {
    const PictureHalo::Look look{QColor(255, 0, 0), 6, 0.8, 3, 1};
    EXPECT_TRUE(PictureHalo::halos(QImage(), look).isNull());
    // A clear picture, or halos of no strength, light nothing.
    const QImage clear = barPicture(QSize(10, 10), QRect());
    const QImage bar = barPicture(QSize(10, 10), QRect(2, 2, 6, 6));
    for (const auto& [picture, strength] :
         {std::pair{clear, look}, std::pair{bar, PictureHalo::Look{QColor(255, 0, 0), 6, 0, 3, 0}},
          std::pair{bar, PictureHalo::Look{QColor(255, 0, 0, 0), 6, 0.8, 3, 1}}}) {
        const QImage halo = PictureHalo::halos(picture, strength);
        int lit = 0;
        for (int y = 0; y < halo.height(); ++y) {
            for (int x = 0; x < halo.width(); ++x) {
                lit += qAlpha(halo.pixel(x, y)) != 0 ? 1 : 0;
            }
        }
        EXPECT_EQ(lit, 0);
    }
    // Radii past the widest halo, or not numbers, are held.
    EXPECT_EQ(PictureHalo::reach({QColor(), 1e9, 1, -5, 1}), 64);
    EXPECT_EQ(PictureHalo::reach({QColor(), std::nan(""), 1, 2.5, 1}), 3);
}

} // namespace
} // namespace vorrata
