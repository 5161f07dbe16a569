#pragma once

#include "net/HttpTransport.h"

#include <QCache>
#include <QImage>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <cstdint>

class QQmlEngine;

namespace vorrata {

/**
 * Small pictures from outside addresses (catalogue and wishlist artwork), by address: fetched
 * once through the transport, decoded and scaled off the GUI thread through the one image
 * decode gate, and kept by their bytes up to a limit, the least recently used going first. A
 * failed fetch or decode is not remembered, so the next view of the address tries again. Only
 * http(s) addresses are fetched (plain http only to loopback when the services allow it).
 * Main thread only.
 */
class RemoteImageCache final : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype kCostLimit = 32 * 1024 * 1024;
    static constexpr int64_t kMaxBodyBytes = 16 * 1024 * 1024;

    RemoteImageCache(HttpTransport& transport, bool allowLoopbackHttp,
                     qsizetype costLimit = kCostLimit, QObject* parent = nullptr);
    ~RemoteImageCache() override;

    /**
     * Lends `cache` (may be null) to the views of `engine`: their thumbnails fetch through it.
     * The cache must outlive the engine or be taken back first. Main thread.
     */
    static void lendTo(QQmlEngine& engine, RemoteImageCache* cache);
    /** The cache lent to `engine`; null when none was, or for no engine. */
    [[nodiscard]] static RemoteImageCache* lentTo(const QQmlEngine* engine);

    /** The picture held for `url`, or a null image. */
    [[nodiscard]] QImage find(const QUrl& url) const;

    /**
     * The picture of `url`, its longer side at most `pixels`: the held one, or a fresh fetch
     * and decode that is then held. A null image for an address that may not be fetched (no
     * request), a failed fetch or bytes that do not decode.
     */
    QCoro::Task<QImage> fetch(QUrl url, int pixels);

    [[nodiscard]] qsizetype totalCost() const { return mImages.totalCost(); }
    /** The highest totalCost seen. */
    [[nodiscard]] qsizetype peakCost() const { return mPeakCost; }

signals:
    /** A picture was stored for `url`. */
    void stored(const QUrl& url);

private:
    HttpTransport& mTransport;
    bool mAllowLoopbackHttp;
    QCache<QString, QImage> mImages;
    qsizetype mPeakCost = 0;
    QThreadPool mDecoders; // last: its end waits for the decodes
};

} // namespace vorrata
