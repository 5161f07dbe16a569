#include "ui/kit/BandcampMark.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace vorrata {
namespace {

QImage filled(QSizeF frame) {
    QImage image(frame.toSize(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillPath(BandcampMark::path(frame), Qt::black);
    return image;
}

bool inked(const QImage& image, int x, int y) {
    return qAlpha(image.pixel(x, y)) > 0;
}

TEST(BandcampMark, DiscWithASlantedHoleAtSixteenPoints) {
    const QPainterPath mark = BandcampMark::path(QSizeF(16, 16));
    EXPECT_EQ(mark.fillRule(), Qt::OddEvenFill);
    EXPECT_EQ(mark.boundingRect(), QRectF(0, 0, 16, 16));
    // The hole: (6, 5.33) to (12.33, 5.33), (10, 10.67) and (3.67, 10.67).
    const QImage image = filled(QSizeF(16, 16));
    const struct {
        int x, y;
        bool ink;
    } probes[] = {
        {8, 8, false},  // middle of the hole
        {11, 6, false}, // near its upper right corner
        {5, 10, false}, // near its lower left corner
        {4, 6, true},   // left of the upper edge: disc
        {12, 10, true}, // right of the lower edge: disc
        {8, 2, true},   // above the hole
        {8, 13, true},  // below it
        {0, 0, false},  // outside the disc
        {15, 15, false},
    };
    for (const auto& probe : probes) {
        SCOPED_TRACE(testing::Message() << probe.x << "," << probe.y);
        EXPECT_EQ(inked(image, probe.x, probe.y), probe.ink);
    }
}

TEST(BandcampMark, KeepsItsProportionsInTheTopLeftOfAWideFrame) {
    EXPECT_EQ(BandcampMark::path(QSizeF(40, 16)).boundingRect(), QRectF(0, 0, 16, 16));
    EXPECT_EQ(BandcampMark::path(QSizeF(16, 40)).boundingRect(), QRectF(0, 0, 16, 16));
    EXPECT_TRUE(BandcampMark::path(QSizeF(0, 16)).boundingRect().isEmpty());
}

} // namespace
} // namespace vorrata
