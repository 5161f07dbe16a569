#pragma once

#include <QObject>
#include <QPointer>

namespace vorrata {

/**
 * Points `held` at `given` (a source QML hands over as a plain QObject) for `receiver`, dropping
 * every connection from the old source to `receiver` first. False, and nothing done, when the
 * source is the same; a `given` of another type counts as none.
 */
template <typename Source>
bool repoint(QPointer<Source>& held, QObject* given, const QObject* receiver) {
    auto* typed = qobject_cast<Source*>(given);
    if (typed == held) {
        return false;
    }
    if (held) {
        QObject::disconnect(held, nullptr, receiver, nullptr);
    }
    held = typed;
    return true;
}

} // namespace vorrata
