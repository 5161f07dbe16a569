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

constexpr double kSheenLight = 0.07; // white at the top left corner
constexpr double kSheenShade = 0.11; // black at the bottom right corner
constexpr double kWearOpacity = 0.05;
constexpr double kEdgeOpacity = 0.1;
constexpr double kEdgeWidth = 0.5; // points, the line's outer side on the sleeve's edge

/**
 * The worn ring: a dashed circle inset by 0.035 s, stroked from three o'clock clockwise, its
 * dashes measured along a circle of 0.93 s, softened a little. Its coverage is worked out
 * rather than stroked and blurred: across the line it is the band seen through the pixel and
 * the blur's spread, along it the dash pattern through the same spread. Everything but where
 * the pattern starts is the same for every sleeve of a size, so that is made once.
 */
struct WearRing {
    struct Point {
        size_t offset; // y * pixels + x
        float across;  // coverage of the band at this distance from the centre
        float along;   // pixels along the circle from its start
    };
    static constexpr int kStepsPerPixel = 4;

    int pixels = -1;
    double scale = 0;
    double patternPixels = 0;
    std::vector<Point> points;
    std::vector<float> pattern; // dash coverage along the pattern, kStepsPerPixel a pixel

    void prepare(int facePixels, double screenScale) {
        if (facePixels == pixels && screenScale == scale) {
            return;
        }
        pixels = facePixels;
        scale = screenScale;
        points.clear();
        const double s = facePixels / scale;
        const double lineWidth = std::max(0.5, 0.018 * s) * scale;
        const double radius = (0.93 * s * scale - lineWidth) / 2;
        const double circle = 2 * M_PI * radius;
        patternPixels = 0.93 * s * M_PI * scale;
        // The blur's spread plus the pixel's own width, as a Gaussian.
        const double sigma =
            std::sqrt(std::pow(CoverBlur::spread(0.008 * s * scale), 2) + 1.0 / 12);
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
                const double across = 0.5 * (std::erf((lineWidth / 2 - off) * norm) +
                                             std::erf((lineWidth / 2 + off) * norm));
                if (across < 1.0 / 512) {
                    continue;
                }
                double angle = std::atan2(dy, dx);
                if (angle < 0) {
                    angle += 2 * M_PI;
                }
                points.push_back({static_cast<size_t>(y) * static_cast<size_t>(facePixels) +
                                      static_cast<size_t>(x),
                                  static_cast<float>(across),
                                  static_cast<float>(angle / (2 * M_PI) * circle)});
            }
        }
        pattern.assign(static_cast<size_t>(std::ceil(patternPixels * kStepsPerPixel)) + 1, 0);
        for (size_t i = 0; i < pattern.size(); ++i) {
            const double at = (static_cast<double>(i) + 0.5) / kStepsPerPixel;
            double cover = 0;
            double start = 0;
            for (size_t d = 0; d < kWearDashes.size(); ++d) {
                const double end = start + kWearDashes[d] * patternPixels;
                if (d % 2 == 0) {
                    // The pattern repeats, so a dash near either end reaches round.
                    for (const double shift : {-patternPixels, 0.0, patternPixels}) {
                        cover += 0.5 * (std::erf((at - start - shift) * norm) -
                                        std::erf((at - end - shift) * norm));
                    }
                }
                start = end;
            }
            pattern[i] = static_cast<float>(std::clamp(cover, 0.0, 1.0));
        }
    }

    // The ring's coverage, 0 to 255, for a sleeve whose pattern starts `phase` of the way in.
    void paint(std::vector<uint8_t>& mask, double phase) const {
        mask.assign(static_cast<size_t>(pixels) * static_cast<size_t>(pixels), 0);
        const double shift = phase * patternPixels;
        const size_t last = pattern.size() - 1;
        for (const Point& point : points) {
            const double at = std::fmod(point.along + shift, patternPixels);
            const auto step =
                std::min(last, static_cast<size_t>(std::max(0.0, at) * kStepsPerPixel));
            mask[point.offset] = static_cast<uint8_t>(255.0F * point.across * pattern[step] + 0.5F);
        }
    }
};

// A layer over the face as what it does to each colour channel c: c -> add + c * keep.
struct Tint {
    float add = 0;
    float keep = 1;

