#include "lib/image/NormalizedImage.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <gtest/gtest.h>

#include <cstdint>

namespace vorrata {
namespace {

std::string encode(const char* format, int width = 8, int height = 6) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes.toStdString();
}

uint32_t crc32(std::string_view bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

void putBigEndian(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
    }
}

// A small valid PNG whose header claims a huge size, with a correct header checksum, so only
// the size stops the decoder from allocating its pixels.
std::string pngClaiming(uint32_t width, uint32_t height) {
    std::string png = encode("png");
    // Signature (8), IHDR length (4), "IHDR" (4), width, height, 5 more bytes, then the CRC.
    putBigEndian(png, 16, width);
    putBigEndian(png, 20, height);
    putBigEndian(png, 29, crc32(std::string_view(png).substr(12, 17)));
    return png;
}

TEST(NormalizedImage, KeepsJpegAndPngAndTurnsWebpIntoPng) {
    const std::string jpeg = encode("jpeg");
    const std::string png = encode("png");
    EXPECT_EQ(normalizedImageData(jpeg), jpeg);
    EXPECT_EQ(normalizedImageData(png), png);

    const auto fromWebp = normalizedImageData(encode("webp", 12, 5));
    ASSERT_TRUE(fromWebp.has_value());
    EXPECT_EQ(fromWebp->substr(0, 8), "\x89PNG\r\n\x1a\n");
    const QImage decoded = QImage::fromData(QByteArray::fromStdString(*fromWebp), "PNG");
    EXPECT_EQ(decoded.size(), QSize(12, 5));
}

// A 1 x 1 GIF (Qt reads GIF but cannot write it).
const std::string kGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01"
                       "\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
                       43);

TEST(NormalizedImage, RefusesEverythingOutsideTheThreeFormats) {
    ASSERT_FALSE(QImage::fromData(QByteArray::fromStdString(kGif)).isNull());
    const std::string png = encode("png");
    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4">)"
                            R"(<rect width="4" height="4"/></svg>)";
    const struct {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"empty", ""},
        {"one byte", "\xFF"},
        {"svg", svg},
        {"tiff", encode("tiff")},
        {"gif", kGif},
        {"bmp", encode("bmp")},
        {"png signature, broken body", "\x89PNG\r\n\x1a\n" + std::string(40, '\0')},
        {"jpeg marker, then nothing", "\xFF\xD8\xFF"},
        {"starts like png, then differs", "\x89P" + png.substr(2, 2) + "x" + png.substr(5)},
        {"webp header without a picture", std::string("RIFF\x04\x00\x00\x00WEBP", 12)},
        {"a png that claims 40000 x 40000", pngClaiming(40000, 40000)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(normalizedImageData(row.bytes), std::nullopt);
    }
    // The size trick alone would not refuse a small claim: the fixture itself is sound.
    EXPECT_TRUE(normalizedImageData(pngClaiming(8, 6)).has_value());
}

} // namespace
} // namespace vorrata
