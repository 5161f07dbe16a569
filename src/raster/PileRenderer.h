#pragma once

#include "library/CoverPile.h"
#include "raster/Pixels.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace vorrata::PileRenderer {

/** Behind a sleeve's art where it has none or shows through, and behind the pile. */
inline constexpr Argb kBackdrop = 0xFF1A1A1A;

/**
 * The art of cover `index` at most `pixels` on its longer side, or a null view for none. The
 * view must stay readable until the render returns; each index is asked for once a render.
 */
using ArtSource = std::function<ArgbView(size_t index, int64_t pixels)>;

/**
 * The sleeves of a pile, their shadows and the backdrop, without the title, into `cover`,
 * which shows `side` points at `scale` device pixels a point and is clear where the pile is
 * to go. Sleeves go top first, each behind what is there, so a pixel covered once is never
 * worked again. Each cover pixel reads its sleeve where it lands, between the picture's
 * pixels, as a painter drawing the turned sleeve samples it. Inside the face, away from its
 * edge line, that is the art and the ring mixed under the veils; along the face's edge, where
 * face and shadow meet, the face's pixels are worked out one by one and mixed with the
 * shadow's. Sleeves showing an index past `artCount` are left out. Any thread; what a size's
 * sleeves share is kept for the thread's next render.
 */
void compose(ArgbCanvas cover, const std::vector<CoverPile::Sleeve>& sleeves, size_t artCount,
             double side, double scale, const ArtSource& art);

} // namespace vorrata::PileRenderer