    static Tint veil(double level, double alpha) {
        return {static_cast<float>(level * alpha), static_cast<float>(1 - alpha)};
    }
    // This layer, then `over` on top of it.
    [[nodiscard]] Tint then(Tint over) const {
        return {over.add + add * over.keep, keep * over.keep};
    }
};

// A tint in 8.8 fixed point, for the per-pixel loop.
struct Fixed {
    uint32_t add = 0;
    uint32_t keep = 256;

    static Fixed of(Tint tint) {
        return {static_cast<uint32_t>(std::clamp(tint.add * 256.0F + 0.5F, 0.0F, 65280.0F)),
                static_cast<uint32_t>(std::clamp(tint.keep * 256.0F + 0.5F, 0.0F, 256.0F))};
    }
    // The tint over an opaque pixel.
    [[nodiscard]] QRgb apply(QRgb base) const {
        const auto channel = [this](uint32_t c) {
            return std::min(255U, (add + c * keep + 128U) >> 8U);
        };
        return 0xFF000000U | (channel((base >> 16U) & 0xFFU) << 16U) |
               (channel((base >> 8U) & 0xFFU) << 8U) | channel(base & 0xFFU);
    }
};

// Two premultiplied pixels mixed, `t` of 256 towards the second, two channels at a time.
inline uint32_t mix(uint32_t a, uint32_t b, uint32_t t) {
    const uint32_t u = 256 - t;
    const uint32_t redBlue = (((a & 0x00FF00FFU) * u + (b & 0x00FF00FFU) * t) >> 8U) & 0x00FF00FFU;
    const uint32_t alphaGreen =
        (((a >> 8U) & 0x00FF00FFU) * u + ((b >> 8U) & 0x00FF00FFU) * t) & 0xFF00FF00U;
    return redBlue | alphaGreen;
}

// Where each face pixel along one axis reads the art: the two source pixels either side of its
// centre and how far towards the second, for art of `length` scaled by `factor` and centred.
struct Taps {
    std::vector<int> first;
    std::vector<int> second;
    std::vector<uint32_t> weight; // of 256
};

Taps tapsFor(int pixels, int length, double factor) {
    Taps taps;
    taps.first.resize(static_cast<size_t>(pixels));
    taps.second.resize(static_cast<size_t>(pixels));
    taps.weight.resize(static_cast<size_t>(pixels));
    for (int i = 0; i < pixels; ++i) {
        const double at = std::clamp((i + 0.5 - pixels / 2.0) / factor + length / 2.0 - 0.5, 0.0,
                                     static_cast<double>(length - 1));
        const int base = static_cast<int>(at);
        const auto index = static_cast<size_t>(i);
        taps.first[index] = base;
        taps.second[index] = std::min(base + 1, length - 1);
        taps.weight[index] = static_cast<uint32_t>(std::lround((at - base) * 256));
    }
    return taps;
}

/**
 * One sleeve of `pixels` device pixels painted opaque into `target` at `origin`: the art
 * filling the square (sampled between its pixels, as a painter's smooth transform does), a
 * diagonal sheen, the worn ring, the depth shade and a thin light edge. Every layer but the
 * art is a veil of white or black, so all of them together are one multiply and add per
 * channel, worked out here in a single pass rather than a painter's fill per layer.
 */
