#pragma once

#include "raster/BoxBlur.h"

class QImage;

namespace vorrata::CoverBlur {

/**
 * Blurs an image in place with three box passes each way, close to a Gaussian of standard
 * deviation radius / 2 (the radius a shadow or soft ring is given in). An 8-bit alpha image
 * is blurred as its one channel, which is four times less work for a shadow or a mask; any
 * other format becomes premultiplied ARGB first. A radius under half a pixel leaves the
 * image as it is. Any thread.
 */
void blur(QImage& image, double radius);

using BoxBlur::blurRun;
using BoxBlur::spread;

} // namespace vorrata::CoverBlur
