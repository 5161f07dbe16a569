/*
 * Checks how avatar pictures are turned into JPEG: their size limit, transparency, EXIF rotation
 * and the refusal of unusable input. Test images are encoded in memory, passed through the
 * preparation and decoded again, so the checks look at real pixels.
 */
#include "lib/image/AvatarJPEG.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace vorrata {
namespace {

QByteArray encode(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

/** Top half red, bottom half blue, so a turn shows in where the colours land. */
QImage halves(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, width, height / 2, Qt::red);
    // Subtracting the top half leaves no unpainted row when the height is odd.
    painter.fillRect(0, height / 2, width, height - height / 2, Qt::blue);
    return image;
}

QImage decoded(const std::optional<QByteArray>& jpeg) {
    EXPECT_TRUE(jpeg);
    QImage image;
    if (jpeg) {
        // A JPEG stream starts with these two bytes, the SOI marker.
        EXPECT_TRUE(jpeg->startsWith("\xFF\xD8"));
        EXPECT_TRUE(image.loadFromData(*jpeg, "JPEG"));
    }
    return image;
}

TEST(AvatarJPEG, LongSideAtMost1024NeverEnlargedAlphaOnBlack) {
    // The long side shrinks from 4000 to 1024, a factor of 0.256, which takes 3000 to 768. The 800
    // x 600 picture is already within the limit and keeps its size.
    EXPECT_EQ(decoded(AvatarJPEG::prepare(encode(halves(4000, 3000), "PNG"), 0.85)).size(),
              QSize(1024, 768));
    EXPECT_EQ(decoded(AvatarJPEG::prepare(encode(halves(800, 600), "JPEG"), 0.85)).size(),
              QSize(800, 600));

    QImage clear(40, 40, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    const QImage flat = decoded(AvatarJPEG::prepare(encode(clear, "PNG"), 0.85));
    // JPEG is lossy, so the check allows nearly black rather than exactly 0.
    EXPECT_LT(qGray(flat.pixel(20, 20)), 10);
}

/** An APP1 segment holding only the EXIF orientation tag, inserted after the SOI marker. */
QByteArray withExifOrientation(QByteArray jpeg, char orientation) {
    // The explicit lengths are needed because the bytes contain zeros, where a plain C string
    // would end.
    const QByteArray tiff =
        QByteArray("MM\x00\x2A\x00\x00\x00\x08", 8) + QByteArray("\x00\x01", 2) +
        QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8) + QByteArray("\x00", 1) + orientation +
        QByteArray("\x00\x00", 2) + QByteArray("\x00\x00\x00\x00", 4);
    const QByteArray payload = QByteArray("Exif\x00\x00", 6) + tiff;
    // A segment's length counts its own two bytes but not the marker: 6 + 26 bytes of payload give
    // 34.
    const auto length = payload.size() + 2;
    jpeg.insert(2, QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + payload);
    return jpeg;
}

TEST(AvatarJPEG, ARotatedPhotoComesOutUpright) {
    // Orientation 6: shown turned a quarter clockwise, so the red top half lands on the right.
    const QImage upright = decoded(
        AvatarJPEG::prepare(withExifOrientation(encode(halves(200, 100), "JPEG"), 6), 0.85));
    ASSERT_EQ(upright.size(), QSize(100, 200));
    EXPECT_GT(qRed(upright.pixel(90, 100)), 200);
    EXPECT_GT(qBlue(upright.pixel(10, 100)), 200);
}

TEST(AvatarJPEG, WhatIsNoPictureIsAbsent) {
    const QByteArray png = encode(halves(64, 64), "PNG");
    const QByteArray jpeg = encode(halves(64, 64), "JPEG");
    // A PNG header declaring 20000 x 20000 over no pixel data.
    QByteArray huge = png.left(33);
    // Width and height are big-endian at offsets 16 and 20; 0x4E20 is 20000.
    huge[16] = 0;
    huge[17] = 0;
    huge[18] = char(0x4E);
    huge[19] = char(0x20);
    huge[20] = 0;
    huge[21] = 0;
    huge[22] = char(0x4E);
    huge[23] = char(0x20);
    for (const QByteArray& bytes :
         {QByteArray(), QByteArray("not a picture"), jpeg.left(jpeg.size() / 2), huge,
          QByteArray("<svg xmlns='http://www.w3.org/2000/svg'/>")}) {
        EXPECT_FALSE(AvatarJPEG::prepare(bytes, 0.85)) << bytes.left(20).toHex().toStdString();
    }
}

} // namespace
} // namespace vorrata
