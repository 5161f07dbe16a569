#pragma once

#include <QImage>
#include <QRectF>

class QPainter;

namespace vorrata {

/**
 * The artwork's "CRT" look, shared by the covers and the wishlist's thumbnails: the picture in
 * grey scale under a dark line every third device pixel. Any thread.
 */
namespace CrtLook {

/** The picture in grey scale, its alpha kept so a tile shows through as it did in colour. */
[[nodiscard]] QImage grey(const QImage& image);

/** Black lines at 0.3, one device pixel high, every third device pixel down `area`. */
void drawScanlines(QPainter& painter, const QRectF& area, qreal devicePixelRatio);

} // namespace CrtLook

} // namespace vorrata
