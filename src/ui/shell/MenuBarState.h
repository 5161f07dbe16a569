#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace vorrata {

/**
 * The window's menu bar as a person meets it. A title is lit while its menu is open or the
 * pointer rests on it, and at no other time: the bar's own highlight stays on the last title
 * whose menu closed under the pointer, after the pointer has left it. While one of the bar's
 * menus is open, and for the rest of the event that closed it, a press outside the menu only
 * closes it, as a press beside a context menu does: the window lets it reach nothing under the
 * menu. Main thread.
 */
class MenuBarState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool holdsPresses READ holdsPresses NOTIFY holdsPressesChanged FINAL)

public:
    using QObject::QObject;

    [[nodiscard]] Q_INVOKABLE static bool titleLit(bool hovered, bool menuOpen) noexcept {
        return hovered || menuOpen;
    }
    /**
     * Whether the bar, by its own reckoning, still has open a menu that has just closed: it
     * does when the menu closed under the pointer resting on its title, other than by a click
     * on that title (Escape, or an entry chosen by key), and then the next click on the title
     * would only close it again. The view then tells the bar as a click on the title would.
     */
    [[nodiscard]] Q_INVOKABLE bool barStillCountsItOpen(bool titleHovered) const noexcept {
        return titleHovered && !mTitleClicking;
    }
    /** A press on a title began; it is over once its release (and its click) is handled. */
    Q_INVOKABLE void titlePressed() { mTitleClicking = true; }
    Q_INVOKABLE void titleReleased();
    /** One of the bar's menus began to show. */
    Q_INVOKABLE void menuShown();
    /** One of the bar's menus closed; the hold ends once the event that closed it is over. */
    Q_INVOKABLE void menuClosed();

    [[nodiscard]] bool holdsPresses() const noexcept { return mOpen > 0 || mClosing; }

signals:
    void holdsPressesChanged();

private:
    void update(bool before);

    int mOpen = 0;
    bool mClosing = false;
    bool mTitleClicking = false;
};

} // namespace vorrata
