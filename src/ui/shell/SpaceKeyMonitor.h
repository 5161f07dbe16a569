#pragma once

#include <QObject>

#include <functional>

class QKeyEvent;

namespace vorrata {

/**
 * Space toggles play and pause from anywhere in the window unless a text input has focus.
 * An application-wide event filter, installed once per process. Main thread only.
 */
class SpaceKeyMonitor final : public QObject {
    Q_OBJECT

public:
    /** Toggles the player; false when it had nothing to play or pause. */
    using Toggle = std::function<bool()>;

    explicit SpaceKeyMonitor(Toggle toggle, QObject* parent = nullptr);

    /** Filters this process's key presses from now on; later calls do nothing. */
    void install();
    [[nodiscard]] bool isInstalled() const noexcept { return mInstalled; }

    /** A press of the Space bar alone: no repeat, no Shift, Ctrl, Alt, Meta or keypad flag. */
    [[nodiscard]] static bool isPlainSpace(const QKeyEvent& event);

    /** True when the event was consumed: a plain Space, no text input focused, and a queue. */
    bool handle(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Toggle mToggle;
    bool mInstalled = false;
};

} // namespace vorrata
