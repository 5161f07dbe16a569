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

/**
 * One sleeve drawn behind what is on the cover, a cover row at a time: its face and, around
 * it, its shadows, only where they reach. A cover pixel samples the sleeve's picture (the face
 * in the middle of its shadows) half a pixel back from its centre's picture point, in 16.16
 * fixed point along the row.
 */
class SleeveDrawing {
public:
    SleeveDrawing(SleeveFace& face, const SleeveShadow& layer, const Placement& place, int pixels)
        : mFace(face), mLayer(layer), mPlace(place), mPixels(pixels), mMargin(layer.margin),
          mShadow(layer.view()), mStepI(toFixed(place.stepI())), mStepJ(toFixed(place.stepJ())) {}

    /** Cover row `y` of `width` pixels. */
    void row(Argb* line, int y, int width) {
        const std::pair<double, double> start = mPlace.rowStart(y);
        const auto [first, end] = mPlace.span(start, mLayer.reachLeft, mLayer.reachRight,
                                              mLayer.reachTop, mLayer.reachBottom, width);
        if (first >= end) {
            return;
        }
        // Where a cover pixel samples, `between` may be used: its four picture pixels lie
        // inside the face. One pixel less at each end keeps rounding on the safe side.
        const double innerLow = mMargin + 0.5;
        const double innerHigh = mMargin + mPixels - 0.5;
        auto [innerFirst, innerEnd] =
            mPlace.span(start, innerLow, innerHigh, innerLow, innerHigh, width);
        innerFirst = std::max(innerFirst + 1, first);
        innerEnd = std::min(innerEnd - 1, end);
        if (innerFirst >= innerEnd) {
            innerFirst = innerEnd = end;
        }
        const int32_t rowI = toFixed(start.first - 0.5);
        const int32_t rowJ = toFixed(start.second - 0.5);
        edge(line, first, innerFirst, rowI, rowJ);
        inner(line, innerFirst, innerEnd, rowI, rowJ);
        edge(line, innerEnd, end, rowI, rowJ);
    }

private:
    // A picture pixel: the face in the middle, the shadows around it.
    Argb picturePixel(int column, int row) {
        const int x = column - mMargin;
        const int y = row - mMargin;
        if (x >= 0 && x < mPixels && y >= 0 && y < mPixels) {
            return mFace.pixel(x, y);
        }
        return mShadow.line(row)[column];
    }

    // Pixels [from, to) along the face's edge or in the shadows: each picture pixel is worked
    // out on its own.
    void edge(Argb* line, int from, int to, int32_t rowI, int32_t rowJ) {
        const int lastWidth = mLayer.width - 1;
        const int lastHeight = mLayer.height - 1;
        const uint8_t* shade = mLayer.alpha.data();
        const auto shadeStride = static_cast<size_t>(mLayer.width);
        int32_t i = rowI + from * mStepI;
        int32_t j = rowJ + from * mStepJ;
        for (int x = from; x < to; ++x, i += mStepI, j += mStepJ) {
            if (alphaOf(line[x]) == 255) {
                continue;
            }
            const int column0 = std::clamp(i >> 16, 0, lastWidth);
            const int column1 = std::clamp((i >> 16) + 1, 0, lastWidth);
            const int row0 = std::clamp(j >> 16, 0, lastHeight);
            const int row1 = std::clamp((j >> 16) + 1, 0, lastHeight);
            const auto across = static_cast<uint32_t>(i >> 8) & 0xFFU;
            const auto down = static_cast<uint32_t>(j >> 8) & 0xFFU;
            if (column1 < mMargin || column0 >= mMargin + mPixels || row1 < mMargin ||
                row0 >= mMargin + mPixels) {
                // All in the shadows, which are black: only their alpha is mixed.
                const uint8_t* upper = shade + static_cast<size_t>(row0) * shadeStride;
                const uint8_t* lower = shade + static_cast<size_t>(row1) * shadeStride;
                const uint32_t alpha =
                    Sampling::bilinearByte(upper[column0], upper[column1], lower[column0],
                                           lower[column1], across, down);
                if (alpha != 0) {
                    line[x] = Compositing::behindShade(line[x], alpha);
                }
                continue;
            }
            line[x] = Compositing::behind(
                line[x], Sampling::bilinear(picturePixel(column0, row0), picturePixel(column1, row0),
                                            picturePixel(column0, row1),
                                            picturePixel(column1, row1), across, down));
        }
    }

    // The pixels [from, to) inside the face not covered yet, a run at a time: the face is made
    // for what each run reads and no more.
    void inner(Argb* line, int from, int to, int32_t rowI, int32_t rowJ) {
        const int32_t fixedMargin = mMargin << 16;
        int x = from;
        while (true) {
            x = Compositing::nextWhere<false>(line, x, to);
            if (x == to) {
                break;
            }
            const int runEnd = Compositing::nextWhere<true>(line, x + 1, to);
            int32_t u = rowI + x * mStepI - fixedMargin;
            int32_t v = rowJ + x * mStepJ - fixedMargin;
            const int32_t lastU = u + (runEnd - 1 - x) * mStepI;
            const int32_t lastV = v + (runEnd - 1 - x) * mStepJ;
            mFace.prepare(std::min(v, lastV) >> 16, (std::max(v, lastV) >> 16) + 1,
                          std::min(u, lastU) >> 16, (std::max(u, lastU) >> 16) + 1);
            for (; x < runEnd; ++x, u += mStepI, v += mStepJ) {
                line[x] = Compositing::behind(line[x], mFace.between(u, v));
            }
        }
    }

    SleeveFace& mFace;
    const SleeveShadow& mLayer;
    const Placement& mPlace;
    int mPixels;
    int mMargin;
    ArgbView mShadow;
    int32_t mStepI;
    int32_t mStepJ;
};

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
        SleeveDrawing drawing(face, layer, place, pixels);
        const auto [firstRow, endRow] = place.rows(layer.reachLeft, layer.reachRight,
                                                   layer.reachTop, layer.reachBottom, cover.height);
        for (int y = firstRow; y < endRow; ++y) {
            drawing.row(cover.line(y), y, cover.width);
        }
    }

    for (int y = 0; y < cover.height; ++y) {
        Compositing::fillBehind(cover.line(y), cover.width, kBackdrop);
    }
}

} // namespace vorrata::PileRenderer
