/*
 * Checks which pictures the blank-artwork test flags, using 64 x 64 images painted in memory. A
 * picture must be both bright and even to count as blank: one dark cell, a mid grey or full
 * transparency is enough to clear it.
 */
#include "lib/image/ArtworkHeuristics.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace vorrata {
namespace {

QImage filled(QColor colour, QImage::Format format = QImage::Format_RGB32) {
    QImage image(64, 64, format);
    image.fill(colour);
    return image;
}

TEST(ArtworkHeuristics, FlagsOnlyBrightFlatPictures) {
    QImage whiteWithSquare = filled(Qt::white);
    // The unnamed painter ends with this statement, so drawing is finished before the image is
    // copied into the table.
    QPainter(&whiteWithSquare).fillRect(16, 24, 8, 8, Qt::black); // exactly one sample cell
    QImage nearlyWhite = filled(QColor(235, 235, 235));
    QPainter(&nearlyWhite).fillRect(0, 0, 64, 8, QColor(250, 250, 250));
    static const struct {
        const char* name;
        QImage image;
        bool blank;
    } rows[] = {
        {"pure white", filled(Qt::white), true},
        {"nearly white with faint bands", nearlyWhite, true},
        {"white with one black cell", whiteWithSquare, false},
        {"mid grey, L = 0.5", filled(QColor(128, 128, 128)), false},
        {"fully transparent white, sampled as black",
         filled(QColor(255, 255, 255, 0), QImage::Format_ARGB32), false},
        {"null image", QImage(), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ArtworkHeuristics::isNearlyBlank(row.image), row.blank);
    }
}

} // namespace
} // namespace vorrata
