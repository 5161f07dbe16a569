/*
 * Turns the tile's properties into a thumbnail request and paints the result. The setters that
 * affect the request, and a change of window or pixel ratio, end in updateKey, which compares the
 * new key with the old one, shows what the cache has and asks the loader for the rest. The reply
 * fills mLoaded and schedules a repaint, and paint draws whatever currentImage returns at that
 * time.
 */
#include "ui/kit/ArtworkPicture.h"

#include "library/AlbumThumbs.h"
#include "ui/kit/CrtLook.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <cmath>

namespace vorrata {

namespace {

ArtworkLoader* gLoader = nullptr;

ArtworkLoader& loader() {
    return gLoader ? *gLoader : ArtworkLoader::shared();
}

} // namespace

ArtworkPicture::ArtworkPicture(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

// The pointer is not owned and must outlive its use here; null goes back to the shared loader.
// Pictures consult it at their next key change, so set it before they get a path.
void ArtworkPicture::useLoader(ArtworkLoader* loader) {
    gLoader = loader;
}

void ArtworkPicture::setPath(const QString& path) {
    if (path == mPath) {
        return;
    }
    mPath = path;
    // Another album: its cover is not this tile's last picture.
    mLoaded = QImage();
    emit pathChanged();
    updateKey();
}

void ArtworkPicture::setTileSize(qreal size) {
    if (size == mTileSize) {
        return;
    }
    mTileSize = size;
    emit tileSizeChanged();
    updateKey();
}

void ArtworkPicture::setShape(Shape shape) {
    if (shape == mShape) {
        return;
    }
    mShape = shape;
    emit shapeChanged();
    updateKey();
    // Going from Square to Rounded leaves the key the same and updateKey returns early, yet the
    // clip has changed and needs a repaint.
    update();
}

void ArtworkPicture::setVersion(double version) {
    // The fraction is cut off, so going from 3 to 3.9 changes nothing and emits no signal.
    const auto value = static_cast<int64_t>(version);
    if (value == mVersion) {
        return;
    }
    mVersion = value;
    emit versionChanged();
    updateKey();
}

void ArtworkPicture::setCrt(bool on) {
    if (on == mCrt) {
        return;
    }
    mCrt = on;
    emit crtChanged();
    update();
}

void ArtworkPicture::itemChange(ItemChange change, const ItemChangeData& data) {
    QQuickPaintedItem::itemChange(change, data);
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged) {
        updateKey();
    }
}

qreal ArtworkPicture::devicePixelRatio() const {
    return window() ? window()->effectiveDevicePixelRatio() : 1.0;
}

QImage ArtworkPicture::currentImage() const {
    // While a new size of the same path loads, the older delivered picture wins over the cache's
    // entry.
    return mLoaded.isNull() ? mCached : mLoaded;
}

void ArtworkPicture::setPending(bool pending) {
    if (pending == mPending) {
        return;
    }
    mPending = pending;
    emit pendingChanged();
}

void ArtworkPicture::updateKey() {
    const bool hadImage = hasImage();
    std::optional<ArtworkKey> key;
    if (!mPath.isEmpty()) {
        key = ArtworkKey{mPath, AlbumThumbs::pixelSize(mTileSize, devicePixelRatio()),
                         mShape == Circle, mVersion};
    }
    if (key == mKey) {
        return;
    }
    mKey = key;
    emit cacheKeyChanged();
    // Clearing the path also takes a new number, so a reply still on its way cannot bring the old
    // picture back.
    const uint64_t request = ++mRequest;
    if (!mKey) {
        mLoaded = QImage();
        mCached = QImage();
        setPending(false);
    } else {
        mCached = loader().cache().find(mKey->cacheKey());
        setPending(true);
        // The loader may call back before load returns, so the key, the request number and the
        // pending flag are set first. Passing this as the context keeps the callback from running
        // after the item is destroyed.
        loader().load(*mKey, this, [this, request](const QImage& image) {
            if (request != mRequest) {
                return; // a newer key asked meanwhile
            }
            const bool had = hasImage();
            mLoaded = image;
            setPending(false);
            if (had != hasImage()) {
                emit imageChanged();
            }
            update();
        });
    }
    if (hadImage != hasImage()) {
        emit imageChanged();
    }
    update();
}

void ArtworkPicture::paint(QPainter* painter) {
    const QRectF tile(0, 0, width(), height());
    QPainterPath clip;
    switch (mShape) {
    case Square:
        clip.addRect(tile);
        break;
    case Rounded:
        clip.addRoundedRect(tile, kRoundedRadius, kRoundedRadius);
        break;
    case Circle:
        clip.addEllipse(tile);
        break;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(clip);
    painter->fillRect(tile, QColor::fromRgba(kTileColour));

    QImage image = currentImage();
    if (image.isNull() || tile.isEmpty()) {
        return;
    }
    if (mCrt) {
        // The grey copy is remade only when the image differs from the one it came from, not on
        // every repaint.
        if (mGrayOf.cacheKey() != image.cacheKey()) {
            mGray = CrtLook::grey(image);
            mGrayOf = image;
        }
        image = mGray;
    }
    // Fit keeps the whole cover in the tile; fill (circles) crops it to cover the tile.
    const QSizeF scaled = QSizeF(image.size())
                              .scaled(tile.size(), mShape == Circle ? Qt::KeepAspectRatioByExpanding
                                                                    : Qt::KeepAspectRatio);
    // Centred on the tile: a 128x64 picture in a 64x64 square becomes 64x32 at y 16, while in a
    // circle it stays 128x64 at x -32 and the clip cuts both sides.
    const QRectF target(tile.center().x() - scaled.width() / 2,
                        tile.center().y() - scaled.height() / 2, scaled.width(), scaled.height());
    painter->drawImage(target, image);

    if (mCrt) {
        CrtLook::drawScanlines(*painter, QRectF(QPointF(0, 0), tile.size()), devicePixelRatio());
    }
}

} // namespace vorrata
