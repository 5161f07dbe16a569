#pragma once

namespace vorrata {

/** A rectangle in image pixels. */
struct PixelRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

/**
 * Turns what the user did in the playlist cover editor (a square viewport over a picture, a
 * zoom and a drag offset) into the square of the picture, in pixels, written out as the
 * cropped cover. Pure; any thread.
 */
namespace CoverCrop {

/**
 * The square of a `width` × `height` picture shown in a viewport `side` points wide at `zoom`
 * (below 1 counts as 1) moved by (offsetX, offsetY) points. A positive offset (picture moved
 * right or down) moves the square left or up; the square never leaves the picture. A picture
 * under one pixel counts as one. Inputs that are not finite give the centred square at zoom 1
 * for a non-finite zoom and no offset for a non-finite offset, so the result is always finite
 * for a finite picture and side.
 */
[[nodiscard]] PixelRect cropRect(double width, double height, double side, double zoom,
                                 double offsetX, double offsetY) noexcept;

} // namespace CoverCrop
} // namespace vorrata
