#pragma once

#include <cstddef>
#include <cstdint>

/*
 * Three box passes each way, close to a Gaussian of standard deviation radius / 2 (the radius
 * a shadow or soft ring is given in), over bytes: premultiplied pixels of four channels, one
 * channel of alpha, or one run of values. The ends and edges read as clear. A radius under
 * half a pixel leaves the bytes as they are. Pure; any thread.
 */
namespace vorrata::BoxBlur {

/** Blurs `height` rows of `width` four-byte pixels, rows `stride` bytes apart, in place. */
void blurPixels(uint8_t* bits, int width, int height, ptrdiff_t stride, double radius);

/**
 * Blurs `height` rows of `width` one-byte values in place: the same result as the alpha of
 * blurPixels, four times less work for a shadow or a mask.
 */
void blurAlpha(uint8_t* bits, int width, int height, ptrdiff_t stride, double radius);

/** The standard deviation, in pixels, of the spread the blur gives a sharp dot at `radius`. */
[[nodiscard]] double spread(double radius);

/**
 * The same three box passes along one run of `count` one-byte values: a profile of a shape
 * the blur would treat the same along each axis.
 */
void blurRun(uint8_t* values, int count, double radius);

} // namespace vorrata::BoxBlur
