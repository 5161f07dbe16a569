/*
 * Draws a blurred, tinted glow from a grabbed image of another item, computed on the CPU and shown
 * as a texture. Changes to the source go through takeLater(), which queues one take(); its grab
 * finishes later and stores the picture. tint() then renders the halos from that picture and
 * requests a repaint, in which updatePaintNode() uploads them. Changes to the look enter at tint()
 * and reuse the stored picture.
 */
#include "ui/kit/PictureHalo.h"

#include "raster/BoxBlur.h"

#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <algorithm>
#include <cmath>
#include <memory>

namespace vorrata {

namespace {

// The widest halo drawn; a larger radius is held to it.
constexpr double kMostRadius = 64;

// Clamping alone would let NaN through, so non-finite values become 0: 100 gives 64, while
// infinity gives 0.
double heldRadius(double radius) noexcept {
    return std::isfinite(radius) ? std::clamp(radius, 0.0, kMostRadius) : 0.0;
}

double heldAlpha(double alpha) noexcept {
    return std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 0.0;
}

int reachOf(double radius) noexcept {
    return static_cast<int>(std::ceil(radius));
}

// A plane of coverage bytes, row after row, as the box blur takes them.
struct Plane {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> at;

    // Starts with zero coverage, which leaves the margin around a copied picture empty. The size
    // is multiplied as size_t so that it cannot overflow an int.
    Plane(int w, int h) : width(w), height(h), at(static_cast<size_t>(w) * h, 0) {}
    uint8_t& operator()(int x, int y) { return at[static_cast<size_t>(y) * width + x]; }
};

// The plane blurred as the shader blur of `radius` blurs: a Gaussian of deviation
// (radius + 1) / 3.3333, which the box blur's three passes come close to.
void blur(Plane& plane, double radius) {
    // Radius 0 has to be skipped, since the formula would still give a deviation of 0.3. A radius
    // of 9 gives about 3, so about 6 is passed on.
    if (radius > 0) {
        const double deviation = (radius + 1.0) / 3.3333;
        BoxBlur::blurAlpha(plane.at.data(), plane.width, plane.height, plane.width, 2 * deviation);
    }
}

uint8_t toByte(double coverage) noexcept {
    return static_cast<uint8_t>(std::lround(std::clamp(coverage, 0.0, 1.0) * 255));
}

// Owns the texture that its image child only points to, so the two have to be replaced together.
class HaloNode final : public QSGNode {
public:
    std::unique_ptr<QSGTexture> texture;
    QSGImageNode* image = nullptr;
};

} // namespace

PictureHalo::PictureHalo(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
}

PictureHalo::~PictureHalo() = default;

void PictureHalo::setSource(QQuickItem* source) {
    if (source == mSource) {
        return;
    }
    // Without this, size changes of the previous source would keep asking for pictures.
    disconnect(mSourceWidth);
    disconnect(mSourceHeight);
    mSource = source;
    if (source != nullptr) {
        mSourceWidth = connect(source, &QQuickItem::widthChanged, this, &PictureHalo::takeLater);
        mSourceHeight = connect(source, &QQuickItem::heightChanged, this, &PictureHalo::takeLater);
    }
    emit sourceChanged();
    takeLater();
}

void PictureHalo::setColor(const QColor& color) {
    if (color == mColor) {
        return;
    }
    mColor = color;
    emit colorChanged();
    tint();
}

void PictureHalo::setTinted(double& field, double value, void (PictureHalo::*changed)()) {
    // The setters pass values already held to their range, so setting 100 on a radius that stands
    // at 64 counts as no change and emits nothing.
    if (value == field) {
        return;
    }
    field = value;
    emit(this->*changed)();
    tint();
}

void PictureHalo::setRadius(double radius) {
    setTinted(mRadius, heldRadius(radius), &PictureHalo::radiusChanged);
}

void PictureHalo::setOuterAlpha(double alpha) {
    setTinted(mOuterAlpha, heldAlpha(alpha), &PictureHalo::outerAlphaChanged);
}

void PictureHalo::setInnerRadius(double radius) {
    setTinted(mInnerRadius, heldRadius(radius), &PictureHalo::innerRadiusChanged);
}

void PictureHalo::setInnerAlpha(double alpha) {
    setTinted(mInnerAlpha, heldAlpha(alpha), &PictureHalo::innerAlphaChanged);
}

void PictureHalo::setRevision(const QVariant& revision) {
    if (revision == mRevision) {
        return;
    }
    mRevision = revision;
    emit revisionChanged();
    takeLater();
}

int PictureHalo::reach(const Look& look) noexcept {
    // The reaches add up because the outer halo is blurred from a shape the inner one has already
    // widened. Each is rounded up by itself: 1.2 and 2.1 give 2 + 3 = 5.
    return reachOf(heldRadius(look.innerRadius)) + reachOf(heldRadius(look.radius));
}

QImage PictureHalo::halos(const QImage& picture, const Look& look) {
    if (picture.isNull()) {
        return {};
    }
    // One known 32-bit format lets the loop below read each pixel as a QRgb, whatever the picture
    // came in.
    const QImage shape = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int margin = reach(look);
    Plane content(shape.width() + 2 * margin, shape.height() + 2 * margin);
    for (int y = 0; y < shape.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
        for (int x = 0; x < shape.width(); ++x) {
            content(x + margin, y + margin) = static_cast<uint8_t>(qAlpha(line[x]));
        }
    }
    const double innerRadius = heldRadius(look.innerRadius);
    const double innerAlpha = heldAlpha(look.innerAlpha);
    const double outerAlpha = heldAlpha(look.outerAlpha);
    // The inner halo, and the outer one blurred from the source with the inner halo under it.
    Plane inner(content.width, content.height);
    Plane under = content;
    if (innerRadius > 0 && innerAlpha > 0) {
        inner = content;
        blur(inner, innerRadius);
        for (size_t i = 0; i < inner.at.size(); ++i) {
            // The inner alpha is applied here, before the outer blur, so the final mix must not
            // apply it again.
            const double halo = inner.at[i] / 255.0 * innerAlpha;
            const double source = content.at[i] / 255.0;
            inner.at[i] = toByte(halo);
            // The source laid over its halo: coverage 0.5 with halo 0.4 gives 0.5 + 0.4 * 0.5 =
            // 0.7, which never exceeds 1.
            under.at[i] = toByte(source + halo * (1.0 - source));
        }
    }
    Plane& outer = under;
    blur(outer, heldRadius(look.radius));

    QImage out(content.width, content.height, QImage::Format_ARGB32_Premultiplied);
    const QColor rgb = look.color.toRgb();
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const double i = inner(x, y) / 255.0;
            const double o = outer(x, y) / 255.0 * outerAlpha;
            // The inner halo over the outer: 0.2 and 0.2 give 0.36, which the colour's own alpha
            // then scales.
            const double a = std::clamp(i + o * (1.0 - i), 0.0, 1.0) * rgb.alphaF();
            // Premultiplies a colour channel by the pixel's alpha. Passing 1.0 yields the alpha
            // itself, so no channel can exceed it.
            const auto channel = [a](double c) {
                return static_cast<int>(std::lround(std::clamp(c * a, 0.0, 1.0) * 255));
            };
            line[x] = qRgba(channel(rgb.redF()), channel(rgb.greenF()), channel(rgb.blueF()),
                            channel(1.0));
        }
    }
    return out;
}

