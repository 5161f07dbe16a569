#pragma once

#include <QObject>
#include <QPointer>

#include <type_traits>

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

/** repoint for a source of the held type, which QML checks before it hands it over. */
template <typename Source>
bool repoint(QPointer<Source>& held, std::type_identity_t<Source>* given,
             const QObject* receiver) {
    return repoint(held, static_cast<QObject*>(given), receiver);
}

} // namespace vorrata
