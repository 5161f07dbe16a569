#pragma once

#include "library/Playlist.h"
#include "raster/PileRenderer.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vorrata {

/**
 * The square cover of a playlist. A custom background wins, then a stored cover image, then a
 * pile of its songs' album sleeves, then the shared placeholder; the stored cover and the
 * placeholder are the artwork view's to draw, the custom cover and the pile are rendered here
 * into one image. A render is a pure function of the playlist value, the side and the screen
 * scale (the pile's randomness is seeded by the playlist id), so a playlist looks the same
 * everywhere. Any thread; the fonts need a QGuiApplication.
 */
namespace PlaylistCover {

enum class Kind { Custom, Stored, Pile, Placeholder };

/** Below this side (points) a pile shows at most four sleeves and no title. */
inline constexpr double kTitleMinSide = 80;
inline constexpr int kSmallPileSleeves = 4;
/** Corner radius of rendered covers, points. */
inline constexpr double kCornerRadius = 10;
/** Behind every image and behind the pile. */
inline constexpr QRgb kBackdrop = PileRenderer::kBackdrop;

/** Which cover the playlist gets; the first of custom, stored, pile, placeholder that holds. */
[[nodiscard]] Kind kind(const Playlist& playlist) noexcept;

/** The art paths a pile of `side` points shows: the first four on small covers. */
[[nodiscard]] std::vector<std::string> pileArtPaths(const Playlist& playlist, double side);

/** Decoded art of `path` at most `pixels` on its longer side; a null image for none. */
using ImageSource = std::function<QImage(const std::string& path, int64_t pixels)>;

/**
 * The art through the shared artwork cache (version 0, as the covers ask for it), decoded
 * and cached on this thread when it is not there yet.
 */
[[nodiscard]] QImage sharedImage(const std::string& path, int64_t pixels);

/**
 * The custom cover or the pile of a playlist at `side` points and `scale` device pixels per
 * point, clipped to the rounded square; a transparent image for the other kinds and for a
 * side that is not a finite positive number or beyond 4096 device pixels.
 */
[[nodiscard]] QImage render(const Playlist& playlist, double side, double scale,
                            const ImageSource& images);

/** The fully desaturated copy of a cover, alpha kept. */
[[nodiscard]] QImage greyCopy(const QImage& image);

/**
 * The hovered look of a cover rendered at `scale`: the grey copy with a line of black at 0.3
 * on one device pixel row in three, from the top, over the cover only.
 */
[[nodiscard]] QImage crtCopy(const QImage& image);

/**
 * A text naming everything a render depends on (the cover fields, the side and the scale):
 * equal texts give equal images.
 */
[[nodiscard]] QString renderKey(const Playlist& playlist, double side, double scale);

} // namespace PlaylistCover
} // namespace vorrata