void PictureHalo::itemChange(ItemChange change, const ItemChangeData& data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange) {
        // The watch has to follow the item to its new window; on leaving a window it is only
        // dropped.
        watchWindow();
        takeLater();
    } else if (change == ItemVisibleHasChanged && data.boolValue) {
        takeLater();
    }
}

void PictureHalo::watchWindow() {
    disconnect(mWindowShown);
    if (QQuickWindow* shownIn = window(); shownIn != nullptr) {
        // take() gives up while the window is hidden, so showing the window has to ask again.
        mWindowShown = connect(shownIn, &QWindow::visibleChanged, this, [this](bool shown) {
            if (shown) {
                takeLater();
            }
        });
    }
}

void PictureHalo::takeLater() {
    // Several changes before the event loop runs share one grab, such as a width and a height set
    // together.
    if (mTakeQueued) {
        return;
    }
    mTakeQueued = true;
    QMetaObject::invokeMethod(this, &PictureHalo::take, Qt::QueuedConnection);
}

void PictureHalo::take() {
    // Cleared before any early return; otherwise no later request could be queued.
    mTakeQueued = false;
    if (mGrab) {
        // The grab in flight may predate this change, so another take is queued once it is ready.
        mTakeAgain = true;
        return;
    }
    QQuickWindow* shownIn = window();
    // A source of no size, or one not yet on screen, is taken once it is shown.
    if (mSource == nullptr || shownIn == nullptr || !shownIn->isVisible() || !isVisible() ||
        mSource->width() < 1 || mSource->height() < 1) {
        return;
    }
    const double scale = shownIn->effectiveDevicePixelRatio();
    // Rounded up so that a fractional size keeps its last pixel: 100.5 points at scale 1.5 need
    // 151 pixels.
    const QSize pixels(static_cast<int>(std::ceil(mSource->width() * scale)),
                       static_cast<int>(std::ceil(mSource->height() * scale)));
    mGrab = mSource->grabToImage(pixels);
    if (!mGrab) {
        return;
    }
    // The scale is captured with the grab, so picture and scale stay matched even if the window's
    // ratio changes meanwhile.
    connect(mGrab.data(), &QQuickItemGrabResult::ready, this, [this, scale] {
        mPicture = mGrab->image();
        mPictureScale = scale;
        // Released before the follow-up take is queued, which would otherwise see a grab still in
        // flight.
        mGrab.reset();
        ++mPictures;
        tint();
        emit picturesChanged();
        if (mTakeAgain) {
            mTakeAgain = false;
            takeLater();
        }
    });
}

