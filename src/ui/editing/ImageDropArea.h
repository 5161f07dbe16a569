#pragma once

#include "ui/editing/ArtWellModel.h"
#include "ui/kit/ImageDropTarget.h"

#include <QPointer>
#include <QImage>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace vorrata {

/**
 * The drop target of a cover tile. A drag is judged the moment it enters (ImageIntake::offer):
 * one the well can take lights the tile through the well's `dropTargeted`, anything else is
 * refused at once and lights nothing. A drop hands the data to the well. Main thread only.
 */
class ImageDropArea : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vorrata::ArtWellModel* well READ well WRITE setWell NOTIFY wellChanged FINAL)
    /** Any model that is an ImageDropTarget (the well sets it too). */
    Q_PROPERTY(QObject* target READ target WRITE setTarget NOTIFY wellChanged FINAL)

public:
    explicit ImageDropArea(QQuickItem* parent = nullptr);

    [[nodiscard]] ArtWellModel* well() const { return qobject_cast<ArtWellModel*>(mTarget); }
    void setWell(ArtWellModel* well);
    [[nodiscard]] QObject* target() const { return mTarget; }
    void setTarget(QObject* target);

signals:
    void wellChanged();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setTargeted(bool targeted);
    [[nodiscard]] ImageDropTarget* dropTarget() const;

    QPointer<QObject> mTarget;
};

/**
 * A picture held as bytes (a cover not yet saved), fitted into the item over the tile's dark
 * grey. The bytes are decoded once per change, on a pool thread through the decode gate; only
 * the newest change is shown, and nothing arrives after the item is gone. Main thread only.
 */
class ArtPreview : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QByteArray bytes READ bytes WRITE setBytes NOTIFY bytesChanged FINAL)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged FINAL)
    /** Fills a circle (the overflow clipped) in place of fitting the square. */
    Q_PROPERTY(bool round READ round WRITE setRound NOTIFY roundChanged FINAL)

public:
    explicit ArtPreview(QQuickItem* parent = nullptr);

    [[nodiscard]] QByteArray bytes() const { return mBytes; }
    void setBytes(const QByteArray& bytes);
    [[nodiscard]] bool hasImage() const { return !mImage.isNull(); }
    [[nodiscard]] bool round() const noexcept { return mRound; }
    void setRound(bool round);

    void paint(QPainter* painter) override;

    /** A decode's result: shown when `generation` is still the newest. */
    void decoded(qint64 generation, const QImage& image);

signals:
    void bytesChanged();
    void imageChanged();
    void roundChanged();

private:
    bool mRound = false;
    QByteArray mBytes;
    QImage mImage;
    qint64 mGeneration = 0;
};

} // namespace vorrata
