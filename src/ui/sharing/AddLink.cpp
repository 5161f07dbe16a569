/*
 * Recognises links that name a share or a recording by a token, in a web form and in the app's own
 * scheme, and builds such links from targets. Single links and lines from a block of bytes pass
 * the same parser. The model holds at most one accepted target, for which a card can be made until
 * it is cleared.
 */
#include "ui/sharing/AddLink.h"

#include "ui/sharing/AddLinkCardModel.h"

#include <QQmlEngine>

#include <QRegularExpression>
#include <QStringList>

#include <utility>

namespace vorrata {

namespace {

// Exactly seven ASCII letters or digits; comparing code units keeps out digits of other scripts.
bool isToken(const QString& text) {
    if (text.size() != 7) {
        return false;
    }
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
        if (!ok) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<AddLinkTarget> AddLink::parse(const QUrl& url, const QString& webHost) {
    // A port of -1 means none was given, so even the scheme's default port is refused when written
    // out.
    if (!url.isValid() || url.port() != -1 || !url.userName().isEmpty() ||
        !url.password().isEmpty()) {
        return std::nullopt;
    }
    // Escapes stay escaped, so a token with one in it breaks the token rule.
    const QStringList segments = url.path(QUrl::FullyEncoded).split(u'/');
    const QString scheme = url.scheme().toLower();
    const QString host = url.host(QUrl::FullyEncoded).toLower();
    QStringList rest;
    if (scheme == QLatin1String("https") && !webHost.isEmpty() && host == webHost.toLower()) {
        if (segments.size() < 3 || !segments[0].isEmpty() || segments[1] != QLatin1String("add")) {
            return std::nullopt;
        }
        // "/add/r/aB3dE7x" splits into "", "add", "r" and the token, so dropping two leaves the
        // last two. A trailing slash adds an empty segment, which fits neither shape below.
        rest = segments.mid(2);
    } else if (scheme == QLatin1String(kScheme) && host == QLatin1String("add")) {
        if (segments.size() < 2 || !segments[0].isEmpty()) {
            return std::nullopt;
        }
        rest = segments.mid(1);
    } else {
        return std::nullopt;
    }
    if (rest.size() == 1 && isToken(rest[0])) {
        return AddLinkTarget{AddLinkTarget::Kind::Share, rest[0]};
    }
    if (rest.size() == 2 && rest[0] == QLatin1String("r") && isToken(rest[1])) {
        return AddLinkTarget{AddLinkTarget::Kind::Recording, rest[1]};
    }
    return std::nullopt;
}

std::optional<AddLinkTarget> AddLink::parse(const QString& link, const QString& webHost) {
    const qsizetype end = link.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    // Checked in the raw text, because QUrl may decode an escape such as %41 to A. Without ? or #,
    // end is -1 and left() returns the whole string.
    if (link.left(end).contains(u'%')) {
        return std::nullopt;
    }
    return parse(QUrl(link, QUrl::StrictMode), webHost);
}

QUrl AddLink::url(const AddLinkTarget& target) {
    return QUrl(QStringLiteral("vorrata://add/") +
                (target.kind == AddLinkTarget::Kind::Recording ? QStringLiteral("r/") : QString()) +
                target.token);
}

QList<QUrl> AddLink::linksFromIntake(const QByteArray& bytes, const QString& webHost) {
    QList<QUrl> links;
    // A line cut at the limit is judged by what remains of it. Order and duplicates are kept.
    const QByteArray kept = bytes.left(kMaxIntake);
    for (const QByteArray& line : kept.split('\n')) {
        const QString text = QString::fromUtf8(line.trimmed());
        if (parse(text, webHost)) {
            links.append(QUrl(text, QUrl::StrictMode));
        }
    }
    return links;
}

AddLinkModel::AddLinkModel(QString webHost, QObject* parent)
    : QObject(parent), mWebHost(std::move(webHost)) {}

void AddLinkModel::handle(const QString& link) {
    const auto target = AddLink::parse(link, mWebHost);
    // A bad link leaves the pending one standing, and a repeat gives no signal; a different valid
    // one replaces it.
    if (!target || target == mPending) {
        return;
    }
    mPending = target;
    emit pendingChanged();
}

void AddLinkModel::clear() {
    if (mPending) {
        mPending.reset();
        emit pendingChanged();
    }
}

// The prefix keeps a share and a recording with the same token apart.
QString AddLinkModel::pendingKey() const {
    if (!mPending) {
        return {};
    }
    return (pendingIsRecording() ? QStringLiteral("recording:") : QStringLiteral("share:")) +
           mPending->token;
}

QObject* AddLinkModel::createCard() {
    if (!mPending || !mCardFactory) {
        return nullptr;
    }
    AddLinkCardModel* card = mCardFactory(*mPending);
    if (card) {
        // Lets the QML engine delete the card, since this model keeps no pointer to it.
        QQmlEngine::setObjectOwnership(card, QQmlEngine::JavaScriptOwnership);
    }
    return card;
}

} // namespace vorrata
