/*
 * Draws a playlist's cover into a square image with premultiplied alpha. kind() picks the sort of
 * cover and render() follows it: a custom cover is painted inside a rounded clip as backdrop,
 * background and title, while a pile is composed straight into the pixels before a painter adds
 * the title and cuts the corners. Art comes through the caller's ImageSource, for which
 * sharedImage() is the cached choice. renderKey() has to name each input that render() uses, so a
 * new input must be added to both. crtCopy() works on a finished image.
 */
#include "ui/playlists/PlaylistCoverRenderer.h"

#include "library/AlbumThumbs.h"
#include "library/CoverPile.h"
#include "raster/Pixels.h"
#include "ui/kit/ArtworkLoader.h"
#include "ui/playlists/CoverTitleLayout.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <utility>

namespace vorrata::PlaylistCover {

namespace {

constexpr double kMaxDevicePixels = 4096;

QColor grey(int level, double opacity) {
    QColor colour(level, level, level);
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}

// The image scaled to fill `target` with its aspect kept, the overflow cropped.
void drawFilling(QPainter& painter, const QImage& image, const QRectF& target) {
    if (image.isNull() || target.isEmpty()) {
        return;
    }
    // A 300 by 200 image on a 100 by 100 target becomes 150 by 100 and starts at x = -25, so 25 is
    // cropped on either side.
    const QSizeF scaled =
        QSizeF(image.size()).scaled(target.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF placed(target.center().x() - scaled.width() / 2,
                        target.center().y() - scaled.height() / 2, scaled.width(), scaled.height());
    painter.save();
    // Intersecting keeps the rounded clip that render() has set; replacing it would let the image
    // fill the corners.
    painter.setClipRect(target, Qt::IntersectClip);
    painter.drawImage(placed, image);
    painter.restore();
}

double finiteOr(double value, double fallback) {
    return std::isfinite(value) ? value : fallback;
}

// The radius is in points and does not follow the side, so a small cover looks rounder than a
// large one.
QPainterPath coverShape(double side) {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, side, side), kCornerRadius, kCornerRadius);
    return shape;
}

void clipToCover(QPainter& painter, double side) {
    painter.setClipPath(coverShape(side));
}

// Clears what lies outside the rounded square, its edge softened. Done once after a pile is
// drawn rather than as a clip on every sleeve: a clipped draw must be antialiased to keep the
// corners smooth, and that splits each sleeve's rows into many more pieces to blend.
void cutCorners(QPainter& painter, double side) {
    QPainterPath outside;
    outside.addRect(QRectF(0, 0, side, side));
    outside = outside.subtracted(coverShape(side));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Clear ignores the source colour and removes what is there by the coverage of the path, so
    // edge pixels keep part of their alpha and the black is never seen.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillPath(outside, Qt::black);
    painter.restore();
}

void renderCustom(QPainter& painter, const Playlist& playlist, double side, double scale,
                  const ImageSource& images) {
    const QRectF square(0, 0, side, side);
    painter.fillRect(square, QColor::fromRgba(kBackdrop));
    // An empty path, no image source or a null image all leave the plain backdrop under the title.
    if (playlist.coverBgPath && !playlist.coverBgPath->empty() && images) {
        drawFilling(painter, images(*playlist.coverBgPath, AlbumThumbs::pixelSize(side, scale)),
                    square);
    }
    const CoverTitleLayout title = CoverTitleLayout::make(
        QString::fromStdString(playlist.name), playlist.coverFont, playlist.coverFontColor,
        playlist.coverShadow, side, playlist.titleStyle);
    // The position is a share of the side and marks the centre of the lines: posX 0.25 on a side
    // of 200 gives 50. NaN and infinity fall back to the middle, but finite values outside 0 to 1
    // are not clamped here.
    title.draw(painter, QPointF(finiteOr(playlist.titleStyle.posX, 0.5) * side,
                                finiteOr(playlist.titleStyle.posY, 0.5) * side));
}

// The pile drawn by the renderer straight into the image's pixels; the art is handed over as
// views of images kept here until the render is done.
void composePile(QImage& cover, const Playlist& playlist, double side, double scale,
                 const ImageSource& images) {
    const std::vector<std::string> paths = pileArtPaths(playlist, side);
    // Each view handed to the renderer points into the pixels of the image in its slot, so this
    // vector must outlive the compose() call.
    std::vector<QImage> arts(paths.size());
    const auto art = [&](size_t index, int64_t pixels) -> ArgbView {
        if (!images || paths[index].empty()) {
            return {};
        }
        QImage image = images(paths[index], pixels);
        if (image.isNull()) {
            return {};
        }
        // RGB32 keeps 0xFF in its alpha byte, so it reads as opaque premultiplied as it is.
        if (image.format() != QImage::Format_RGB32 &&
            image.format() != QImage::Format_ARGB32_Premultiplied) {
            image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
        arts[index] = std::move(image);
        const QImage& kept = arts[index];
        // The stride is given in pixels, not bytes: a row of 400 bytes is 100. constBits() does
        // not detach, so the view points at the very pixels that are kept.
        return {reinterpret_cast<const Argb*>(kept.constBits()), kept.width(), kept.height(),
                static_cast<size_t>(kept.bytesPerLine()) / sizeof(Argb), !kept.hasAlphaChannel()};
    };
    const ArgbCanvas canvas{reinterpret_cast<Argb*>(cover.bits()), cover.width(), cover.height(),
                            static_cast<size_t>(cover.bytesPerLine()) / sizeof(Argb)};
    PileRenderer::compose(canvas,
                          CoverPile::layout(static_cast<int>(paths.size()),
                                            CoverPile::seed(playlist.id)),
                          paths.size(), side, scale, art);
}

void drawPileTitle(QPainter& painter, const Playlist& playlist, double side) {
    if (side >= kTitleMinSide) {
        // Font, colour and style are fixed here whatever the playlist says, which is why
        // renderKey() leaves those fields out for a pile.
        const CoverTitleLayout title = CoverTitleLayout::make(
            QString::fromStdString(playlist.name), std::string("OXANIUM"), std::string("#FFFFFF"),
            true, side, CoverTitleStyle::standard(), std::string("OxaniumRoman-Medium"));
        title.draw(painter, QPointF(side / 2, side / 2));
    }
}

// The length in front keeps neighbouring fields apart even when a text holds the separator: "a|b"
// becomes "3:a|b|". An absent field gives "-|" and an empty one "0:|", so the two differ.
void appendField(QString& key, const std::optional<std::string>& field) {
    if (!field) {
        key += QStringLiteral("-|");
        return;
    }
    const QString text = QString::fromStdString(*field);
    key += QString::number(text.size()) + QLatin1Char(':') + text + QLatin1Char('|');
}

} // namespace

Kind kind(const Playlist& playlist) noexcept {
    // Only presence counts: an empty background path still makes the cover custom.
    if (playlist.coverBgPath) {
        return Kind::Custom;
    }
    if (playlist.coverPath) {
        return Kind::Stored;
    }
    if (!playlist.trackArtPaths.empty()) {
        return Kind::Pile;
    }
    return Kind::Placeholder;
}

std::vector<std::string> pileArtPaths(const Playlist& playlist, double side) {
    std::vector<std::string> paths = playlist.trackArtPaths;
    // With 12 paths, a side of 60 keeps the first 4 and a side of 80 keeps all 12.
    if (side < kTitleMinSide && paths.size() > static_cast<size_t>(kSmallPileSleeves)) {
        paths.resize(static_cast<size_t>(kSmallPileSleeves));
    }
    // The library gives at most 16; more could only repeat slots.
    if (paths.size() > static_cast<size_t>(CoverPile::maxSleeves)) {
        paths.resize(static_cast<size_t>(CoverPile::maxSleeves));
    }
    return paths;
}

QImage sharedImage(const std::string& path, int64_t pixels) {
    const ArtworkKey key{QString::fromStdString(path), pixels, false, 0};
    ArtworkCache& cache = ArtworkCache::shared();
    const QString text = key.cacheKey();
    QImage image = cache.find(text);
    if (!image.isNull()) {
        return image;
    }
    image = ArtworkLoader::decode(key.path, static_cast<int>(pixels), false);
    // A failed decode is not remembered, so the next call for the same path tries again.
    if (!image.isNull()) {
        cache.insert(text, image);
    }
    return image;
}

QImage render(const Playlist& playlist, double side, double scale, const ImageSource& images) {
    // A scale that is below 1 or not finite counts as 1.
    const double safeScale = std::isfinite(scale) && scale >= 1 ? scale : 1;
    // Refused input returns a null image before any pixels are allocated: a side of 1500 passes at
    // scale 2 (3000 pixels) but not at scale 3 (4500).
    if (!std::isfinite(side) || side <= 0 || side * safeScale > kMaxDevicePixels) {
        return {};
    }
    const Kind chosen = kind(playlist);
    // Rounded up so that a part pixel at the edge is not lost: 33.5 points at scale 1.5 is 50.25,
    // which gives 51.
    const int pixels = std::max(1, static_cast<int>(std::ceil(side * safeScale)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (chosen != Kind::Custom && chosen != Kind::Pile) {
        return image;
    }
    if (chosen == Kind::Pile) {
        // Writes through a raw pointer to the pixels, so it has to come before a painter is opened
        // on the image.
        composePile(image, playlist, side, safeScale, images);
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // From here on drawing is in points; composePile() works on the pixels and gets the scale as
    // an argument instead.
    painter.scale(safeScale, safeScale);
    if (chosen == Kind::Custom) {
        clipToCover(painter, side);
        renderCustom(painter, playlist, side, safeScale, images);
    } else {
        drawPileTitle(painter, playlist, side);
        // Comes after the title, so lettering that reaches into a corner is cut as well.
        cutCorners(painter, side);
    }
    return image;
}

QImage greyCopy(const QImage& image) {
    QImage copy = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < copy.height(); ++y) {
        // scanLine() detaches the copy from the source, so the source keeps its colours even when
        // both shared their pixels.
        auto* line = reinterpret_cast<QRgb*>(copy.scanLine(y));
        for (int x = 0; x < copy.width(); ++x) {
            // The grey is a weighted mean of premultiplied channels, so it cannot exceed the alpha
            // and the pixel stays valid: red 128 at alpha 128 gives 11 * 128 / 32 = 44.
            const int level = qGray(line[x]);
            line[x] = qRgba(level, level, level, qAlpha(line[x]));
        }
    }
    return copy;
}

QImage crtCopy(const QImage& image) {
    QImage copy = greyCopy(image);
    QPainter painter(&copy);
    // SourceAtop leaves the alpha below as it is, so the lines do not show in the cut corners.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    // An image 7 rows high gets lines on rows 0, 3 and 6; an opaque grey of 200 there drops to
    // about 140.
    for (int y = 0; y < copy.height(); y += 3) {
        painter.fillRect(QRect(0, y, copy.width(), 1), grey(0, 0.3));
    }
    return copy;
}

QString renderKey(const Playlist& playlist, double side, double scale) {
    QString key;
    // 17 significant digits tell any two different doubles apart, so sizes that differ only
    // slightly do not share an image.
    key += QString::number(side, 'g', 17) + QLatin1Char('@') + QString::number(scale, 'g', 17) +
           QLatin1Char('|');
    const Kind chosen = kind(playlist);
    key += QString::number(static_cast<int>(chosen)) + QLatin1Char('|');
    appendField(key, playlist.name);
    if (chosen == Kind::Custom) {
        appendField(key, playlist.coverBgPath);
        appendField(key, playlist.coverFont);
        appendField(key, playlist.coverFontColor);
        key += playlist.coverShadow ? QStringLiteral("s|") : QStringLiteral("n|");
        const CoverTitleStyle& style = playlist.titleStyle;
        for (const double value : {style.widthPct, style.lineHeight, style.posX, style.posY}) {
            key += QString::number(value, 'g', 17) + QLatin1Char('|');
        }
        key += QString::number(static_cast<int>(style.align)) + QLatin1Char('|');
    } else if (chosen == Kind::Pile) {
        // The id seeds the pile's layout. Only the paths that will be shown follow, so on a small
        // cover a change to the fifth path keeps the key.
        appendField(key, playlist.id);
        for (const std::string& path : pileArtPaths(playlist, side)) {
            appendField(key, path);
        }
    }
    return key;
}

} // namespace vorrata::PlaylistCover