PictureHalo::Look PictureHalo::pictureLook() const {
    // Radii go from points to picture pixels, and halos() limits them again after scaling: 40 at
    // scale 2 becomes 80 and is held to 64.
    return {mColor, mRadius * mPictureScale, mOuterAlpha, mInnerRadius * mPictureScale,
            mInnerAlpha};
}

void PictureHalo::tint() {
    // Before the first picture there is nothing to tint; the look set so far is used when one
    // arrives.
    if (mPicture.isNull()) {
        return;
    }
    mHalos = halos(mPicture, pictureLook());
    mHalos.setDevicePixelRatio(mPictureScale);
    mHalosChanged = true;
    update();
}

// Under a threaded render loop this runs on the render thread while the GUI thread is blocked,
// which is what allows it to read the item's members.
QSGNode* PictureHalo::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<HaloNode*>(old);
    QQuickWindow* shownIn = window();
    if (shownIn == nullptr || mHalos.isNull()) {
        delete node;
        return nullptr;
    }
    // The software renderer reads an image node's texture as soon as the node changes: a node
    // joins the tree with its texture, and a texture replaced stays until the node holds the new.
    std::unique_ptr<QSGTexture> retired;
    // A new node needs a texture even when the halos have not changed since the last upload.
    if (node == nullptr || mHalosChanged) {
        retired = node != nullptr ? std::move(node->texture) : nullptr;
        std::unique_ptr<QSGTexture> texture(shownIn->createTextureFromImage(mHalos));
        if (node == nullptr) {
            node = new HaloNode;
            node->image = shownIn->createImageNode();
            // Deleting the halo node then deletes the image node too.
            node->image->setFlag(QSGNode::OwnedByParent);
            node->image->setFiltering(QSGTexture::Linear);
            node->image->setTexture(texture.get());
            node->appendChildNode(node->image);
        } else {
            node->image->setTexture(texture.get());
        }
        node->texture = std::move(texture);
        mHalosChanged = false;
    }
    // The halos were drawn around the source as it was taken, from its top left corner.
    const double margin = reach(pictureLook()) / mPictureScale;
    const QPointF at = mSource != nullptr ? mapFromItem(mSource, QPointF(0, 0)) : QPointF(0, 0);
    node->image->setRect(QRectF(at.x() - margin, at.y() - margin, mHalos.width() / mPictureScale,
                                mHalos.height() / mPictureScale));
    // In texture pixels, unlike the target rectangle above, which is in item coordinates.
    node->image->setSourceRect(QRectF(0, 0, mHalos.width(), mHalos.height()));
    return node;
}

} // namespace vorrata
