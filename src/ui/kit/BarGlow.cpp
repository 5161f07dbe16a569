#include "ui/kit/BarGlow.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <algorithm>
#include <cmath>
#include <memory>

namespace vorrata {

namespace {

// The blur's deviation for a radius, as the effect it stands in for derives it.
double deviationFor(double radius) noexcept {
    return (radius + 1.0) / 3.3333;
}

// The share of a Gaussian cut off at ±radius and normalised that lies below `t`.
double truncatedBelow(double t, double radius) noexcept {
    if (!(radius > 0)) {
        return t >= 0 ? 1.0 : 0.0;
    }
    const double scale = deviationFor(radius) * std::sqrt(2.0);
    const double low = std::erf(-radius / scale);
    const double high = std::erf(radius / scale);
    const double at = std::erf(std::clamp(t, -radius, radius) / scale);
    return (at - low) / (high - low);
}

// Pixels the glow reaches past each side of the bar.
int reachOf(double radius) noexcept {
    return static_cast<int>(std::ceil(radius));
}

// A long bar's sprite: its start's falloff, three columns of its inside, its end's falloff.
constexpr int kMiddleColumns = 3;

// The glow's nodes and the sprite they share, with what the sprite was made of.
class GlowNode final : public QSGNode {
public:
    std::unique_ptr<QSGTexture> texture;
    QSize sprite;
    double madeFor = -1;
    double height = -1;
    double radius = -1;
    QColor color;
};

} // namespace

BarGlow::BarGlow(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
}

void BarGlow::setColor(const QColor& color) {
    if (color == mColor) {
        return;
    }
    mColor = color;
    emit colorChanged();
    update();
}

void BarGlow::setRadius(double radius) {
    radius = std::isfinite(radius) ? std::clamp(radius, 0.0, 64.0) : 0.0;
    if (radius == mRadius) {
        return;
    }
    mRadius = radius;
    emit radiusChanged();
    update();
}

double BarGlow::coverage(double offset, double length, double radius) noexcept {
    if (!(length > 0) || !std::isfinite(offset)) {
        return 0;
    }
    // The blur of a bar from 0 to length, sampled at `offset`: the kernel's share over the bar.
    return std::clamp(truncatedBelow(offset, radius) - truncatedBelow(offset - length, radius), 0.0,
                      1.0);
}

BarGlow::Layout BarGlow::layout(QSizeF size, double radius) {
    Layout out;
    if (!(size.width() > 0) || !(size.height() > 0) || !std::isfinite(size.width()) ||
        !std::isfinite(size.height()) || !(radius >= 0)) {
        return out;
    }
    const int reach = reachOf(radius);
    const int rows = static_cast<int>(std::ceil(size.height())) + 2 * reach;
    const double top = -reach;
    const double length = size.width();
    if (length < 2 * reach) {
        // The two falloffs meet: one sprite made for this length.
        const int columns = static_cast<int>(std::ceil(length)) + 2 * reach;
        out.sprite = QSize(columns, rows);
        out.madeFor = length;
        out.pieces.push_back({QRectF(-reach, top, columns, rows), QRectF(0, 0, columns, rows)});
        return out;
    }
    const int end = 2 * reach;
    out.sprite = QSize(2 * end + kMiddleColumns, rows);
    out.pieces.push_back({QRectF(-reach, top, end, rows), QRectF(0, 0, end, rows)});
    if (length > end) {
        // The middle column of three alike, so filtering at its sides mixes in nothing else.
        out.pieces.push_back({QRectF(reach, top, length - end, rows), QRectF(end + 1, 0, 1, rows)});
    }
    out.pieces.push_back(
        {QRectF(length - reach, top, end, rows), QRectF(end + kMiddleColumns, 0, end, rows)});
    return out;
}

QImage BarGlow::sprite(const Layout& layout, QSizeF size, double radius, const QColor& color) {
    if (layout.sprite.isEmpty()) {
        return {};
    }
    QImage image(layout.sprite, QImage::Format_ARGB32_Premultiplied);
    const int reach = reachOf(radius);
    const int columns = layout.sprite.width();
    std::vector<double> across(static_cast<size_t>(columns));
    if (layout.madeFor > 0) {
        for (int x = 0; x < columns; ++x) {
            across[static_cast<size_t>(x)] = coverage(x + 0.5 - reach, layout.madeFor, radius);
        }
    } else {
        // Any length at least twice the reach keeps the two ends apart.
        const double longBar = 4.0 * reach + kMiddleColumns;
        const int end = 2 * reach;
        for (int x = 0; x < columns; ++x) {
            double offset = x + 0.5 - reach;
            if (x >= end + kMiddleColumns) {
                offset = longBar + (x - end - kMiddleColumns) + 0.5 - reach;
            } else if (x >= end) {
                offset = longBar / 2;
            }
            across[static_cast<size_t>(x)] = coverage(offset, longBar, radius);
        }
    }
    const QColor rgb = color.toRgb();
    for (int y = 0; y < image.height(); ++y) {
        const double down = coverage(y + 0.5 - reach, size.height(), radius);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < columns; ++x) {
            const double a = rgb.alphaF() * across[static_cast<size_t>(x)] * down;
            const auto channel = [a](double c) {
                return static_cast<int>(std::lround(std::clamp(c * a, 0.0, 1.0) * 255));
            };
            line[x] = qRgba(channel(rgb.redF()), channel(rgb.greenF()), channel(rgb.blueF()),
                            channel(1.0));
        }
    }
    return image;
}

void BarGlow::geometryChange(const QRectF& next, const QRectF& previous) {
    QQuickItem::geometryChange(next, previous);
    if (next.size() != previous.size()) {
        update();
    }
}

QSGNode* BarGlow::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<GlowNode*>(old);
    QQuickWindow* shownIn = window();
    const Layout parts = layout(size(), mRadius);
    if (shownIn == nullptr || parts.pieces.empty() || mColor.alpha() == 0) {
        delete node;
        return nullptr;
    }
    if (node == nullptr) {
        node = new GlowNode;
    }
    // A texture replaced stays until its pieces hold the new one: the software renderer reads
    // a piece's texture as soon as the piece changes.
    std::unique_ptr<QSGTexture> retired;
    if (!node->texture || node->sprite != parts.sprite || node->madeFor != parts.madeFor ||
        node->height != height() || node->radius != mRadius || node->color != mColor) {
        retired = std::move(node->texture);
        node->texture.reset(
            shownIn->createTextureFromImage(sprite(parts, size(), mRadius, mColor)));
        node->sprite = parts.sprite;
        node->madeFor = parts.madeFor;
        node->height = height();
        node->radius = mRadius;
        node->color = mColor;
    }
    while (node->childCount() > static_cast<int>(parts.pieces.size())) {
        QSGNode* last = node->lastChild();
        node->removeChildNode(last);
        delete last;
    }
    while (node->childCount() < static_cast<int>(parts.pieces.size())) {
        QSGImageNode* piece = shownIn->createImageNode();
        piece->setFlag(QSGNode::OwnedByParent);
        piece->setFiltering(QSGTexture::Linear);
        // Drawn at once by the software renderer once in the tree: it must have its texture.
        piece->setTexture(node->texture.get());
        node->appendChildNode(piece);
    }
    QSGNode* child = node->firstChild();
    for (const Piece& piece : parts.pieces) {
        auto* image = static_cast<QSGImageNode*>(child);
        image->setTexture(node->texture.get());
        image->setRect(piece.target);
        image->setSourceRect(piece.source);
        child = child->nextSibling();
    }
    return node;
}

} // namespace vorrata
