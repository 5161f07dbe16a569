/*
 * Stands in for the desktop's file portal on the session bus: it records each OpenFile call, then
 * either refuses it or returns a request path and later signals the prepared answer on that path.
 * The signal waits for the event loop, so a loop must run in this object's thread.
 */
#include "fakes/FakeFilePortal.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QTimer>

#include <stdexcept>

namespace vorrata::test {

namespace {

// Qt hands back an existing connection when a name is reused, so a fresh name gives each fake its
// own.
QString nextConnectionName() {
    static int count = 0;
    return QStringLiteral("fake-file-portal-%1").arg(++count);
}

} // namespace

FakeFilePortal::FakeFilePortal(QString service, uint version)
    : mService(std::move(service)), mConnectionName(nextConnectionName()),
      mBus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, mConnectionName)),
      mVersion(version) {
    // The object is registered before the service name, so a client that sees the name appear
    // finds the object ready.
    if (!mBus.isConnected() ||
        !mBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                             QDBusConnection::ExportAllSlots |
                                 QDBusConnection::ExportAllProperties) ||
        !mBus.registerService(mService)) {
        throw std::runtime_error("the fake portal could not take its name on the session bus");
    }
}

FakeFilePortal::~FakeFilePortal() {
    mBus.unregisterService(mService);
    mBus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    QDBusConnection::disconnectFromBus(mConnectionName);
}

QDBusObjectPath FakeFilePortal::OpenFile(const QString& parentWindow, const QString& title,
                                         const QVariantMap& options, const QDBusMessage& message) {
    mRequests.push_back({parentWindow, title, options});
    if (!mAnswer.error.isEmpty()) {
        // Stops Qt from sending the return value as a second reply after the error.
        message.setDelayedReply(true);
        mBus.send(message.createErrorReply(QDBusError::AccessDenied, mAnswer.error));
        return {};
    }
    // Sender ":1.42" becomes "1_42", so token "t1" gives a path ending in "request/1_42/t1".
    QString sender = message.service().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                             .arg(sender, options.value(QStringLiteral("handle_token")).toString());
    // The portal answers once the user has chosen, well after the call returned.
    QTimer::singleShot(0, this, [this, path, answer = mAnswer] {
        // Uses the answer captured at call time, so later changes to mAnswer do not reach a
        // pending request.
        QDBusMessage response = QDBusMessage::createSignal(
            path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        QVariantMap results;
        if (!answer.uris.isEmpty()) {
            results.insert(QStringLiteral("uris"), answer.uris);
        }
        response << answer.response << results;
        mBus.send(response);
    });
    return QDBusObjectPath(path);
}

} // namespace vorrata::test
