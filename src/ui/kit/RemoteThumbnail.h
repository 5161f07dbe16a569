#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace vorrata {

class RemoteImageCache;

/**
 * A song's artwork from an outside address: the picture of its RemoteImageCache (the one given,
 * else the one lent to the engine that made the item) filling
 * the item (aspect kept, overflow cut), or the dark placeholder while there is none. A held
 * picture shows in the first frame; otherwise one load at twice `side` starts when the address
 * is set, and a load for an address the item no longer shows still fills the cache but is not
 * shown. No address, or one that may not be fetched, keeps the placeholder without a request.
 * Main thread only.
 */
class RemoteThumbnail : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged FINAL)
    Q_PROPERTY(qreal side READ side WRITE setSide NOTIFY sideChanged FINAL)
    /** A picture is shown; the view lays the note symbol over the placeholder otherwise. */
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged FINAL)
    /** The picture in grey scale under scan lines (a preview playing); the placeholder stays. */
    Q_PROPERTY(bool crt READ crt WRITE setCrt NOTIFY crtChanged FINAL)
    /** The picture and the placeholder cut to the circle inside the frame (an artist's). */
    Q_PROPERTY(bool round READ round WRITE setRound NOTIFY roundChanged FINAL)

public:
    static constexpr QRgb kPlaceholderColour = 0xFF1A1A1A;

    explicit RemoteThumbnail(QQuickItem* parent = nullptr);

    /** Fetches through `cache` in place of the engine's (an item made outside a view). */
    void setCache(RemoteImageCache* cache);

    [[nodiscard]] QString url() const { return mUrl; }
    void setUrl(const QString& url);
    [[nodiscard]] qreal side() const { return mSide; }
    void setSide(qreal side);
    [[nodiscard]] bool hasImage() const { return !mImage.isNull(); }
    [[nodiscard]] QImage image() const { return mImage; }
    [[nodiscard]] bool crt() const noexcept { return mCrt; }
    void setCrt(bool on);
    [[nodiscard]] bool round() const noexcept { return mRound; }
    void setRound(bool on);

    void paint(QPainter* painter) override;

protected:
    void componentComplete() override;

private:
    void load();
    void show(const QImage& image);

    QPointer<RemoteImageCache> mCache;
    QString mUrl;
    qreal mSide = 48;
    QImage mImage;
    QImage mGrey; // grey copy of mImage, made on the first CRT frame
    bool mCrt = false;
    bool mRound = false;
    int mLoads = 0;

signals:
    void urlChanged();
    void sideChanged();
    void imageChanged();
    void crtChanged();
    void roundChanged();
};

} // namespace vorrata
