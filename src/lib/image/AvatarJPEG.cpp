/*
 * Decodes the bytes, flattens the picture onto an opaque canvas and encodes that in memory, giving
 * up with nullopt at the first step that fails.
 */
#include "lib/image/AvatarJPEG.h"

#include "lib/image/ImageDecode.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vorrata::AvatarJPEG {

std::optional<QByteArray> prepare(const QByteArray& bytes, double quality) {
    try {
        const QImage decoded = ImageDecode::fromBytes(
            std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), 1024);
        if (decoded.isNull()) {
            return std::nullopt;
        }
        // A new QImage has uninitialised pixels, so the fill must come before the drawing.
        QImage flat(decoded.size(), QImage::Format_RGB32);
        flat.fill(Qt::black);
        {
            // The scope ends the painter before save() reads the image.
            QPainter painter(&flat);
            painter.drawImage(0, 0, decoded);
        }
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        // Qt takes quality as 0 to 100: 0.85 becomes 85, and 1.7 is clamped to 100.
        const int percent = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
        if (!flat.save(&buffer, "JPEG", percent) || out.isEmpty()) {
            return std::nullopt;
        }
        return out;
    } catch (...) {
        // An allocation failure inside Qt is "no image", not a crash; the caller says so.
        return std::nullopt;
    }
}

} // namespace vorrata::AvatarJPEG