void paintSleeveFace(QImage& target, QPoint origin, const QImage& art, int pixels, double scale,
                     double depth, const std::vector<uint8_t>& wear) {
    QImage source;
    Taps across;
    Taps down;
    if (!art.isNull()) {
        // RGB32 keeps 0xFF in its alpha byte, so it reads as opaque premultiplied as it is.
        source = art.format() == QImage::Format_RGB32 ||
                         art.format() == QImage::Format_ARGB32_Premultiplied
                     ? art
                     : art.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const double factor = std::max(static_cast<double>(pixels) / source.width(),
                                       static_cast<double>(pixels) / source.height());
        across = tapsFor(pixels, source.width(), factor);
        down = tapsFor(pixels, source.height(), factor);
    }

    // The sheen runs along the diagonal, so it is one tint per x + y.
    std::vector<Tint> sheen(static_cast<size_t>(2 * pixels));
    for (size_t d = 0; d < sheen.size(); ++d) {
        const double t = (static_cast<double>(d) + 1) / (2.0 * pixels);
        sheen[d] = t < 0.5 ? Tint::veil(255, kSheenLight * (1 - 2 * t))
                           : Tint::veil(0, kSheenShade * std::min(1.0, 2 * t - 1));
    }
    std::array<Tint, 256> wearTints;
    for (size_t m = 0; m < wearTints.size(); ++m) {
        wearTints[m] = Tint::veil(255, kWearOpacity * static_cast<double>(m) / 255);
    }
    const Tint shade = Tint::veil(0, depth > 0 ? std::min(1.0, depth * 0.3) : 0);
    // Off the ring and the edge a pixel takes only the sheen and the shade.
    std::vector<Fixed> plain(sheen.size());
    for (size_t d = 0; d < sheen.size(); ++d) {
        plain[d] = Fixed::of(sheen[d].then(shade));
    }
    // How much of each pixel's width the edge line covers, counted from the nearer side.
    std::vector<float> edgeCover(static_cast<size_t>(pixels));
    for (int i = 0; i < pixels; ++i) {
        const int fromSide = std::min(i, pixels - 1 - i);
        edgeCover[static_cast<size_t>(i)] =
            static_cast<float>(std::clamp(kEdgeWidth * scale - fromSide, 0.0, 1.0));
    }
    const QRgb backdrop = kBackdrop;
    std::vector<QRgb> artRow(static_cast<size_t>(pixels));
    for (int y = 0; y < pixels; ++y) {
        auto* out = reinterpret_cast<QRgb*>(target.scanLine(origin.y() + y)) + origin.x();
        const QRgb* upper = nullptr;
        const QRgb* lower = nullptr;
        uint32_t downWeight = 0;
        if (!source.isNull()) {
            const auto row = static_cast<size_t>(y);
            upper = reinterpret_cast<const QRgb*>(source.constScanLine(down.first[row]));
            lower = reinterpret_cast<const QRgb*>(source.constScanLine(down.second[row]));
            downWeight = down.weight[row];
        }
        const uint8_t* ring = wear.data() + static_cast<size_t>(y) * static_cast<size_t>(pixels);
        QRgb* art = artRow.data();
        if (upper == nullptr) {
            std::fill_n(art, pixels, backdrop);
        } else {
            for (int x = 0; x < pixels; ++x) {
                const auto column = static_cast<size_t>(x);
                const auto left = static_cast<size_t>(across.first[column]);
                const auto right = static_cast<size_t>(across.second[column]);
                const uint32_t t = across.weight[column];
                const QRgb a = mix(mix(upper[left], upper[right], t),
                                   mix(lower[left], lower[right], t), downWeight);
                const uint32_t clear = 255U - qAlpha(a);
                art[x] = clear == 0 ? a
                                    : qRgba(qRed(a) + (qRed(backdrop) * clear + 127) / 255,
                                            qGreen(a) + (qGreen(backdrop) * clear + 127) / 255,
                                            qBlue(a) + (qBlue(backdrop) * clear + 127) / 255, 255);
            }
        }
        const Fixed* veils = plain.data() + y;
        for (int x = 0; x < pixels; ++x) {
            out[x] = veils[x].apply(art[x]);
        }
        // The ring and the edge line take their veils between the sheen's and the shade's, so
        // their pixels are worked out again from the art.
        const float coverY = edgeCover[static_cast<size_t>(y)];
        for (int x = 0; x < pixels; ++x) {
            const float coverX = edgeCover[static_cast<size_t>(x)];
            if (ring[x] == 0 && coverX == 0 && coverY == 0) {
                continue;
            }
            const auto diagonal = static_cast<size_t>(x + y);
            Tint exact = sheen[diagonal].then(wearTints[ring[x]]).then(shade);
            if (coverX > 0 || coverY > 0) {
                const float cover = 1 - (1 - coverX) * (1 - coverY);
                exact = exact.then(Tint::veil(255, kEdgeOpacity * cover));
            }
            out[x] = Fixed::of(exact).apply(art[x]);
        }
    }
}

// The blurred edge of a run of `count` opaque values with `margin` clear ones either side.
std::vector<uint8_t> shadowProfile(int count, int margin, double radiusPixels) {
    std::vector<uint8_t> profile(static_cast<size_t>(count + 2 * margin), 0);
    std::fill_n(profile.begin() + margin, count, uint8_t{255});
    CoverBlur::blurRun(profile.data(), static_cast<int>(profile.size()), radiusPixels);
    return profile;
}

