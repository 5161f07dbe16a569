#include "lib/image/JpegThumbnail.h"

#include "lib/image/ImageDecode.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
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
        const QImage image = ImageDecode::fromBytes(imageBytes, maxPixelSize);
        if (image.isNull()) {
            return std::nullopt;
        }
        // JPEG has no alpha; lay the image on white rather than on whatever colour the
        // transparent pixels happen to hold. The decoded pixels are premultiplied, so white
        // shows through by exactly what alpha leaves uncovered.
        QImage opaque(image.size(), QImage::Format_RGB32);
        if (opaque.isNull()) {
            return std::nullopt;
        }
        for (int y = 0; y < image.height(); ++y) {
            const auto* from = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            auto* to = reinterpret_cast<QRgb*>(opaque.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int inverse = 255 - qAlpha(from[x]);
                to[x] = qRgb(qRed(from[x]) + inverse, qGreen(from[x]) + inverse,
                             qBlue(from[x]) + inverse);
            }
        }
        QByteArray output;
        QBuffer outputBuffer(&output);
        outputBuffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&outputBuffer, "jpeg");
        writer.setQuality(std::clamp(static_cast<int>(std::lround(quality * 100)), 0, 100));
        if (!writer.write(opaque) || output.isEmpty()) {
            return std::nullopt;
        }
        return std::string(output.constData(), static_cast<size_t>(output.size()));
    } catch (...) {
        // An allocation failure inside Qt for a huge image is "no thumbnail", not a crash.
        return std::nullopt;
    }
}

} // namespace vorrata
