/*
 * Picks the box blur that suits the image's pixel format and runs it directly on the image's own
 * bytes.
 */
#include "ui/playlists/CoverBlur.h"

#include <QImage>

namespace vorrata::CoverBlur {

void blur(QImage& image, double radius) {
    // Written as a negation so that NaN is turned away too; `radius < 0.5` would let it through.
    if (!(radius >= 0.5) || image.isNull()) {
        return;
    }
    if (image.format() == QImage::Format_Alpha8) {
        // bits() detaches a shared image first, so other copies keep their pixels.
        BoxBlur::blurAlpha(image.bits(), image.width(), image.height(), image.bytesPerLine(),
                           radius);
        return;
    }
    if (image.format() != QImage::Format_ARGB32_Premultiplied) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    BoxBlur::blurPixels(image.bits(), image.width(), image.height(), image.bytesPerLine(), radius);
}

} // namespace vorrata::CoverBlur
