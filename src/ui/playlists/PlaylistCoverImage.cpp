/*
 * Shows a rendered cover without blocking the GUI thread. A change of playlist, size or screen
 * leads to refresh(), which builds a key, looks in a mutex-guarded cache and, on a miss, queues a
 * render on a private thread pool. The worker stores its image in the cache before the future
 * finishes; the finished handler then takes the result only if no newer key was asked for. paint()
 * draws whatever image is held, so switching `crt` needs a repaint but no render.
 */
#include "ui/playlists/PlaylistCoverImage.h"

#include "ui/playlists/PlaylistCoverRenderer.h"

#include <QCache>
#include <QFutureWatcher>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QQuickWindow>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <mutex>

namespace vorrata {

namespace {

// Counted in image bytes, as store() gives each image's size as its cost: a 400 by 400 image at 4
// bytes a pixel costs 640,000, so 104 of them fit.
constexpr qsizetype kCacheBytes = 64 * 1024 * 1024;

struct RenderCache {
    std::mutex lock;
    QCache<QString, QImage> images{kCacheBytes};
};

RenderCache& renderCache() {
    static RenderCache cache;
    return cache;
}

QImage cached(const QString& key) {
    RenderCache& cache = renderCache();
    const std::lock_guard guard(cache.lock);
    // The cache owns this pointer and an insert on another thread may delete it, so the QImage is
    // copied before the lock is released. The copy shares the pixels and is cheap.
    const QImage* image = cache.images.object(key);
    return image ? *image : QImage();
}

void store(const QString& key, const QImage& image) {
    RenderCache& cache = renderCache();
    const std::lock_guard guard(cache.lock);
    cache.images.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes()));
}

QThreadPool& renderPool() {
    // One core stays for the GUI thread while a grid fills in.
    static QThreadPool* pool = [] {
        // Not deleted at exit, since the destructor of a QThreadPool waits for its running work.
        auto* created = new QThreadPool;
        created->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        return created;
    }();
    return *pool;
}

} // namespace

// True means that the workers are done; the finished handlers still need the event loop before a
// tile shows its image.
bool PlaylistCoverImage::waitForRenders(int msecs) {
    return renderPool().waitForDone(msecs);
}

PlaylistCoverImage::PlaylistCoverImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void PlaylistCoverImage::clearCache() {
    RenderCache& cache = renderCache();
    const std::lock_guard guard(cache.lock);
    cache.images.clear();
}

void PlaylistCoverImage::setPlaylist(const PlaylistValue& playlist) {
    if (playlist.value == mPlaylist) {
        return;
    }
    mPlaylist = playlist.value;
    // The two Kind enums are matched by position, so their members must stay in the same order.
    mKind = static_cast<Kind>(PlaylistCover::kind(mPlaylist));
    emit playlistChanged();
    refresh();
}

void PlaylistCoverImage::setCoverSize(qreal size) {
    if (size == mSize) {
        return;
    }
    mSize = size;
    emit coverSizeChanged();
    refresh();
}

void PlaylistCoverImage::setCrt(bool on) {
    if (on == mCrt) {
        return;
    }
    mCrt = on;
    emit crtChanged();
    update();
}

void PlaylistCoverImage::itemChange(ItemChange change, const ItemChangeData& data) {
    QQuickPaintedItem::itemChange(change, data);
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged) {
        refresh();
    }
}

qreal PlaylistCoverImage::devicePixelRatio() const {
    return window() ? window()->effectiveDevicePixelRatio() : 1.0;
}

void PlaylistCoverImage::setReady(bool ready) {
    if (ready == mReady) {
        return;
    }
    mReady = ready;
    emit readyChanged();
}

void PlaylistCoverImage::refresh() {
    if (mKind != Custom && mKind != Pile) {
        mKey.clear();
        // Makes a render still under way stale, so that its handler cannot put a cover back on
        // this tile.
        ++mGeneration;
        mImage = QImage();
        setReady(false);
        update();
        return;
    }
    const qreal scale = devicePixelRatio();
    const QString key = PlaylistCover::renderKey(mPlaylist, mSize, scale);
    // An equal key means that its image is already held or on its way, so nothing is queued twice.
    if (key == mKey) {
        return;
    }
    mKey = key;
    const uint64_t generation = ++mGeneration;
    const QImage hit = cached(key);
    if (!hit.isNull()) {
        mImage = hit;
        setReady(true);
        update();
        return;
    }
    // The last render stays on screen until the new one replaces it.
    setReady(false);
    QPointer<PlaylistCoverImage> self(this);
    const Playlist playlist = mPlaylist;
    const double side = mSize;
    auto future = QtConcurrent::run(&renderPool(), [playlist, side, scale, key] {
        QImage image = PlaylistCover::render(playlist, side, scale, &PlaylistCover::sharedImage);
        // Stored even when the tile has moved on, so a return to this key finds the image.
        store(key, image);
        return image;
    });
    // The watcher goes with the tile, so a render that ends after it is gone calls no one.
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [self, watcher, generation] {
        watcher->deleteLater();
        // If key A was generation 5 and key B is 6, a late A fails this test and leaves B's image
        // alone.
        if (!self || generation != self->mGeneration) {
            return; // a newer key asked meanwhile
        }
        self->mImage = watcher->result();
        self->setReady(true);
        self->update();
    });
    watcher->setFuture(future);
}

void PlaylistCoverImage::paint(QPainter* painter) {
    const QRectF tile(0, 0, width(), height());
    if (tile.isEmpty()) {
        return;
    }
    QImage image = mImage;
    if (image.isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(tile, PlaylistCover::kCornerRadius, PlaylistCover::kCornerRadius);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillPath(clip, QColor::fromRgba(PlaylistCover::kBackdrop));
        return;
    }
    if (mCrt) {
        if (mGreyOf.cacheKey() != image.cacheKey()) {
            mGrey = PlaylistCover::crtCopy(image);
            mGreyOf = image;
        }
        image = mGrey;
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(tile, image);
}

} // namespace vorrata
