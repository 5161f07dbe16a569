/*
 * Paints one remote picture, cropped to fill the item, or a flat placeholder. Setting the address
 * or completing the item runs load, which shows a held picture at once, or clears the item and
 * starts a fetch whose result arrives through show. The style setters only ask for a repaint;
 * paint derives the grey copy when it first needs it and keeps it until show replaces the picture.
 */
#include "ui/kit/RemoteThumbnail.h"

#include "ui/kit/CrtLook.h"
#include "ui/kit/RemoteImageCache.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>

#include <qcoro/qcorotask.h>

#include <cmath>

namespace vorrata {

RemoteThumbnail::RemoteThumbnail(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void RemoteThumbnail::setCache(RemoteImageCache* cache) {
    // Starts no load by itself: the cache given here is used from the next load on, so set it
    // before the address or before completion.
    mCache = cache;
}

void RemoteThumbnail::setUrl(const QString& url) {
    if (url == mUrl) {
        return;
    }
    mUrl = url;
    emit urlChanged();
    // An item a view makes loads once complete, with its size and its engine's cache known.
    if (isComponentComplete()) {
        load();
    }
}

void RemoteThumbnail::componentComplete() {
    QQuickPaintedItem::componentComplete();
    load();
}

void RemoteThumbnail::setSide(qreal side) {
    // NaN is unequal to itself and would pass the first test, so the finite check keeps it out,
    // along with the infinities. A new side does not reload; the next load uses it.
    if (side == mSide || !std::isfinite(side)) {
        return;
    }
    mSide = side;
    emit sideChanged();
}

void RemoteThumbnail::setCrt(bool on) {
    if (on == mCrt) {
        return;
    }
    mCrt = on;
    emit crtChanged();
    update();
}

void RemoteThumbnail::setRound(bool on) {
    if (on == mRound) {
        return;
    }
    mRound = on;
    emit roundChanged();
    update();
}

void RemoteThumbnail::show(const QImage& image) {
    const bool had = hasImage();
    mImage = image;
    // The grey copy belongs to the previous picture and must go with it, or a CRT frame would
    // paint the old artwork.
    mGrey = QImage();
    // Replacing one picture with another still signals, though hasImage stays true; clearing an
    // item that is already empty does not.
    if (had != hasImage() || !image.isNull()) {
        emit imageChanged();
    }
    update();
}

void RemoteThumbnail::load() {
    RemoteImageCache* cache = mCache ? mCache.data() : RemoteImageCache::lentTo(qmlEngine(this));
    const QUrl address(mUrl, QUrl::StrictMode);
    if (mUrl.isEmpty() || !cache) {
        show(QImage());
        return;
    }
    if (const QImage held = cache->find(address); !held.isNull()) {
        show(held);
        return;
    }
    show(QImage());
    // A side of 48 asks for 96 pixels, a side of 3000 is held to 4096 and a side of zero or less
    // asks for 1. Clamping before the cast keeps the value within int.
    const int pixels = int(std::clamp(mSide * 2, 1.0, 4096.0));
    const int load = ++mLoads;
    // The lambda captures nothing: its parameters are copied into the coroutine frame, while
    // captures would die with the temporary lambda at the first suspension. The item may be gone
    // on resumption, hence the QPointer.
    [](QPointer<RemoteThumbnail> self, QPointer<RemoteImageCache> cache, QUrl address, int pixels,
       int load) -> QCoro::Task<> {
        auto fetching = cache->fetch(address, pixels);
        const QImage image = co_await std::move(fetching);
        if (self && self->mLoads == load && !image.isNull()) {
            self->show(image);
        }
    }(this, cache, address, pixels, load);
}

void RemoteThumbnail::paint(QPainter* painter) {
    const QRectF frame = boundingRect();
    painter->save();
    // A round frame is filled as an antialiased circle, which a clip path would not give.
    painter->setRenderHint(QPainter::Antialiasing, mRound);
    painter->setPen(Qt::NoPen);
    if (mImage.isNull()) {
        painter->setBrush(QColor::fromRgba(kPlaceholderColour));
        if (mRound) {
            painter->drawEllipse(frame);
        } else {
            painter->drawRect(frame);
        }
        painter->restore();
        return;
    }
    // Fill the frame, keeping the aspect ratio; the overflow falls outside and is cut.
    const QSizeF picture = mImage.size();
    // The larger ratio covers both directions. A 100 by 50 picture in a 48 by 48 frame at the
    // origin gives max(0.48, 0.96) = 0.96, so it is drawn 96 by 48 from x = -24, losing 24 at each
    // side.
    const qreal scale =
        std::max(frame.width() / picture.width(), frame.height() / picture.height());
    const QSizeF drawn = picture * scale;
    const QRectF target(frame.center().x() - drawn.width() / 2,
                        frame.center().y() - drawn.height() / 2, drawn.width(), drawn.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (mCrt && mGrey.isNull()) {
        mGrey = CrtLook::grey(mImage);
    }
    const QImage& shown = mCrt ? mGrey : mImage;
    if (mRound) {
        QBrush fill(shown);
        // Points are scaled first and then moved, so the brush puts the picture's pixel (0, 0) at
        // the target's corner, matching what drawImage does for a square frame.
        fill.setTransform(QTransform::fromTranslate(target.x(), target.y()).scale(scale, scale));
        painter->setBrush(fill);
        painter->drawEllipse(frame);
        // The clip is set only after the smooth-edged ellipse is drawn; it keeps the scan lines
        // that follow inside the circle.
        QPainterPath circle;
        circle.addEllipse(frame);
        painter->setClipPath(circle);
    } else {
        painter->setClipRect(frame);
        painter->drawImage(target, shown);
    }
    if (mCrt) {
        CrtLook::drawScanlines(*painter, frame,
                               window() ? window()->effectiveDevicePixelRatio() : 1.0);
    }
    painter->restore();
}

} // namespace vorrata
