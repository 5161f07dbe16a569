/*
 * Builds the online clients' settings and User-Agent, decides which addresses are acceptable, and
 * joins service URLs. isAccountBase applies isAllowedAddress first and then narrows the result to
 * a bare origin. serviceUrl does none of these checks itself.
 */
#include "net/OnlineServices.h"

#include "net/QueryString.h"

#include <QCoreApplication>
#include <QHostAddress>

namespace vorrata {

OnlineServices OnlineServices::defaults() {
    OnlineServices services;
    services.homepage = QStringLiteral(VORRATA_HOMEPAGE_URL);
    services.accountBase = QUrl(QStringLiteral(VORRATA_ACCOUNT_BASE_URL));
    return services;
}

QString OnlineServices::userAgent() const {
    return userAgentText(QCoreApplication::applicationVersion(), homepage);
}

QString userAgentText(const QString& version, const QString& homepage) {
    QString agent =
        QStringLiteral("Vorrata/") + (version.isEmpty() ? QStringLiteral("0") : version);
    if (!homepage.isEmpty()) {
        agent += QStringLiteral(" (") + homepage + QLatin1Char(')');
    }
    return agent;
}

QString projectVersion() {
    return QStringLiteral(VORRATA_PROJECT_VERSION);
}

bool isAllowedAddress(const QUrl& url, bool allowLoopbackHttp) {
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) {
        return true;
    }
    if (scheme != QLatin1String("http") || !allowLoopbackHttp) {
        return false;
    }
    // Only an address literal counts: a name could resolve anywhere.
    QHostAddress address;
    if (!address.setAddress(url.host())) {
        return false;
    }
    return address.isLoopback();
}

bool isAccountBase(const QUrl& base, bool allowLoopbackHttp) {
    if (!isAllowedAddress(base, allowLoopbackHttp) || !base.userInfo().isEmpty() ||
        base.hasQuery() || base.hasFragment()) {
        return false;
    }
    // A lone "/" is accepted because serviceUrl strips it before joining.
    return base.path().isEmpty() || base.path() == QLatin1String("/");
}

QUrl serviceUrl(const QUrl& base, const std::string& path,
                const std::vector<std::pair<std::string, std::string>>& pairs) {
    QByteArray text = base.toEncoded();
    while (text.endsWith('/')) {
        text.chop(1);
    }
    text += QByteArray::fromStdString(path);
    if (!pairs.empty()) {
        text += '?';
        text += QByteArray::fromStdString(buildQuery(pairs));
    }
    // The path and query must already be percent-encoded: strict mode doesn't repair bad input but
    // yields an invalid QUrl.
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

} // namespace vorrata
