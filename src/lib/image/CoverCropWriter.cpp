/*
 * Cuts a rectangle out of a picture, scales it to a fixed square and stores it as a new file.
 * write() calls render() and encodes the result in memory before touching the disk, so a CropError
 * leaves neither folder nor file behind.
 */
#include "lib/image/CoverCropWriter.h"

#include "base/AtomicFile.h"
#include "base/SecureRandom.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>
#include <QPainter>

#include <cmath>

namespace vorrata::CoverCropWriter {

QImage render(const QImage& source, const QRectF& rect) {
    if (source.isNull()) {
        throw CropError();
    }
    const QRectF bounds(0, 0, source.width(), source.height());
    const QRectF cut = rect.intersected(bounds);
    // NaN fails every comparison, so the size tests alone would let it through.
    if (!std::isfinite(rect.x()) || !std::isfinite(rect.y()) || !std::isfinite(rect.width()) ||
        !std::isfinite(rect.height()) || cut.width() <= 0 || cut.height() <= 0) {
        throw CropError();
    }
    QImage canvas(kSide, kSide, QImage::Format_RGB32);
    if (canvas.isNull()) {
        throw CropError();
    }
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The cut fills the whole square whatever its shape: in an 800 x 600 source, a 400 x 400 rect
    // at x 600 is clipped to 200 x 400 and stretched.
    painter.drawImage(QRectF(0, 0, kSide, kSide), source, cut);
    painter.end();
    return canvas;
}

std::string write(const QImage& source, const QRectF& rect, const std::filesystem::path& folder) {
    const QImage canvas = render(source, rect);
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    if (!writer.write(canvas)) {
        throw CropError();
    }
    // An existing folder is no error here.
    std::filesystem::create_directories(folder);
    const std::filesystem::path file =
        std::filesystem::absolute(folder / (randomUuid(UuidCase::Lower) + ".jpg"));
    writeFileAtomically(file,
                        std::string_view(encoded.constData(), static_cast<size_t>(encoded.size())));
    return file.string();
}

} // namespace vorrata::CoverCropWriter
