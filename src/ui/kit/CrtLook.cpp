/*
 * Turns a picture grey and lays dark horizontal lines over a painted area.
 */
#include "ui/kit/CrtLook.h"

#include <QColor>
#include <QPainter>

namespace vorrata::CrtLook {

QImage grey(const QImage& image) {
    // Grey from the premultiplied colour keeps the alpha.
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // A weighted mean of premultiplied channels cannot exceed their alpha, so the pixel
            // stays valid premultiplied.
            const int level = qGray(line[x]);
            line[x] = qRgba(level, level, level, qAlpha(line[x]));
        }
    }
    return out;
}

void drawScanlines(QPainter& painter, const QRectF& area, qreal devicePixelRatio) {
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
    // Sizes are in the painter's units: at a ratio of 2 a line is 0.5 high and the next starts 1.5
    // further down.
    const qreal line = 1 / ratio;
    const qreal step = 3 / ratio;
    const QColor dark(0, 0, 0, 77); // 0.3
    for (qreal y = area.top(); y < area.bottom(); y += step) {
        painter.fillRect(QRectF(area.left(), y, area.width(), line), dark);
    }
}

} // namespace vorrata::CrtLook
