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
 * puts it out at once. The glow is 12 points wide on the selected row, 8 otherwise. A row that
 * asks for attention (the settings gear while an update is available) breathes only while it
 * is not lit. Main thread.
 */
class SidebarRowLight : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool selected READ isSelected WRITE setSelected NOTIFY changed FINAL)
    Q_PROPERTY(bool hovered READ isHovered WRITE setHovered NOTIFY changed FINAL)
    Q_PROPERTY(bool attention READ wantsAttention WRITE setAttention NOTIFY changed FINAL)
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
    void setSelected(bool value);
    void setHovered(bool value);
    void setAttention(bool value);

    [[nodiscard]] bool isLit() const;
    [[nodiscard]] int glowRadius() const noexcept { return mSelected ? 12 : 8; }
    /** The gear's pulse: attention asked for and the row not lit. */
    [[nodiscard]] bool isBreathing() const { return mAttention && !isLit(); }

signals:
    void changed();

private:
    void connectFlicker();

    std::unique_ptr<NeonFlicker> mFlicker;
    bool mSelected = false;
    bool mHovered = false;
    bool mAttention = false;
};

} // namespace vorrata
