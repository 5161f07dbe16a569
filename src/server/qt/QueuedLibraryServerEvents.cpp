/*
 * Passes server events on as Qt signals: each call copies what it needs into Qt values, so the
 * queued lambda uses nothing of the caller's, then posts it to this object's thread. The queued
 * connection defers the signal even when the caller is already on that thread.
 */
#include "server/qt/QueuedLibraryServerEvents.h"

#include "base/ThreadHandoff.h"

namespace vorrata {

QueuedLibraryServerEvents::QueuedLibraryServerEvents(QObject* parent) : QObject(parent) {}

void QueuedLibraryServerEvents::deviceRegistered(const DeviceRegistration& registration) {
    QString deviceId = QString::fromStdString(registration.deviceId);
    bool isNew = registration.isNew;
    QMetaObject::invokeMethod(
        this, handedOver([this, deviceId, isNew] { emit registered(deviceId, isNew); }),
        Qt::QueuedConnection);
}

void QueuedLibraryServerEvents::editsApplied(const std::vector<std::string>& editIds) {
    QStringList ids;
    ids.reserve(static_cast<qsizetype>(editIds.size()));
    for (const std::string& id : editIds) {
        ids.push_back(QString::fromStdString(id));
    }
    QMetaObject::invokeMethod(this, handedOver([this, ids] { emit applied(ids); }),
                              Qt::QueuedConnection);
}

} // namespace vorrata
