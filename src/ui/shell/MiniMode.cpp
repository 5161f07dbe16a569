/*
 * Stores the mini player's state and answers the height and name lookups made on it. A setter
 * assigns before it emits, so a slot that reads the state back gets the new value, and setting an
 * equal value ends there.
 */
#include "ui/shell/MiniMode.h"

#include <utility>

namespace vorrata {

void MiniMode::setOn(bool on) {
    if (on != mIsOn) {
        mIsOn = on;
        emit isOnChanged();
    }
}

void MiniMode::setPhase(Phase phase) {
    if (phase != mPhase) {
        mPhase = phase;
        emit phaseChanged();
    }
}

double MiniMode::minimumWindowHeight(const QString& phase, double miniHeight,
                                     double menuBarHeight) const {
    // With a menu bar of 24 and a `miniHeight` of 400, "full" gives 740 + 24 = 764; any other name
    // gives 424.
    return phase == u"full" ? windowHeight(menuBarHeight) : miniHeight + menuBarHeight;
}

QString MiniMode::phaseName() const {
    switch (mPhase) {
    case Phase::Full:
        return QStringLiteral("full");
    case Phase::Collapsing:
        return QStringLiteral("collapsing");
    case Phase::Mini:
        return QStringLiteral("mini");
    case Phase::Expanding:
        return QStringLiteral("expanding");
    }
    return QStringLiteral("full");
}

void MiniMode::setSlideWidth(std::optional<double> width) {
    // Compared as optionals: unset differs from a width of 0, so that step notifies too.
    if (width != mSlideWidth) {
        mSlideWidth = width;
        emit slideWidthChanged();
    }
}

void MiniMode::setHeight(double height) {
    if (height != mHeight) {
        mHeight = height;
        emit heightChanged();
    }
}

void MiniMode::setMenuBarHeight(double height) {
    if (height != mMenuBarHeight) {
        mMenuBarHeight = height;
        emit menuBarHeightChanged();
    }
}

} // namespace vorrata
