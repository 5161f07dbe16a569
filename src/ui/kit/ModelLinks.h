#pragma once

#include <QPointer>

namespace vorrata {

/**
 * For a page model's setter of a part it hands on to its list: holds `value` in `held` and
 * calls `handOn(value)`, or does nothing and answers false when `value` is held already, so the
 * caller signals a change only when there is one.
 */
template <class T, class HandOn> bool replaceLink(QPointer<T>& held, T* value, HandOn handOn) {
    if (value == held) {
        return false;
    }
    held = value;
    handOn(value);
    return true;
}

} // namespace vorrata
