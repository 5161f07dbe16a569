#pragma once

#include "ui/kit/ArtworkLoader.h"

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

namespace vorrata {

/**
 * The picture of an artwork tile: the dark tile clipped to its shape, the thumbnail from
 * ArtworkLoader fitted (square, rounded) or filling (circle) the tile, and, while `crt` is
 * on, the grayscale copy under a black line at 0.3 every third device pixel. The request key
 * follows the path, the tile size at the window's device pixel ratio, the shape (circle asks
 * for an artist photo) and the artwork version; every key change looks the cache up at once,
 * so a cached thumbnail shows in the first frame. The last picture the loader delivered stays
 * while a new key of the same path loads; a new path starts empty, so a delegate reused for
 * another album never shows the previous album's cover. Main thread only.
 */
class ArtworkPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged FINAL)
    Q_PROPERTY(qreal size READ tileSize WRITE setTileSize NOTIFY tileSizeChanged FINAL)
    Q_PROPERTY(Shape shape READ shape WRITE setShape NOTIFY shapeChanged FINAL)
    Q_PROPERTY(double version READ version WRITE setVersion NOTIFY versionChanged FINAL)
    Q_PROPERTY(bool crt READ crt WRITE setCrt NOTIFY crtChanged FINAL)
    /** A thumbnail is shown (loaded or from the cache). */
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged FINAL)
    /** A request to the loader is under way. */
    Q_PROPERTY(bool pending READ isPending NOTIFY pendingChanged FINAL)
    /** The current request's cache key; empty without a path. */
    Q_PROPERTY(QString cacheKey READ cacheKey NOTIFY cacheKeyChanged FINAL)

public:
    enum Shape { Square, Rounded, Circle };
    Q_ENUM(Shape)

    static constexpr QRgb kTileColour = 0xFF1A1A1A;
    static constexpr qreal kRoundedRadius = 10;

    explicit ArtworkPicture(QQuickItem* parent = nullptr);

    /** The loader the pictures come from; ArtworkLoader::shared() unless set (tests). */
    static void useLoader(ArtworkLoader* loader);

    [[nodiscard]] QString path() const { return mPath; }
    void setPath(const QString& path);
    [[nodiscard]] qreal tileSize() const { return mTileSize; }
    void setTileSize(qreal size);
    [[nodiscard]] Shape shape() const { return mShape; }
    void setShape(Shape shape);
    [[nodiscard]] double version() const { return static_cast<double>(mVersion); }
    void setVersion(double version);
    [[nodiscard]] bool crt() const { return mCrt; }
    void setCrt(bool on);

    [[nodiscard]] bool hasImage() const { return !currentImage().isNull(); }
    [[nodiscard]] bool isPending() const { return mPending; }
    [[nodiscard]] QString cacheKey() const { return mKey ? mKey->cacheKey() : QString(); }

    void paint(QPainter* painter) override;

signals:
    void pathChanged();
    void tileSizeChanged();
    void shapeChanged();
    void versionChanged();
    void crtChanged();
    void imageChanged();
    void pendingChanged();
    void cacheKeyChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    [[nodiscard]] QImage currentImage() const;
    [[nodiscard]] qreal devicePixelRatio() const;
    void updateKey();
    void setPending(bool pending);

    QString mPath;
    qreal mTileSize = 0;
    Shape mShape = Square;
    int64_t mVersion = 0;
    bool mCrt = false;
    bool mPending = false;
    std::optional<ArtworkKey> mKey;
    QImage mLoaded; // what the loader delivered for this tile
    QImage mCached; // the cache's entry for the current key, looked up when it changed
    QImage mGray;   // grayscale copy of mGrayOf, made on the first CRT frame
    QImage mGrayOf;
    uint64_t mRequest = 0; // a reply to an older request is dropped
};

} // namespace vorrata
