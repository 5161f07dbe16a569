#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QSharedPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <vector>

class QQuickItemGrabResult;

namespace vorrata {

/**
 * A glow drawn from a picture of its source: the source's shape blurred and tinted, around
 * and under it, as the neon look's shader halos draw it where the scene graph has no shaders
 * (the software renderer). The item fills its source and stands beneath it; the source draws
 * itself on top.
 *
 * Two halos, as the shader glow stacks them: an inner one (`innerRadius`, `innerAlpha`) from
 * the source, and an outer one (`radius`, `outerAlpha`) from the source with its inner halo.
 * An `innerRadius` of 0 leaves one halo, the outer one.
 *
 * The picture is taken when the source first shows, when its size changes and when `revision`
 * changes: the views set it from what their content shows (a text, an image's path), since
 * nothing tells an item that another one's drawing changed. A change of colour, radius or alpha
 * tints the picture already taken again; none asks for a second frame. Main thread only.
 */
class PictureHalo : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* source READ source WRITE setSource NOTIFY sourceChanged FINAL)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged FINAL)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged FINAL)
    Q_PROPERTY(double outerAlpha READ outerAlpha WRITE setOuterAlpha NOTIFY outerAlphaChanged FINAL)
    Q_PROPERTY(
        double innerRadius READ innerRadius WRITE setInnerRadius NOTIFY innerRadiusChanged FINAL)
    Q_PROPERTY(double innerAlpha READ innerAlpha WRITE setInnerAlpha NOTIFY innerAlphaChanged FINAL)
    Q_PROPERTY(QVariant revision READ revision WRITE setRevision NOTIFY revisionChanged FINAL)
    /** How many pictures of the source have been taken and tinted; for tests. */
    Q_PROPERTY(int pictures READ pictures NOTIFY picturesChanged FINAL)

public:
    explicit PictureHalo(QQuickItem* parent = nullptr);
    ~PictureHalo() override;

    [[nodiscard]] QQuickItem* source() const { return mSource; }
    void setSource(QQuickItem* source);
    [[nodiscard]] QColor color() const { return mColor; }
    void setColor(const QColor& color);
    [[nodiscard]] double radius() const noexcept { return mRadius; }
    void setRadius(double radius);
    [[nodiscard]] double outerAlpha() const noexcept { return mOuterAlpha; }
    void setOuterAlpha(double alpha);
    [[nodiscard]] double innerRadius() const noexcept { return mInnerRadius; }
    void setInnerRadius(double radius);
    [[nodiscard]] double innerAlpha() const noexcept { return mInnerAlpha; }
    void setInnerAlpha(double alpha);
    [[nodiscard]] QVariant revision() const { return mRevision; }
    void setRevision(const QVariant& revision);
    [[nodiscard]] int pictures() const noexcept { return mPictures; }

    /** The look of the two halos; radii in pixels of the picture. */
    struct Look {
        QColor color;
        double radius = 0;
        double outerAlpha = 0;
        double innerRadius = 0;
        double innerAlpha = 0;
    };
    /** How far the halos reach past each side of the picture, in its pixels. */
    [[nodiscard]] static int reach(const Look& look) noexcept;
    /**
     * The halos of `picture` (its alpha is its shape), premultiplied, `reach` pixels larger
     * on each side; the picture itself is not in it. Null for a null picture.
     */
    [[nodiscard]] static QImage halos(const QImage& picture, const Look& look);

signals:
    void sourceChanged();
    void colorChanged();
    void radiusChanged();
    void outerAlphaChanged();
    void innerRadiusChanged();
    void innerAlphaChanged();
    void revisionChanged();
    void picturesChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    // Sets one of the look's numbers, tinting the picture again when it changed.
    void setTinted(double& field, double value, void (PictureHalo::*changed)());
    // The look in the picture's pixels.
    [[nodiscard]] Look pictureLook() const;
    void takeLater();
    void take();
    void tint();
    void watchWindow();

    QPointer<QQuickItem> mSource;
    QColor mColor;
    double mRadius = 8;
    double mOuterAlpha = 0.4;
    double mInnerRadius = 0;
    double mInnerAlpha = 0;
    QVariant mRevision;
    int mPictures = 0;

    bool mTakeQueued = false;
    // A grab in flight, and whether the source changed again while it was.
    QSharedPointer<QQuickItemGrabResult> mGrab;
    bool mTakeAgain = false;
    QImage mPicture;
    double mPictureScale = 1;
    QImage mHalos;
    bool mHalosChanged = false;
    QMetaObject::Connection mWindowShown;
    QMetaObject::Connection mSourceWidth;
    QMetaObject::Connection mSourceHeight;
};

} // namespace vorrata
