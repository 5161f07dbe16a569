#include "ui/shell/MenuBarState.h"

#include <QTimer>

namespace vorrata {

void MenuBarState::menuShown() {
    const bool before = holdsPresses();
    ++mOpen;
    update(before);
}

void MenuBarState::menuClosed() {
    const bool before = holdsPresses();
    mOpen = mOpen > 0 ? mOpen - 1 : 0;
    if (mOpen == 0 && !mClosing) {
        // The press that closed the menu is still on its way to the items under it.
        mClosing = true;
        QTimer::singleShot(0, this, [this] {
            const bool was = holdsPresses();
            mClosing = false;
            update(was);
        });
    }
    update(before);
}

void MenuBarState::titleReleased() {
    // The click that follows the release is handled in the same event.
    QTimer::singleShot(0, this, [this] { mTitleClicking = false; });
}

void MenuBarState::update(bool before) {
    if (holdsPresses() != before) {
        emit holdsPressesChanged();
    }
}

} // namespace vorrata
