#pragma once

#include "ui/kit/NeonFlicker.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vorrata {

class LoopClock;

/**
 * What a row's artwork shows of its preview: the dimming overlay with its symbol (play under
 * the pointer, a spinner while the clip loads, the countdown ring with stop while it plays),
 * the tooltip, and the CRT look, which strikes like a neon tube on entering "playing" and goes
 * out at once on leaving it. A song without a preview shows none of it. Main thread only.
 */
class PreviewArtLook : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool canPreview READ canPreview WRITE setCanPreview NOTIFY changed FINAL)
    /** "idle", "loading" or "playing". */
    Q_PROPERTY(QString state READ state WRITE setState NOTIFY changed FINAL)
    Q_PROPERTY(bool hovered READ hovered WRITE setHovered NOTIFY changed FINAL)
    Q_PROPERTY(bool overlayShown READ overlayShown NOTIFY changed FINAL)
    /** The black over the picture under the symbol. */
    Q_PROPERTY(double dimOpacity READ dimOpacity NOTIFY changed FINAL)
    /** "play", "spinner", "ring" (with the stop symbol), or empty without an overlay. */
    Q_PROPERTY(QString symbol READ symbol NOTIFY changed FINAL)
    Q_PROPERTY(QString toolTip READ toolTip NOTIFY changed FINAL)
    Q_PROPERTY(bool crtOn READ crtOn NOTIFY crtOnChanged FINAL)

public:
    /** On the process's real clock (for QML). */
    explicit PreviewArtLook(QObject* parent = nullptr);
    /** On `clock`, which must outlive the object. */
    explicit PreviewArtLook(LoopClock& clock, QObject* parent = nullptr);

    [[nodiscard]] bool canPreview() const noexcept { return mCanPreview; }
    void setCanPreview(bool canPreview);
    [[nodiscard]] QString state() const { return mState; }
    /** An unknown name counts as "idle". */
    void setState(const QString& state);
    [[nodiscard]] bool hovered() const noexcept { return mHovered; }
    void setHovered(bool hovered);

    [[nodiscard]] bool overlayShown() const;
    [[nodiscard]] double dimOpacity() const;
    [[nodiscard]] QString symbol() const;
    [[nodiscard]] QString toolTip() const;
    [[nodiscard]] bool crtOn() const noexcept { return mFlicker.isLit(); }

signals:
    void changed();
    void crtOnChanged();

private:
    void connectFlicker();
    [[nodiscard]] bool playing() const;

    NeonFlicker mFlicker;
    bool mCanPreview = false;
    QString mState = QStringLiteral("idle");
    bool mHovered = false;
};

} // namespace vorrata
