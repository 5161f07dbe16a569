#pragma once

class QImage;

/* Judgements about decoded artwork. Pure; any thread. */
namespace vorrata::ArtworkHeuristics {

/**
 * Whether the picture is a bright, flat placeholder (a blank or nearly white "photo") that
 * is better not shown: sampled as 8 x 8 premultiplied RGBA (transparent parts count as
 * black), true only when the mean Rec. 601 luminance is above 0.72 and no sample lies 0.18
 * or more from it. A null image is not blank. Never throws.
 */
[[nodiscard]] bool isNearlyBlank(const QImage& image) noexcept;

} // namespace vorrata::ArtworkHeuristics
