#pragma once

#include <cstdint>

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

/** The standard deviation, in pixels, of the spread blur() gives a sharp dot at `radius`. */
[[nodiscard]] double spread(double radius);

/**
 * The same three box passes along one run of `count` one-byte values, the ends reading as
 * clear: a profile of a shape the blur would treat the same along each axis.
 */
void blurRun(uint8_t* values, int count, double radius);

} // namespace vorrata::CoverBlur
