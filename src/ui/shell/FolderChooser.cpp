#include "ui/shell/FolderChooser.h"

#include "base/Log.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace vorrata {

namespace {

constexpr auto kFileChooser = "org.freedesktop.portal.FileChooser";
constexpr auto kPortalPath = "/org/freedesktop/portal/desktop";
constexpr auto kRequest = "org.freedesktop.portal.Request";

bool isFolder(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// The user-dirs file's line `XDG_MUSIC_DIR="$HOME/Music"`, with $HOME put in; empty without one.
QString userDirsMusic(const QString& file, const QString& home) {
    QFile dirs(file);
    if (!dirs.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    static const QRegularExpression line(QStringLiteral(R"(^\s*XDG_MUSIC_DIR\s*=\s*"([^"]*)\")"));
    while (!dirs.atEnd()) {
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(dirs.readLine()));
        if (match.hasMatch()) {
            QString value = match.captured(1);
            if (value.startsWith(QStringLiteral("$HOME"))) {
                value = home + value.mid(5);
            }
            return value;
        }
    }
    return {};
}

} // namespace

QString musicFolder(const QProcessEnvironment& environment, const QString& home) {
    const QString named = environment.value(QStringLiteral("XDG_MUSIC_DIR"));
    if (isFolder(named)) {
        return QDir::cleanPath(named);
    }
    QString config = environment.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (config.isEmpty()) {
        config = home + QStringLiteral("/.config");
    }
    const QString listed = userDirsMusic(config + QStringLiteral("/user-dirs.dirs"), home);
    if (isFolder(listed)) {
        return QDir::cleanPath(listed);
    }
    if (const QString music = home + QStringLiteral("/Music"); isFolder(music)) {
        return QDir::cleanPath(music);
    }
    return home;
}

QString proposedFolder(const QString& listed, const QString& home) {
    const QString folder = QDir::cleanPath(listed);
    const QString inside = QDir::cleanPath(home);
    if (listed.isEmpty() || folder == inside || folder == u"/" ||
        inside.startsWith(folder + QLatin1Char('/'))) {
        return {};
    }
    return folder;
}

FolderChooserKind chooserFor(std::optional<uint> portalVersion) {
    // Version 3 added the "directory" option; older portals pick files only.
    return portalVersion && *portalVersion >= 3 ? FolderChooserKind::Desktop
                                                : FolderChooserKind::InWindow;
}

QString portalParentWindow(const QString& platformName, quintptr windowId) {
    if (platformName == u"xcb" && windowId != 0) {
        return QStringLiteral("x11:") + QString::number(windowId, 16);
    }
    return {};
}

PortalAnswer readPortalResponse(uint response, const QVariantMap& results) {
    if (response == 1) {
        return {PortalAnswer::Kind::Cancelled, {}, {}};
    }
    if (response != 0) {
        return {PortalAnswer::Kind::Failed, {}, QStringLiteral("it ended without a folder")};
    }
    const QStringList uris = results.value(QStringLiteral("uris")).toStringList();
    if (uris.isEmpty()) {
        return {PortalAnswer::Kind::Failed, {}, QStringLiteral("it gave no folder")};
    }
    const QUrl url(uris.front());
    if (!url.isLocalFile()) {
        return {PortalAnswer::Kind::Failed,
                {},
                QStringLiteral("%1 is not a folder on this computer").arg(uris.front())};
    }
    return {PortalAnswer::Kind::Chosen, QDir::cleanPath(url.toLocalFile()), {}};
}

QString desktopChooserFailureText(const QString& reason) {
    return QStringLiteral("The desktop's folder chooser did not open (%1). Choose a folder here.")
        .arg(reason);
}

QString resolveTypedFolder(const QString& text, const QString& current, const QString& home) {
    const QString typed = text.trimmed();
    if (typed.isEmpty()) {
        return QDir::cleanPath(current);
    }
    if (typed == u"~") {
        return QDir::cleanPath(home);
    }
    if (typed.startsWith(QStringLiteral("~/"))) {
        return QDir::cleanPath(home + typed.mid(1));
    }
    if (QDir::isAbsolutePath(typed)) {
        return QDir::cleanPath(typed);
    }
    return QDir::cleanPath(current + QLatin1Char('/') + typed);
}

FolderListing listFolder(const QString& folder) {
    QDir dir(folder);
    if (!dir.exists()) {
        return {{}, QStringLiteral("There is no folder at %1.").arg(folder)};
    }
    if (!dir.isReadable()) {
        return {{}, QStringLiteral("%1 cannot be read.").arg(folder)};
    }
    return {dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot,
                          QDir::Name | QDir::IgnoreCase | QDir::LocaleAware),
            {}};
}

FolderChooser::FolderChooser(QObject* parent) : FolderChooser(Options{}, parent) {}

FolderChooser::FolderChooser(Options options, QObject* parent)
    : QObject(parent), mOptions(std::move(options)) {
    if (mOptions.home.isEmpty()) {
        mOptions.home = QDir::homePath();
    }
}

FolderChooser::~FolderChooser() {
    finishPortalRequest();
}

void FolderChooser::open() {
    if (mShown || mAsking) {
        return;
    }
    askPortal();
}

void FolderChooser::askPortal() {
    if (!mOptions.bus) {
        mOptions.bus = QDBusConnection::sessionBus();
    }
    if (!mOptions.bus->isConnected()) {
        showInWindow({});
        return;
    }
    setAsking(true);
    QDBusMessage get = QDBusMessage::createMethodCall(
        mOptions.portalService, QString::fromLatin1(kPortalPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QString::fromLatin1(kFileChooser) << QStringLiteral("version");
    auto* watcher =
        new QDBusPendingCallWatcher(mOptions.bus->asyncCall(get, mOptions.portalTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *call;
                std::optional<uint> version;
                if (reply.isValid()) {
                    bool ok = false;
                    const uint read = reply.value().variant().toUInt(&ok);
                    if (ok) {
                        version = read;
                    }
                }
                if (chooserFor(version) == FolderChooserKind::Desktop) {
                    openPortalChooser();
                } else {
                    setAsking(false);
                    showInWindow({});
                }
            });
}

void FolderChooser::openPortalChooser() {
    const QString token = QStringLiteral("vorrata%1").arg(++mRequests);
    // The Response may come before the call's reply: listen on the path the portal will use.
    QString sender = mOptions.bus->baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    mRequestPath =
        QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    mOptions.bus->connect(mOptions.portalService, mRequestPath, QString::fromLatin1(kRequest),
                          QStringLiteral("Response"), this,
                          SLOT(portalResponded(uint, QVariantMap)));

    const QString start = musicFolder(mOptions.environment, mOptions.home);
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("accept_label"), QStringLiteral("Add"));
    options.insert(QStringLiteral("directory"), true);
    options.insert(QStringLiteral("multiple"), false);
    options.insert(QStringLiteral("modal"), true);
    options.insert(QStringLiteral("current_folder"), QFile::encodeName(start).append('\0'));
    QDBusMessage call = QDBusMessage::createMethodCall(
        mOptions.portalService, QString::fromLatin1(kPortalPath), QString::fromLatin1(kFileChooser),
        QStringLiteral("OpenFile"));
    const QString parent = mWindow ? portalParentWindow(QGuiApplication::platformName(),
                                                        static_cast<quintptr>(mWindow->winId()))
                                   : QString();
    call << parent << QStringLiteral("Add Folder") << options;
    // The user takes as long as they like over the chooser; only the call's reply is timed.
    auto* watcher = new QDBusPendingCallWatcher(mOptions.bus->asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* pending) {
                pending->deleteLater();
                const QDBusPendingReply<QDBusObjectPath> reply = *pending;
                if (!mAsking) {
                    return; // answered already
                }
                if (reply.isError()) {
                    log("FolderChooser", "the desktop's chooser did not open: " +
                                             reply.error().message().toStdString());
                    finishPortalRequest();
                    showInWindow(desktopChooserFailureText(reply.error().message()));
                    return;
                }
                const QString path = reply.value().path();
                if (path != mRequestPath) {
                    // An older portal names its own request path.
                    mOptions.bus->disconnect(
                        mOptions.portalService, mRequestPath, QString::fromLatin1(kRequest),
                        QStringLiteral("Response"), this, SLOT(portalResponded(uint, QVariantMap)));
                    mRequestPath = path;
                    mOptions.bus->connect(mOptions.portalService, mRequestPath,
                                          QString::fromLatin1(kRequest), QStringLiteral("Response"),
                                          this, SLOT(portalResponded(uint, QVariantMap)));
                }
            });
}

void FolderChooser::portalResponded(uint response, const QVariantMap& results) {
    if (!mAsking) {
        return;
    }
    finishPortalRequest();
    const PortalAnswer answer = readPortalResponse(response, results);
    switch (answer.kind) {
    case PortalAnswer::Kind::Chosen:
        if (onChosen) {
            onChosen(answer.folder);
        }
        break;
    case PortalAnswer::Kind::Cancelled:
        break;
    case PortalAnswer::Kind::Failed:
        log("FolderChooser", "the desktop's chooser failed: " + answer.reason.toStdString());
        showInWindow(desktopChooserFailureText(answer.reason));
        break;
    }
}

void FolderChooser::finishPortalRequest() {
    if (!mRequestPath.isEmpty()) {
        mOptions.bus->disconnect(mOptions.portalService, mRequestPath,
                                 QString::fromLatin1(kRequest), QStringLiteral("Response"), this,
                                 SLOT(portalResponded(uint, QVariantMap)));
        mRequestPath.clear();
    }
    setAsking(false);
}

void FolderChooser::showInWindow(const QString& message) {
    mChooserSaid = message;
    setMessage(message);
    // Each opening starts afresh in the music folder: nothing is listed until it is read.
    mFolder.clear();
    mEntries.clear();
    emit listingChanged();
    if (!mShown) {
        mShown = true;
        emit isShownChanged();
    }
    showFolder({});
}

void FolderChooser::showFolder(const QString& folder) {
    const QString target =
        folder.isEmpty() ? musicFolder(mOptions.environment, mOptions.home) : folder;
    const quint64 listing = ++mListing;
    // A folder on a slow or gone network mount must not hold the window.
    auto* watcher = new QFutureWatcher<FolderListing>(this);
    connect(watcher, &QFutureWatcher<FolderListing>::finished, this,
            [this, watcher, listing, target] {
                watcher->deleteLater();
                if (listing != mListing) {
                    return;
                }
                const FolderListing result = watcher->result();
                if (!result.error.isEmpty()) {
                    setMessage(result.error);
                    if (!mFolder.isEmpty()) {
                        return; // the sheet keeps what it listed
                    }
                }
                mFolder = target;
                mEntries = result.names;
                if (result.error.isEmpty()) {
                    // Why the field proposes nothing here; a problem already shown stays.
                    const QString said = listed(mFolder);
                    if (mMessage.isEmpty() || mMessage == mListedSaid) {
                        setMessage(said);
                    }
                    mListedSaid = said;
                }
                emit listingChanged();
            });
    watcher->setFuture(QtConcurrent::run([target] { return listFolder(target); }));
}

QString FolderChooser::listed(const QString& folder) const {
    return listedText && !folder.isEmpty() ? listedText(folder) : QString();
}

QString FolderChooser::proposal() const {
    const QString proposed = proposedFolder(mFolder, mOptions.home);
    return listed(proposed).isEmpty() ? proposed : QString();
}

QString FolderChooser::pathOf(const QString& name) const {
    return QDir::cleanPath(mFolder + QLatin1Char('/') + name);
}

void FolderChooser::goTo(const QString& text) {
    const QString target = resolveTypedFolder(text, mFolder, mOptions.home);
    setMessage({});
    showFolder(target);
}

void FolderChooser::up() {
    QDir dir(mFolder);
    if (dir.cdUp()) {
        setMessage({});
        showFolder(dir.absolutePath());
    }
}

void FolderChooser::accept(const QString& text) {
    if (text.trimmed().isEmpty() && proposal().isEmpty()) {
        setMessage(QStringLiteral("Choose or type the folder that holds your music."));
        return;
    }
    const QString chosen = resolveTypedFolder(text, mFolder, mOptions.home);
    if (!isFolder(chosen)) {
        setMessage(QStringLiteral("There is no folder at %1.").arg(chosen));
        return;
    }
    if (const QString said = listed(chosen); !said.isEmpty()) {
        setMessage(said);
        return;
    }
    cancel();
    if (onChosen) {
        onChosen(chosen);
    }
}

void FolderChooser::pathEdited() {
    if (mMessage != mChooserSaid) {
        setMessage({});
    }
}

void FolderChooser::cancel() {
    ++mListing;
    setMessage({});
    if (mShown) {
        mShown = false;
        emit isShownChanged();
    }
}

void FolderChooser::setAsking(bool on) {
    if (mAsking != on) {
        mAsking = on;
        emit isAskingChanged();
    }
}

void FolderChooser::setMessage(const QString& text) {
    if (mMessage != text) {
        mMessage = text;
        emit messageChanged();
    }
}

} // namespace vorrata
