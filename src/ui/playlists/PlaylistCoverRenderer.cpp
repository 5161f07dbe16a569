// Before any Qt header: Qt defines `slots` as a macro, and the pile names its slot table so.
#include "library/CoverPile.h"

#include "ui/playlists/PlaylistCoverRenderer.h"

#include "library/AlbumThumbs.h"
#include "ui/kit/ArtworkLoader.h"
#include "ui/playlists/CoverBlur.h"
#include "ui/playlists/CoverTitleLayout.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

namespace vorrata::PlaylistCover {

namespace {

constexpr double kMaxDevicePixels = 4096;

// The wear ring's dashes and gaps as shares of its length; they sum to 1.
constexpr std::array<double, 8> kWearDashes{0.30, 0.045, 0.21, 0.035, 0.27, 0.05, 0.05, 0.04};

struct Shadow {
    double opacity;
    double radius;  // share of the sleeve side
    double offsetY; // share of the sleeve side
};
constexpr std::array<Shadow, 2> kSleeveShadows{{{0.275, 0.05, 0.025}, {0.2, 0.01, 0.005}}};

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
    const QSizeF scaled =
        QSizeF(image.size()).scaled(target.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF placed(target.center().x() - scaled.width() / 2,
                        target.center().y() - scaled.height() / 2, scaled.width(), scaled.height());
    painter.save();
    painter.setClipRect(target, Qt::IntersectClip);
    painter.drawImage(placed, image);
    painter.restore();
}

double finiteOr(double value, double fallback) {
    return std::isfinite(value) ? value : fallback;
}

// One sleeve at `pixels` device pixels: art, sheen, worn ring, depth shade and edge line.
QImage sleeveFace(const QImage& art, int pixels, double scale, double depth, double wearPhase) {
    QImage face(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    face.fill(QColor::fromRgba(kBackdrop));
    const double s = pixels / scale; // points
    QPainter painter(&face);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(scale, scale);
    const QRectF square(0, 0, s, s);
    drawFilling(painter, art, square);

    QLinearGradient sheen(square.topLeft(), square.bottomRight());
    sheen.setColorAt(0, grey(255, 0.07));
    sheen.setColorAt(0.5, grey(0, 0));
    sheen.setColorAt(1, grey(0, 0.11));
    painter.fillRect(square, sheen);

    // The ring is stroked inside a circle inset by 0.035 s, its dashes measured along that
    // circle, then softened a little in a layer of its own.
    const double lineWidth = std::max(0.5, 0.018 * s);
    const double ringLength = 0.93 * s * M_PI;
    QImage ring(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    ring.fill(Qt::transparent);
    {
        QPainter ringPainter(&ring);
        ringPainter.setRenderHint(QPainter::Antialiasing);
        ringPainter.scale(scale, scale);
        QPen pen(grey(255, 0.05), lineWidth, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        QList<qreal> pattern;
        for (const double share : kWearDashes) {
            pattern.append(share * ringLength / lineWidth);
        }
        pen.setDashPattern(pattern);
        pen.setDashOffset(ringLength * wearPhase / lineWidth);
        ringPainter.setPen(pen);
        const double inset = 0.035 * s + lineWidth / 2;
        ringPainter.drawEllipse(square.adjusted(inset, inset, -inset, -inset));
    }
    CoverBlur::blur(ring, 0.008 * s * scale);
    painter.resetTransform();
    painter.drawImage(0, 0, ring);
    painter.scale(scale, scale);

    if (depth > 0) {
        painter.fillRect(square, grey(0, std::min(1.0, depth * 0.3)));
    }
    painter.setPen(QPen(grey(255, 0.1), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(square.adjusted(0.25, 0.25, -0.25, -0.25));
    return face;
}

// The soft shadow of an opaque square of `pixels`, black, with `margin` pixels around it.
QImage squareShadow(int pixels, int margin, double radiusPixels) {
    QImage shadow(pixels + 2 * margin, pixels + 2 * margin, QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    {
        QPainter painter(&shadow);
        painter.fillRect(QRect(margin, margin, pixels, pixels), Qt::black);
    }
    CoverBlur::blur(shadow, radiusPixels);
    return shadow;
}

void clipToCover(QPainter& painter, double side) {
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, side, side), kCornerRadius, kCornerRadius);
    painter.setClipPath(clip);
}

void renderCustom(QPainter& painter, const Playlist& playlist, double side, double scale,
                  const ImageSource& images) {
    const QRectF square(0, 0, side, side);
    painter.fillRect(square, QColor::fromRgba(kBackdrop));
    if (playlist.coverBgPath && !playlist.coverBgPath->empty() && images) {
        drawFilling(painter, images(*playlist.coverBgPath, AlbumThumbs::pixelSize(side, scale)),
                    square);
    }
    const CoverTitleLayout title = CoverTitleLayout::make(
        QString::fromStdString(playlist.name), playlist.coverFont, playlist.coverFontColor,
        playlist.coverShadow, side, playlist.titleStyle);
    title.draw(painter, QPointF(finiteOr(playlist.titleStyle.posX, 0.5) * side,
                                finiteOr(playlist.titleStyle.posY, 0.5) * side));
}

void renderPile(QPainter& painter, const Playlist& playlist, double side, double scale,
                const ImageSource& images) {
    painter.fillRect(QRectF(0, 0, side, side), QColor::fromRgba(kBackdrop));
    const std::vector<std::string> paths = pileArtPaths(playlist, side);
    const std::vector<CoverPile::Sleeve> sleeves =
        CoverPile::layout(static_cast<int>(paths.size()), CoverPile::seed(playlist.id));

    // Every sleeve of a pile but the single one has the same side, so the shadows (and the
    // decoded art per path) are made once per render.
    std::vector<QImage> arts(paths.size());
    std::vector<bool> artLoaded(paths.size(), false);
    int shadowPixels = -1;
    std::array<QImage, kSleeveShadows.size()> shadows;
    std::array<int, kSleeveShadows.size()> margins{};
    for (const CoverPile::Sleeve& sleeve : sleeves) {
        const double s = sleeve.side * side;
        const int pixels = std::max(1, static_cast<int>(std::lround(s * scale)));
        const auto index = static_cast<size_t>(sleeve.index);
        if (index >= paths.size()) {
            continue;
        }
        if (!artLoaded[index]) {
            artLoaded[index] = true;
            if (images && !paths[index].empty()) {
                arts[index] = images(paths[index], AlbumThumbs::pixelSize(s, scale));
            }
        }
        if (pixels != shadowPixels) {
            shadowPixels = pixels;
            for (size_t i = 0; i < kSleeveShadows.size(); ++i) {
                const double radius = kSleeveShadows[i].radius * pixels;
                margins[i] = static_cast<int>(std::ceil(radius * 2)) + 1;
                shadows[i] = squareShadow(pixels, margins[i], radius);
            }
        }
        const QImage face = sleeveFace(arts[index], pixels, scale, sleeve.depth, sleeve.wearPhase);

        painter.save();
        painter.translate(sleeve.centerX * side, sleeve.centerY * side);
        painter.rotate(sleeve.rotation);
        for (size_t i = 0; i < kSleeveShadows.size(); ++i) {
            const double margin = margins[i] / scale;
            painter.setOpacity(kSleeveShadows[i].opacity);
            painter.drawImage(QRectF(-s / 2 - margin,
                                     -s / 2 - margin + kSleeveShadows[i].offsetY * s,
                                     s + 2 * margin, s + 2 * margin),
                              shadows[i]);
        }
        painter.setOpacity(1);
        painter.drawImage(QRectF(-s / 2, -s / 2, s, s), face);
        painter.restore();
    }

    if (side >= kTitleMinSide) {
        const CoverTitleLayout title = CoverTitleLayout::make(
            QString::fromStdString(playlist.name), std::string("OXANIUM"), std::string("#FFFFFF"),
            true, side, CoverTitleStyle::standard(), std::string("OxaniumRoman-Medium"));
        title.draw(painter, QPointF(side / 2, side / 2));
    }
}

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
    if (!image.isNull()) {
        cache.insert(text, image);
    }
    return image;
}

QImage render(const Playlist& playlist, double side, double scale, const ImageSource& images) {
    const double safeScale = std::isfinite(scale) && scale >= 1 ? scale : 1;
    if (!std::isfinite(side) || side <= 0 || side * safeScale > kMaxDevicePixels) {
        return {};
    }
    const Kind chosen = kind(playlist);
    const int pixels = std::max(1, static_cast<int>(std::ceil(side * safeScale)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (chosen != Kind::Custom && chosen != Kind::Pile) {
        return image;
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(safeScale, safeScale);
    clipToCover(painter, side);
    if (chosen == Kind::Custom) {
        renderCustom(painter, playlist, side, safeScale, images);
    } else {
        renderPile(painter, playlist, side, safeScale, images);
    }
    return image;
}

QImage greyCopy(const QImage& image) {
    QImage copy = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < copy.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(copy.scanLine(y));
        for (int x = 0; x < copy.width(); ++x) {
            const int level = qGray(line[x]);
            line[x] = qRgba(level, level, level, qAlpha(line[x]));
        }
    }
    return copy;
}

QImage crtCopy(const QImage& image) {
    QImage copy = greyCopy(image);
    QPainter painter(&copy);
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    for (int y = 0; y < copy.height(); y += 3) {
        painter.fillRect(QRect(0, y, copy.width(), 1), grey(0, 0.3));
    }
    return copy;
}

QString renderKey(const Playlist& playlist, double side, double scale) {
    QString key;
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
        appendField(key, playlist.id);
        for (const std::string& path : pileArtPaths(playlist, side)) {
            appendField(key, path);
        }
    }
    return key;
}

} // namespace vorrata::PlaylistCover
