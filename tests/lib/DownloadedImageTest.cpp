/*
 * Checks which downloaded bytes may be stored as an image: whole JPEG, PNG and WebP files up to
 * 8192 pixels a side. Inputs are made by encoding real pictures, then cutting them short or
 * forging their headers, so the refusals cover damage as well as foreign formats.
 */
#include "lib/image/DownloadedImage.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace vorrata {
namespace {

std::string encode(int width, int height, const char* format) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes.toStdString();
}

uint32_t crc32(std::string_view bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) {
            // The subtraction gives a mask of all ones when the low bit is set and zero otherwise,
            // so the polynomial is applied without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

void putBigEndian(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        // The highest byte goes first: 100000 is 0x000186A0 and is written as 00 01 86 A0.
        bytes[at + static_cast<size_t>(i)] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
    }
}

// A real small PNG whose header (with a matching checksum) announces another size: the
// decoder would believe it.
std::string pngClaiming(uint32_t width, uint32_t height) {
    std::string png = encode(4, 4, "PNG");
    // Signature (8), IHDR length (4), "IHDR" (4), then width and height.
    putBigEndian(png, 16, width);
    putBigEndian(png, 20, height);
    // Must follow both writes, as the checksum covers the new size. It spans the 4-byte type and
    // 13 data bytes from offset 12, and is stored right after them at 12 + 17 = 29.
    putBigEndian(png, 29, crc32(std::string_view(png).substr(12, 17)));
    return png;
}

struct Case {
    const char* name;
    std::function<std::string()> bytes;
    bool storable;
};

TEST(DownloadedImage, KeepsOnlyCompleteDecodableImagesWithinTheSizeLimit) {
    const std::array cases = {
        Case{"jpeg", [] { return encode(600, 600, "JPEG"); }, true},
        Case{"png", [] { return encode(300, 200, "PNG"); }, true},
        Case{"webp", [] { return encode(64, 64, "WEBP"); }, true},
        Case{"8192 px wide", [] { return encode(8192, 2, "PNG"); }, true},
        Case{"8193 px wide", [] { return encode(8193, 2, "PNG"); }, false},
        Case{"8193 px high", [] { return encode(2, 8193, "JPEG"); }, false},
        Case{"png header claiming 100,000 px a side", [] { return pngClaiming(100000, 100000); },
             false},
        Case{"empty", [] { return std::string(); }, false},
        Case{"html page", [] { return std::string("<!DOCTYPE html><html>Not found</html>"); },
             false},
        Case{"truncated jpeg",
             [] {
                 const std::string jpeg = encode(600, 600, "JPEG");
                 return jpeg.substr(0, jpeg.size() / 2);
             },
             false},
        Case{"truncated png",
             [] {
                 const std::string png = encode(300, 300, "PNG");
                 // Twenty bytes are more than the closing 12-byte IEND chunk, so the cut also
                 // damages the chunk before it.
                 return png.substr(0, png.size() - 20);
             },
             false},
        Case{"truncated webp",
             [] {
                 const std::string webp = encode(64, 64, "WEBP");
                 return webp.substr(0, webp.size() - 10);
             },
             false},
        Case{"jpeg signature then noise",
             [] {
                 // Has a JPEG's opening and closing markers, so looking at both ends alone would
                 // not reveal it.
                 return std::string("\xFF\xD8\xFF\xE0") + "garbage that is no image" + "\xFF\xD9";
             },
             false},
        Case{"riff that is not webp", [] { return std::string("RIFF\x04\0\0\0AVI ", 12); }, false},
        Case{"png inside a riff-less wrapper", [] { return "RI" + encode(4, 4, "PNG"); }, false},
        Case{"bmp", [] { return encode(8, 8, "BMP"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bytes are built only here, inside the trace, so a failure to encode is also reported
        // under the case's name.
        EXPECT_EQ(isStorableDownloadedImage(c.bytes()), c.storable);
    }
}

} // namespace
} // namespace vorrata