// A profile read `shift` values later, between values linearly, clear past its ends.
double shiftedAt(const std::vector<uint8_t>& profile, double position) {
    const double base = std::floor(position);
    const double t = position - base;
    const auto at = [&](double index) {
        return index < 0 || index >= static_cast<double>(profile.size())
                   ? 0.0
                   : static_cast<double>(profile[static_cast<size_t>(index)]);
    };
    return (at(base) * (1 - t) + at(base + 1) * t) / 255.0;
}

/**
 * Every sleeve of a pile after the single one has the same side, so what is drawn behind each
 * face is made once: both shadows in one black layer with room for the face in the middle.
 * A blurred square is the product of its blurred edges, so each shadow is two profiles
 * rather than a blurred picture.
 */
struct SleeveLayer {
    int pixels = -1;
    int margin = 0; // clear pixels left, right and above the face
    QImage shadow;  // premultiplied black, face area included

    void prepare(int facePixels) {
        if (facePixels == pixels) {
            return;
        }
        pixels = facePixels;
        margin = static_cast<int>(std::ceil(kSleeveShadows[0].radius * facePixels * 2)) + 1;
        std::array<std::vector<uint8_t>, kSleeveShadows.size()> profiles;
        std::array<double, kSleeveShadows.size()> drops{};
        int below = margin;
        for (size_t i = 0; i < kSleeveShadows.size(); ++i) {
            profiles[i] = shadowProfile(facePixels, margin, kSleeveShadows[i].radius * facePixels);
            drops[i] = kSleeveShadows[i].offsetY * facePixels;
            below = std::max(below, margin + static_cast<int>(std::ceil(drops[i])));
        }
        const int width = facePixels + 2 * margin;
        const int height = facePixels + margin + below;
        shadow = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(shadow.scanLine(y));
            std::array<double, kSleeveShadows.size()> down{};
            for (size_t i = 0; i < kSleeveShadows.size(); ++i) {
                down[i] = kSleeveShadows[i].opacity * shiftedAt(profiles[i], y - drops[i]);
            }
            for (int x = 0; x < width; ++x) {
                double clear = 1;
                for (size_t i = 0; i < kSleeveShadows.size(); ++i) {
                    clear *= 1 - down[i] * profiles[i][static_cast<size_t>(x)] / 255.0;
                }
                line[x] = qRgba(0, 0, 0, static_cast<int>(std::lround((1 - clear) * 255)));
            }
        }
    }
};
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
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillPath(outside, Qt::black);
    painter.restore();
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

    std::vector<QImage> arts(paths.size());
    std::vector<bool> artLoaded(paths.size(), false);
    // What is drawn behind and over every face of a size is kept for the next render on this
    // thread: the grid renders many piles at one size.
    thread_local SleeveLayer layer;
    thread_local WearRing ring;
    std::vector<uint8_t> wear;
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
        layer.prepare(pixels);
        ring.prepare(pixels, scale);
        ring.paint(wear, sleeve.wearPhase);
        // The face goes into a copy of the shadows, and the two turn onto the cover as one
        // picture: one rotated draw a sleeve instead of three.
        QImage sleeveImage = layer.shadow.copy();
        const QPoint origin(layer.margin, layer.margin);
        paintSleeveFace(sleeveImage, origin, arts[index], pixels, scale, sleeve.depth, wear);

        const double pointsPerPixel = s / pixels;
        painter.save();
        // The picture's border is clear shadow, so its smooth sampling already softens every
        // edge; an antialiased outline would only cut each row into more pieces to blend.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.translate(sleeve.centerX * side, sleeve.centerY * side);
        painter.rotate(sleeve.rotation);
        painter.drawImage(
            QRectF(-s / 2 - layer.margin * pointsPerPixel, -s / 2 - layer.margin * pointsPerPixel,
                   sleeveImage.width() * pointsPerPixel, sleeveImage.height() * pointsPerPixel),
            sleeveImage);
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
    if (chosen == Kind::Custom) {
        clipToCover(painter, side);
        renderCustom(painter, playlist, side, safeScale, images);
    } else {
        renderPile(painter, playlist, side, safeScale, images);
        cutCorners(painter, side);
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
