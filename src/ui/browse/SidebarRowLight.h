#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace vorrata {

class LoopClock;
class NeonFlicker;

/**
 * When a sidebar row is lit: always while it is the selected destination, and while the
 * pointer rests on it once a neon strike (on 80 ms, off 60, on 40, off 80) has run; leaving
 * puts it out at once. The pointer lights only a row that takes clicks: while a card holds the
 * window the rows hear the pointer but stay dark, and a row the pointer rests on when the card
 * goes strikes anew. The glow is 12 points wide on the selected row, 8 otherwise. A row that
 * asks for attention (the settings gear while an update is available) breathes only while it
 * is not lit. Main thread.
 */
class SidebarRowLight : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool selected READ isSelected WRITE setSelected NOTIFY changed FINAL)
    Q_PROPERTY(bool hovered READ isHovered WRITE setHovered NOTIFY changed FINAL)
    Q_PROPERTY(bool attention READ wantsAttention WRITE setAttention NOTIFY changed FINAL)
    /** The row takes clicks (its item is enabled); true until told otherwise. */
    Q_PROPERTY(bool interactive READ isInteractive WRITE setInteractive NOTIFY changed FINAL)
    Q_PROPERTY(bool lit READ isLit NOTIFY changed FINAL)
    Q_PROPERTY(int glowRadius READ glowRadius NOTIFY changed FINAL)
    Q_PROPERTY(bool breathing READ isBreathing NOTIFY changed FINAL)

public:
    /** On the process's real clock (for QML). */
    explicit SidebarRowLight(QObject* parent = nullptr);
    /** On `clock`, which must outlive the object. */
    explicit SidebarRowLight(LoopClock& clock, QObject* parent = nullptr);
    ~SidebarRowLight() override;

    [[nodiscard]] bool isSelected() const noexcept { return mSelected; }
    [[nodiscard]] bool isHovered() const noexcept { return mHovered; }
    [[nodiscard]] bool wantsAttention() const noexcept { return mAttention; }
    [[nodiscard]] bool isInteractive() const noexcept { return mInteractive; }
    void setSelected(bool value);
    void setHovered(bool value);
    void setAttention(bool value);
    void setInteractive(bool value);

    [[nodiscard]] bool isLit() const;
    [[nodiscard]] int glowRadius() const noexcept { return mSelected ? 12 : 8; }
    /** The gear's pulse: attention asked for and the row not lit. */
    [[nodiscard]] bool isBreathing() const { return mAttention && !isLit(); }

signals:
    void changed();

private:
    void connectFlicker();
    /** The pointer rests on a row that takes clicks. */
    [[nodiscard]] bool pointerLights() const noexcept { return mHovered && mInteractive; }
    void pointerChanged(bool before);

    std::unique_ptr<NeonFlicker> mFlicker;
    bool mSelected = false;
    bool mHovered = false;
    bool mAttention = false;
    bool mInteractive = true;
};

} // namespace vorrata
