#pragma once

#include <QPainterPath>
#include <QSizeF>

namespace vorrata::BandcampMark {

/**
 * The artist platform's mark for a frame of `size`: a disc of the smaller side's diameter and,
 * inside it, a parallelogram leaning right, both from the frame's top-left corner. Filled with
 * the odd-even rule the parallelogram is a hole in the disc. Pure.
 */
[[nodiscard]] QPainterPath path(QSizeF size);

} // namespace vorrata::BandcampMark
