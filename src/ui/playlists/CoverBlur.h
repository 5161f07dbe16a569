#pragma once

class QImage;

namespace vorrata::CoverBlur {

/**
 * Blurs a premultiplied ARGB image in place with three box passes each way, close to a
 * Gaussian of standard deviation radius / 2 (the radius a shadow or soft ring is given in).
 * A radius under half a pixel leaves the image as it is. Any thread.
 */
void blur(QImage& image, double radius);

} // namespace vorrata::CoverBlur
