/*
 * Precomputes a blurred, dashed ring for a square face, so that a sleeve's dashes need only a
 * start offset. WearRing::prepare stores per pixel how strongly the ring covers it and how far
 * round it lies, per row the columns the ring touches, and one table of dash strength along the
 * ring. WearRing::dashes then turns a phase into an offset in the same units as the distances. It
 * hands out a pointer to this ring, so prepare must come first and the ring must outlive the
 * result.
 */
#include "raster/WearRing.h"

#include "raster/BoxBlur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <utility>

namespace vorrata {

namespace {

// The dashes and gaps as shares of the ring's length; they sum to 1.
constexpr std::array<double, 8> kWearDashes{0.30, 0.045, 0.21, 0.035, 0.27, 0.05, 0.05, 0.04};

} // namespace

void WearRing::prepare(int facePixels, double screenScale) {
    if (facePixels == pixels && screenScale == scale) {
        return;
    }
    pixels = facePixels;
    scale = screenScale;
    const auto area = static_cast<size_t>(facePixels) * static_cast<size_t>(facePixels);
    across.assign(area, 0);
    along.assign(area, 0);
    const double s = facePixels / scale;
    const double lineWidth = std::max(0.5, 0.018 * s) * scale;
    const double radius = (0.93 * s * scale - lineWidth) / 2;
    const double circle = 2 * M_PI * radius;
    // Measured on the outer side, so it is longer than `circle`: about 1169 against 1146 pixels in
    // that example. One trip round therefore stops short of the pattern's end.
    patternPixels = 0.93 * s * M_PI * scale;
    // The blur's spread plus the pixel's own width, as a Gaussian.
    const double sigma =
        std::sqrt(std::pow(BoxBlur::spread(0.008 * s * scale), 2) + 1.0 / 12);
    const double norm = 1 / (sigma * M_SQRT2);
    const double reach = lineWidth / 2 + 3 * sigma + 1;
    const double centre = facePixels / 2.0;
    for (int y = 0; y < facePixels; ++y) {
        const double dy = y + 0.5 - centre;
        for (int x = 0; x < facePixels; ++x) {
            const double dx = x + 0.5 - centre;
            const double off = std::hypot(dx, dy) - radius;
            if (std::abs(off) > reach) {
                continue;
            }
            // A strip of lineWidth blurred by the Gaussian, as the difference of its two edges. It
            // depends only on the distance from the middle line.
            const double band = 0.5 * (std::erf((lineWidth / 2 - off) * norm) +
                                       std::erf((lineWidth / 2 + off) * norm));
            // Whatever passes is stored as at least 128, so a nonzero `across` marks the ring for
            // the spans below.
            if (band < 1.0 / 512) {
                continue;
            }
            double angle = std::atan2(dy, dx);
            // atan2 gives negative angles above the centre, which would not fit the unsigned
            // distance. Straight up becomes three quarters of a turn.
            if (angle < 0) {
                angle += 2 * M_PI;
            }
            const size_t at = static_cast<size_t>(y) * static_cast<size_t>(facePixels) +
                              static_cast<size_t>(x);
            across[at] = static_cast<uint32_t>(std::lround(band * 65536));
            along[at] = static_cast<uint32_t>(
                std::lround(angle / (2 * M_PI) * circle * kStepsPerPixel * 256));
        }
    }
    rows.assign(static_cast<size_t>(facePixels), Spans{});
    const int half = facePixels / 2;
    for (int y = 0; y < facePixels; ++y) {
        const uint32_t* line =
            across.data() + static_cast<size_t>(y) * static_cast<size_t>(facePixels);
        // The narrowest range holding the ring's pixels in one half of the row, end excluded:
        // columns 3 to 5 give 3 and 6. With none, begin equals end, which SleeveFace::make skips.
        const auto span = [&](int from, int to) {
            int begin = to;
            int end = from;
            for (int x = from; x < to; ++x) {
                if (line[x] != 0) {
                    begin = std::min(begin, x);
                    end = x + 1;
                }
            }
            return begin < end ? std::pair{begin, end} : std::pair{from, from};
        };
        Spans& spans = rows[static_cast<size_t>(y)];
        std::tie(spans.leftBegin, spans.leftEnd) = span(0, half);
        std::tie(spans.rightBegin, spans.rightEnd) = span(half, facePixels);
    }
    pattern.assign(static_cast<size_t>(std::ceil(patternPixels * kStepsPerPixel)) + 1, 0);
    for (size_t i = 0; i < pattern.size(); ++i) {
        const double at = (static_cast<double>(i) + 0.5) / kStepsPerPixel;
        double cover = 0;
        double start = 0;
        for (size_t d = 0; d < kWearDashes.size(); ++d) {
            const double end = start + kWearDashes[d] * patternPixels;
            // Even entries are dashes and odd ones gaps; a gap adds no cover, only moves the start
            // on.
            if (d % 2 == 0) {
                // The pattern repeats, so a dash near either end reaches round.
                for (const double shift : {-patternPixels, 0.0, patternPixels}) {
                    cover += 0.5 * (std::erf((at - start - shift) * norm) -
                                    std::erf((at - end - shift) * norm));
                }
            }
            start = end;
        }
        pattern[i] =
            static_cast<uint32_t>(std::lround(std::clamp(cover, 0.0, 1.0) * 255 * 256));
    }
}

WearRing::Dashes WearRing::dashes(double phase) const noexcept {
    // One whole pattern in 1/256 steps, the unit of `along`, so a phase of 0.25 starts a quarter
    // of the pattern in.
    const double turn = patternPixels * kStepsPerPixel * 256;
    return {this, static_cast<uint32_t>(std::lround(std::clamp(phase, 0.0, 1.0) * turn)),
            static_cast<uint32_t>(std::lround(turn)),
            static_cast<uint32_t>(pattern.size()) - 1};
}

} // namespace vorrata
