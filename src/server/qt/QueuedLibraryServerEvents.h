#pragma once

#include "server/LibraryServerEvents.h"

#include <QObject>
#include <QStringList>

namespace vorrata {

/**
 * The server's events as signals on the thread this object lives on (the GUI thread): each
 * call is queued there as it comes, never blocking the server and never dropping one.
 */
class QueuedLibraryServerEvents : public QObject, public LibraryServerEvents {
    Q_OBJECT
public:
    explicit QueuedLibraryServerEvents(QObject* parent = nullptr);

    /** Any thread. */
    void deviceRegistered(const DeviceRegistration& registration) override;
    /** Any thread. */
    void editsApplied(const std::vector<std::string>& editIds) override;

signals:
    void registered(const QString& deviceId, bool isNew);
    void applied(const QStringList& editIds);
};

} // namespace vorrata
