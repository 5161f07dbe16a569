#include "raster/PileRenderer.h"

#include "library/AlbumThumbs.h"
#include "raster/Compositing.h"
#include "raster/Placement.h"
#include "raster/Sampling.h"
#include "raster/SleeveFace.h"
#include "raster/SleeveShadow.h"
#include "raster/WearRing.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorrata::PileRenderer {

namespace {

int32_t toFixed(double value) {
    return static_cast<int32_t>(std::lround(value * 65536));
}

} // namespace

void compose(ArgbCanvas cover, const std::vector<CoverPile::Sleeve>& sleeves, size_t artCount,
             double side, double scale, const ArtSource& art) {
    // What is drawn behind and over every face of a size is kept for the next render on this
    // thread: the grid renders many piles at one size.
    thread_local SleeveShadow layer;
    thread_local WearRing ring;
    thread_local std::vector<Argb> faceStore;
    std::vector<ArgbView> arts(artCount);
    std::vector<bool> artLoaded(artCount, false);
    const int coverWidth = cover.width;
    for (auto sleeve = sleeves.rbegin(); sleeve != sleeves.rend(); ++sleeve) {
        const auto index = static_cast<size_t>(sleeve->index);
        if (index >= artCount) {
            continue;
        }
        const double s = sleeve->side * side;
        const int pixels = std::max(1, static_cast<int>(std::lround(s * scale)));
        layer.prepare(pixels);
        if (!artLoaded[index]) {
            artLoaded[index] = true;
            if (art) {
                arts[index] = art(index, AlbumThumbs::pixelSize(s, scale));
            }
        }
        ring.prepare(pixels, scale);
        SleeveFace face(arts[index], pixels, scale, sleeve->depth, ring.dashes(sleeve->wearPhase),
                        faceStore);

        const Placement place =
            Placement::turned(sleeve->centerX * side, sleeve->centerY * side, sleeve->rotation, s,
                              pixels, layer.margin, scale);

        const int margin = layer.margin;
        const int32_t fixedMargin = margin << 16;
        const int lastWidth = layer.width - 1;
        const int lastHeight = layer.height - 1;
        const ArgbView shadow = layer.view();
        const uint8_t* shade = layer.alpha.data();
        const auto shadeStride = static_cast<size_t>(layer.width);
        // A picture pixel: the face in the middle, the shadows around it.
        const auto picturePixel = [&](int column, int row) {
            const int x = column - margin;
            const int y = row - margin;
            if (x >= 0 && x < pixels && y >= 0 && y < pixels) {
                return face.pixel(x, y);
            }
            return shadow.line(row)[column];
        };
        // Where a cover pixel samples, half a pixel back from its centre's picture point,
        // `between` may be used: its four picture pixels lie inside the face. One pixel less
        // at each end keeps rounding on the safe side.
        const double innerLow = margin + 0.5;
        const double innerHigh = margin + pixels - 0.5;
        const int32_t stepI = toFixed(place.stepI());
        const int32_t stepJ = toFixed(place.stepJ());
        // Only where the shadows reach, the face included, is anything drawn.
        const auto [firstRow, endRow] = place.rows(
            layer.reachLeft, layer.reachRight, layer.reachTop, layer.reachBottom, cover.height);
        for (int y = firstRow; y < endRow; ++y) {
            const std::pair<double, double> start = place.rowStart(y);
            const auto [first, end] = place.span(start, layer.reachLeft, layer.reachRight,
                                                 layer.reachTop, layer.reachBottom, coverWidth);
            if (first >= end) {
                continue;
            }
            auto [innerFirst, innerEnd] =
                place.span(start, innerLow, innerHigh, innerLow, innerHigh, coverWidth);
            innerFirst = std::max(innerFirst + 1, first);
            innerEnd = std::min(innerEnd - 1, end);
            if (innerFirst >= innerEnd) {
                innerFirst = innerEnd = end;
            }
            Argb* line = cover.line(y);
            const int32_t rowI = toFixed(start.first - 0.5);
            const int32_t rowJ = toFixed(start.second - 0.5);
            const auto edge = [&](int from, int to) {
                int32_t i = rowI + from * stepI;
                int32_t j = rowJ + from * stepJ;
                for (int x = from; x < to; ++x, i += stepI, j += stepJ) {
                    if (alphaOf(line[x]) == 255) {
                        continue;
                    }
                    const int column0 = std::clamp(i >> 16, 0, lastWidth);
                    const int column1 = std::clamp((i >> 16) + 1, 0, lastWidth);
                    const int row0 = std::clamp(j >> 16, 0, lastHeight);
                    const int row1 = std::clamp((j >> 16) + 1, 0, lastHeight);
                    const auto across = static_cast<uint32_t>(i >> 8) & 0xFFU;
                    const auto down = static_cast<uint32_t>(j >> 8) & 0xFFU;
                    if (column1 < margin || column0 >= margin + pixels || row1 < margin ||
                        row0 >= margin + pixels) {
                        // All in the shadows, which are black: only their alpha is mixed, down
                        // first, as `bilinear` does.
                        const uint8_t* upper = shade + static_cast<size_t>(row0) * shadeStride;
                        const uint8_t* lower = shade + static_cast<size_t>(row1) * shadeStride;
                        const uint32_t left =
                            (upper[column0] * (256 - down) + lower[column0] * down) >> 8U;
                        const uint32_t right =
                            (upper[column1] * (256 - down) + lower[column1] * down) >> 8U;
                        const uint32_t alpha = (left * (256 - across) + right * across) >> 8U;
                        if (alpha != 0) {
                            line[x] = Compositing::behindShade(line[x], alpha);
                        }
                        continue;
                    }
                    line[x] = Compositing::behind(line[x], Sampling::bilinear(picturePixel(column0, row0),
                                                       picturePixel(column1, row0),
                                                       picturePixel(column0, row1),
                                                       picturePixel(column1, row1), across, down));
                }
            };
            edge(first, innerFirst);
            // The inner pixels not covered yet, a run at a time: the art is made for what
            // each run reads and no more.
            int x = innerFirst;
            while (true) {
                x = Compositing::nextWhere<false>(line, x, innerEnd);
                if (x == innerEnd) {
                    break;
                }
                const int runEnd = Compositing::nextWhere<true>(line, x + 1, innerEnd);
                int32_t u = rowI + x * stepI - fixedMargin;
                int32_t v = rowJ + x * stepJ - fixedMargin;
                const int32_t lastU = u + (runEnd - 1 - x) * stepI;
                const int32_t lastV = v + (runEnd - 1 - x) * stepJ;
                face.prepare(std::min(v, lastV) >> 16, (std::max(v, lastV) >> 16) + 1,
                             std::min(u, lastU) >> 16, (std::max(u, lastU) >> 16) + 1);
                for (; x < runEnd; ++x, u += stepI, v += stepJ) {
                    line[x] = Compositing::behind(line[x], face.between(u, v));
                }
            }
            edge(innerEnd, end);
        }
    }

    for (int y = 0; y < cover.height; ++y) {
        Compositing::fillBehind(cover.line(y), coverWidth, kBackdrop);
    }
}

} // namespace vorrata::PileRenderer
