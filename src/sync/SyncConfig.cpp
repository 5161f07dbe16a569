/*
 * Derives the relay's base from the account address, then the socket address with the token from
 * such a base, giving nothing where the socket's own rule refuses the result.
 */
#include "sync/SyncConfig.h"

#include "net/QueryString.h"
#include "sync/QtSyncSocket.h"

namespace vorrata {

std::optional<QString> SyncConfig::relayBase(const QUrl& accountBase) {
    const QString scheme = accountBase.scheme().toLower();
    QString relay;
    if (scheme == QLatin1String("https")) {
        relay = QStringLiteral("wss");
    } else if (scheme == QLatin1String("http")) {
        relay = QStringLiteral("ws");
    } else {
        return std::nullopt;
    }
    QUrl url;
    url.setScheme(relay);
    url.setHost(accountBase.host());
    // Without an explicit port this passes -1, which QUrl takes as no port.
    url.setPort(accountBase.port());
    return url.toString();
}

std::optional<QUrl> SyncConfig::socketUrl(const QString& base, const std::string& token,
                                          bool allowLoopbackWs) {
    QString text = base;
    // A base ending in "//" would otherwise put "///ws/sync" in the path.
    while (text.endsWith(u'/')) {
        text.chop(1);
    }
    const QUrl url(text + QStringLiteral("/ws/sync?token=") +
                       QString::fromStdString(percentEncode(token)),
                   QUrl::StrictMode);
    if (!QtSyncSocket::isAllowedUrl(url, allowLoopbackWs)) {
        return std::nullopt;
    }
    return url;
}

} // namespace vorrata
