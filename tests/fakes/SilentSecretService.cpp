/*
 * Takes the Secret Service's bus name on a connection of its own, counts the calls that arrive
 * there, and leaves them unanswered or refuses them. Construction claims the name, and leaving or
 * destruction closes the connection.
 */
#include "fakes/SilentSecretService.h"

#include <QDBusMessage>

namespace vorrata::test {
namespace {

const QString kConnection = QStringLiteral("silent-secrets");

} // namespace

SilentSecretService::SilentSecretService(std::function<void(const QString&)> onCall, Answer answer)
    : mBus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection)),
      mOnCall(std::move(onCall)), mAnswer(answer) {
    // SubPath routes calls on objects below the root here too.
    mBus.registerVirtualObject(QStringLiteral("/"), this, QDBusConnection::SubPath);
    mOnBus = mBus.registerService(QStringLiteral("org.freedesktop.secrets"));
}

SilentSecretService::~SilentSecretService() {
    leave();
}

void SilentSecretService::leave() {
    if (mOnBus) {
        // Cleared first, so the destructor does nothing after an explicit leave.
        mOnBus = false;
        // The connection closes with its last handle.
        mBus = QDBusConnection(QStringLiteral("none"));
        QDBusConnection::disconnectFromBus(kConnection);
    }
}

QString SilentSecretService::introspect(const QString&) const {
    return {};
}

bool SilentSecretService::handleMessage(const QDBusMessage& message,
                                        const QDBusConnection& connection) {
    ++mCalls;
    if (mOnCall) {
        mOnCall(message.member());
    }
    // Without a reply the caller keeps waiting, since returning true tells Qt the message was
    // handled.
    if (mAnswer == Answer::Refusal) {
        connection.send(
            message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                     QStringLiteral("The keyring refused.")));
    }
    return true; // taken; answered only with a refusal
}

} // namespace vorrata::test
