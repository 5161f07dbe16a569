#include "lib/image/JpegThumbnail.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cmath>

namespace vorrata {

std::optional<std::string> makeJpegThumbnail(std::string_view imageBytes, int maxPixelSize,
                                             double quality) {
    if (imageBytes.empty() || maxPixelSize < 1) {
        return std::nullopt;
    }
    try {
        QByteArray input =
            QByteArray::fromRawData(imageBytes.data(), static_cast<qsizetype>(imageBytes.size()));
        QBuffer inputBuffer(&input);
        inputBuffer.open(QIODevice::ReadOnly);
        QImageReader reader(&inputBuffer);
        reader.setDecideFormatFromContent(true);
        reader.setAutoTransform(true); // applies the EXIF orientation
        QImage image = reader.read();
        if (image.isNull()) {
            return std::nullopt;
        }
        const int longest = std::max(image.width(), image.height());
        if (longest > maxPixelSize) {
            const double scale = static_cast<double>(maxPixelSize) / longest;
            const int width = std::max(1, static_cast<int>(std::lround(image.width() * scale)));
            const int height = std::max(1, static_cast<int>(std::lround(image.height() * scale)));
            image = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        if (image.hasAlphaChannel()) {
            // JPEG has no alpha; lay the image on white rather than on whatever colour the
            // transparent pixels happen to hold.
            QImage opaque(image.size(), QImage::Format_RGB32);
            opaque.fill(Qt::white);
            const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < source.height(); ++y) {
                const auto* from = reinterpret_cast<const QRgb*>(source.constScanLine(y));
                auto* to = reinterpret_cast<QRgb*>(opaque.scanLine(y));
                for (int x = 0; x < source.width(); ++x) {
                    const int alpha = qAlpha(from[x]);
                    const int inverse = 255 - alpha;
                    to[x] = qRgb(qRed(from[x]) + inverse, qGreen(from[x]) + inverse,
                                 qBlue(from[x]) + inverse);
                }
            }
            image = opaque;
        }
        QByteArray output;
        QBuffer outputBuffer(&output);
        outputBuffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&outputBuffer, "jpeg");
        writer.setQuality(std::clamp(static_cast<int>(std::lround(quality * 100)), 0, 100));
        if (!writer.write(image) || output.isEmpty()) {
            return std::nullopt;
        }
        return std::string(output.constData(), static_cast<size_t>(output.size()));
    } catch (...) {
        // An allocation failure inside Qt for a huge image is "no thumbnail", not a crash.
        return std::nullopt;
    }
}

} // namespace vorrata
