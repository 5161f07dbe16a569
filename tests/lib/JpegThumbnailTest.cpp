/*
 * Makes pictures in memory, passes them to makeJpegThumbnail with a box of 160 and a quality of
 * 0.7, and decodes the result again to check its size, colours and orientation. Synthetic noise,
 * an EXIF-tagged JPEG, PNGs of awkward shapes and a transparent picture cover what must succeed.
 * Input that is no complete image, or a box of zero, must give nullopt.
 */
#include "lib/image/JpegThumbnail.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <gtest/gtest.h>

namespace vorrata {
namespace {

std::string encode(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes.toStdString();
}

/** The thumbnail read back as its decoder sees it (no orientation applied). */
QImage decodeJpeg(const std::string& bytes) {
    // Looks for the JPEG start marker first, then names the format for Qt, so a thumbnail written
    // in another format fails here.
    EXPECT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8");
    QImage image;
    EXPECT_TRUE(image.loadFromData(QByteArray::fromStdString(bytes), "JPEG"));
    return image;
}

/** Left half red, right half blue, so a rotation shows in where the colours land. */
QImage halves(int width, int height, QImage::Format format = QImage::Format_RGB32) {
    QImage image(width, height, format);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height, Qt::red);
    painter.fillRect(width / 2, 0, width - width / 2, height, Qt::blue);
    return image;
}

// Each channel may be off by up to 39, which allows for JPEG loss but still tells red, blue and
// white apart.
bool near(QColor actual, QColor expected) {
    return std::abs(actual.red() - expected.red()) < 40 &&
           std::abs(actual.green() - expected.green()) < 40 &&
           std::abs(actual.blue() - expected.blue()) < 40;
}

/** An APP1 segment holding only the EXIF orientation tag, inserted after the SOI marker. */
std::string withExifOrientation(std::string jpeg, uint8_t orientation) {
    // The orientation is the low byte of a big-endian 16-bit value, so 6 is stored as 00 06 and
    // padded to four bytes. The explicit lengths keep the zero bytes in the literals.
    const std::string tiff = std::string("MM\x00\x2A\x00\x00\x00\x08", 8) + // big-endian header
                             std::string("\x00\x01", 2) +                   // one IFD entry
                             std::string("\x01\x12\x00\x03\x00\x00\x00\x01", 8) + // orientation
                             std::string("\x00", 1) + static_cast<char>(orientation) +
                             std::string("\x00\x00", 2) + std::string("\x00\x00\x00\x00", 4);
    const std::string payload = std::string("Exif\x00\x00", 6) + tiff;
    // Counts the two length bytes themselves: 32 bytes of payload give 34.
    const size_t length = payload.size() + 2;
    const std::string segment = std::string("\xFF\xE1", 2) + static_cast<char>(length >> 8) +
                                static_cast<char>(length & 0xFF) + payload;
    jpeg.insert(2, segment);
    return jpeg;
}

// Noise is the hardest content to compress, so a result within 65536 bytes here leaves room for
// ordinary covers. 2400 x 1200 shrinks by 15 to 160 x 80.
TEST(JpegThumbnail, ScalesAnOversizedImageIntoTheBox) {
    QImage noisy(2400, 1200, QImage::Format_RGB32);
    // The fixed seed gives the same noise on each run, so the size check cannot pass or fail by
    // chance.
    uint32_t state = 12345;
    for (int y = 0; y < noisy.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(noisy.scanLine(y));
        for (int x = 0; x < noisy.width(); ++x) {
            state = state * 1664525u + 1013904223u; // noise compresses worst
            line[x] = 0xFF000000u | (state >> 8);
        }
    }
    const auto thumbnail = makeJpegThumbnail(encode(noisy, "PNG"), 160, 0.7);
    ASSERT_TRUE(thumbnail);
    EXPECT_LE(thumbnail->size(), 65536u);
    const QImage back = decodeJpeg(*thumbnail);
    EXPECT_EQ(back.size(), QSize(160, 80));
}

TEST(JpegThumbnail, TurnsAnExifRotatedJpegUpright) {
    // Stored 200 x 100 with orientation 6: shown rotated 90° clockwise, 100 wide, 200 high,
    // with the stored left (red) half on top.
    const std::string rotated = withExifOrientation(encode(halves(200, 100), "JPEG"), 6);
    {
        QBuffer check;
        check.setData(QByteArray::fromStdString(rotated));
        QImageReader reader(&check);
        ASSERT_EQ(reader.transformation(), QImageIOHandler::TransformationRotate90)
            << "the fixture must carry orientation 6";
    }
    const auto thumbnail = makeJpegThumbnail(rotated, 160, 0.7);
    ASSERT_TRUE(thumbnail);
    const QImage back = decodeJpeg(*thumbnail);
    // Upright the picture is 100 x 200; fitting 200 into 160 scales it by 0.8 to 80 x 160. The
    // colours meet at y = 80, between the two points probed.
    ASSERT_EQ(back.size(), QSize(80, 160));
    EXPECT_TRUE(near(back.pixelColor(40, 20), Qt::red));
    EXPECT_TRUE(near(back.pixelColor(40, 140), Qt::blue));
    // No orientation survives in the thumbnail: it is stored upright.
    QBuffer out;
    out.setData(QByteArray::fromStdString(*thumbnail));
    EXPECT_EQ(QImageReader(&out).transformation(), QImageIOHandler::TransformationNone);
}

TEST(JpegThumbnail, ConvertsPngAndKeepsSmallImagesAtTheirSize) {
    // 300 x 1200 shrinks by 160/1200 to 40 x 160. The 4000 x 2 line would come out 0.08 pixels
    // high and has to keep one row.
    static const struct {
        const char* name;
        QImage image;
        QSize expected;
    } rows[] = {
        {"small png", halves(100, 50), QSize(100, 50)},
        {"exactly the box", halves(160, 160), QSize(160, 160)},
        {"tall png", halves(300, 1200), QSize(40, 160)},
        {"thin line", halves(4000, 2), QSize(160, 1)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto thumbnail = makeJpegThumbnail(encode(row.image, "PNG"), 160, 0.7);
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(decodeJpeg(*thumbnail).size(), row.expected);
    }
}

// JPEG has no alpha, and Qt::transparent is black with zero alpha, so simply dropping the alpha
// would give a black thumbnail.
TEST(JpegThumbnail, LaysTransparencyOnWhite) {
    QImage clear(64, 64, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    const auto thumbnail = makeJpegThumbnail(encode(clear, "PNG"), 160, 0.7);
    ASSERT_TRUE(thumbnail);
    EXPECT_TRUE(near(decodeJpeg(*thumbnail).pixelColor(32, 32), Qt::white));
}

TEST(JpegThumbnail, RefusesWhatIsNotAnImage) {
    const std::string jpeg = encode(halves(50, 50), "JPEG");
    static const struct {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"empty", ""},
        {"text", "hello, not an image"},
        {"jpeg header only", jpeg.substr(0, 20)},
        {"png signature only", "\x89PNG\r\n\x1A\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(makeJpegThumbnail(row.bytes, 160, 0.7), std::nullopt);
    }
    // The picture is sound here, so the refusal can only come from the zero box.
    EXPECT_EQ(makeJpegThumbnail(jpeg, 0, 0.7), std::nullopt);
}

} // namespace
} // namespace vorrata
