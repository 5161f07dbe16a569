/*
 * Lets the user choose a folder, or a picture when so configured, through the desktop portal or
 * else through a sheet in the window. `open` and `pick` first ask the portal for its version; a
 * new enough one gets an OpenFile call whose Response signal brings the answer, and anything else
 * falls back to `showInWindow`. The sheet reads folders on a worker thread and numbers each
 * reading, so only the newest lands. `mAsking` and `mShown` keep a second chooser from opening,
 * and `mRequester` holds who gets the picture, across a fallback too.
 */
#include "ui/shell/FolderChooser.h"

#include "base/Log.h"
#include "ui/kit/ImageFileChooser.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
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
    // A link to a folder counts as one, since QFileInfo follows links.
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// The user-dirs file's line `KEY="$HOME/Music"`, with $HOME put in; empty without one.
QString userDirsEntry(const QString& file, const QString& key, const QString& home) {
    QFile dirs(file);
    if (!dirs.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    // The backslash before the last quote keeps the raw string from ending at the bracket; the
    // pattern still matches a plain quote. A line that starts with `#` does not match, because
    // only blanks may stand before the key.
    const QRegularExpression line(QStringLiteral(R"(^\s*%1\s*=\s*"([^"]*)\")").arg(key));
    while (!dirs.atEnd()) {
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(dirs.readLine()));
        if (match.hasMatch()) {
            QString value = match.captured(1);
            if (value.startsWith(QStringLiteral("$HOME"))) {
                // Drops the five characters of `$HOME` and keeps the slash: with the home
                // `/home/me`, `$HOME/Music` becomes `/home/me/Music`.
                value = home + value.mid(5);
            }
            return value;
        }
    }
    return {};
}

// The user's folder of `key` (XDG_MUSIC_DIR, XDG_PICTURES_DIR) from the environment or the
// user-dirs file, else ~/`usual` where it exists, else the home.
QString userFolder(const QProcessEnvironment& environment, const QString& home, const QString& key,
                   const QString& usual) {
    const QString named = environment.value(key);
    // A folder that is named but does not exist is passed over, here and in the steps below, so a
    // stale setting leads to the next source and not to an error.
    if (isFolder(named)) {
        return QDir::cleanPath(named);
    }
    QString config = environment.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (config.isEmpty()) {
        config = home + QStringLiteral("/.config");
    }
    const QString listed = userDirsEntry(config + QStringLiteral("/user-dirs.dirs"), key, home);
    if (isFolder(listed)) {
        return QDir::cleanPath(listed);
    }
    if (const QString folder = home + QLatin1Char('/') + usual; isFolder(folder)) {
        return QDir::cleanPath(folder);
    }
    // The last resort is returned without a test, so callers may still get a folder that cannot be
    // read; `listFolder` reports that.
    return home;
}

// The portal's file filters, a(sa(us)): a name and its patterns, each a glob (kind 0).
struct PortalFilterRule {
    uint kind = 0;
    QString pattern;
};

struct PortalFilter {
    QString name;
    QList<PortalFilterRule> rules;
};

// Qt derives the D-Bus signature from what this writes, so the fields and their order are the wire
// format: a uint and a string give `(us)`.
QDBusArgument& operator<<(QDBusArgument& out, const PortalFilterRule& rule) {
    out.beginStructure();
    out << rule.kind << rule.pattern;
    out.endStructure();
    return out;
}

// Registering the type takes both operators, so this one must read the fields in the order in
// which the other writes them.
const QDBusArgument& operator>>(const QDBusArgument& in, PortalFilterRule& rule) {
    in.beginStructure();
    in >> rule.kind >> rule.pattern;
    in.endStructure();
    return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const PortalFilter& filter) {
    out.beginStructure();
    // The list is written as an array of rule structures, which makes the whole `(sa(us))`.
    out << filter.name << filter.rules;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, PortalFilter& filter) {
    in.beginStructure();
    in >> filter.name >> filter.rules;
    in.endStructure();
    return in;
}

} // namespace
} // namespace vorrata

// The macro specialises a Qt template and must stand at global scope, which is why the namespace
// closes here and opens again below.
Q_DECLARE_METATYPE(vorrata::PortalFilterRule)
Q_DECLARE_METATYPE(vorrata::PortalFilter)

namespace vorrata {

QString musicFolder(const QProcessEnvironment& environment, const QString& home) {
    return userFolder(environment, home, QStringLiteral("XDG_MUSIC_DIR"), QStringLiteral("Music"));
}

QString picturesFolder(const QProcessEnvironment& environment, const QString& home) {
    return userFolder(environment, home, QStringLiteral("XDG_PICTURES_DIR"),
                      QStringLiteral("Pictures"));
}

bool matchesPatterns(const QString& name, const QStringList& patterns) {
    // One matching glob is enough, and case does not count: `COVER.PNG` matches `*.png`. Without
    // patterns nothing matches.
    return !patterns.isEmpty() && QDir::match(patterns, name);
}

QString proposedFolder(const QString& listed, const QString& home) {
    const QString folder = QDir::cleanPath(listed);
    const QString inside = QDir::cleanPath(home);
    // Refuses the home, the root and every folder above the home. With the home `/home/me`,
    // `/home` is refused and `/home/me/Music` is proposed. The added slash makes whole names
    // count, so `/home/m` is not taken for a parent. The root needs its own test, as `//` is no
    // prefix of the home.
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
    // The portal takes an X11 window as its id in hexadecimal: 60817415 becomes `x11:3a00007`. An
    // empty string names no parent.
    if (platformName == u"xcb" && windowId != 0) {
        return QStringLiteral("x11:") + QString::number(windowId, 16);
    }
    return {};
}

PortalAnswer readPortalResponse(uint response, const QVariantMap& results) {
    // Kept apart from the failures: a user who cancelled is done, while a failure makes
    // `portalResponded` open the sheet in the window.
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
    // One address is enough, since the request asks for a single choice.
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
    // Blank text means the folder at hand; `accept` relies on this to take its proposal.
    if (typed.isEmpty()) {
        return QDir::cleanPath(current);
    }
    if (typed == u"~") {
        return QDir::cleanPath(home);
    }
    if (typed.startsWith(QStringLiteral("~/"))) {
        // `mid(1)` drops the tilde and keeps the slash. A name such as `~other` is not expanded
        // but looked up inside the current folder.
        return QDir::cleanPath(home + typed.mid(1));
    }
    if (QDir::isAbsolutePath(typed)) {
        return QDir::cleanPath(typed);
    }
    // Relative text starts from the current folder: `..` typed in `/home/me/Music` gives
    // `/home/me`.
    return QDir::cleanPath(current + QLatin1Char('/') + typed);
}

// Runs on a worker thread, so it works from its arguments alone and reports a problem as text in
// the result. A filled `error` comes with empty lists.
FolderListing listFolder(const QString& folder, const QStringList& pictures) {
    QDir dir(folder);
    if (!dir.exists()) {
        return {{}, {}, QStringLiteral("There is no folder at %1.").arg(folder)};
    }
    if (!dir.isReadable()) {
        return {{}, {}, QStringLiteral("%1 cannot be read.").arg(folder)};
    }
    const QDir::SortFlags order = QDir::Name | QDir::IgnoreCase | QDir::LocaleAware;
    FolderListing listing{dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, order), {}, {}};
    // An empty filter list would make `entryList` return every file, so without patterns no file
    // is asked for.
    if (!pictures.isEmpty()) {
        listing.pictures = dir.entryList(pictures, QDir::Files, order);
    }
    return listing;
}

FolderChooser::FolderChooser(QObject* parent) : FolderChooser(Options{}, parent) {}

FolderChooser::FolderChooser(Options options, QObject* parent)
    : QObject(parent), mOptions(std::move(options)) {
    // The later steps build paths on the home, so an empty one is replaced at once.
    if (mOptions.home.isEmpty()) {
        mOptions.home = QDir::homePath();
    }
}

FolderChooser::~FolderChooser() {
    // Ends the subscription to the Response; `isAskingChanged` may be emitted one last time here.
    finishPortalRequest();
}

QString FolderChooser::title() const {
    return mOptions.pictures ? QStringLiteral("Choose Picture") : QStringLiteral("Add Folder");
}

QString FolderChooser::acceptLabel() const {
    return mOptions.pictures ? QStringLiteral("Choose") : QStringLiteral("Add");
}

QVariantList FolderChooser::rows() const {
    QVariantList rows;
    // Folders come before pictures whatever their names; each group keeps the sorted order of
    // `listFolder`.
    for (const QString& name : mEntries) {
        rows.append(
            QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("isFolder"), true}});
    }
    for (const QString& name : mPictures) {
        rows.append(
            QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("isFolder"), false}});
    }
    return rows;
}

QString FolderChooser::startFolder() const {
    // Worked out anew at each call, so a folder made since the last opening is found.
    return mOptions.pictures ? picturesFolder(mOptions.environment, mOptions.home)
                             : musicFolder(mOptions.environment, mOptions.home);
}

void FolderChooser::open() {
    // One chooser at a time, whether the sheet or the portal's.
    if (mShown || mAsking) {
        return;
    }
    askPortal();
}

void FolderChooser::pick(ImageFileChooser* requester) {
    if (!mOptions.pictures || requester == nullptr) {
        return;
    }
    // The new requester is stored before the earlier one is cancelled, so whatever that cancel
    // sets off already finds the new one in place. The same requester asking again is not
    // cancelled.
    if (QPointer<ImageFileChooser> earlier = std::exchange(mRequester, requester);
        earlier && earlier != requester) {
        earlier->cancel();
    }
    mPatterns = requester->patterns();
    if (mShown) {
        showFolder(mFolder); // listed anew for the kinds this one takes
        return;
    }
    // Does nothing while the portal is being asked; the answer under way then goes to the new
    // requester.
    open();
}

void FolderChooser::choose(const QString& path) {
    // The member is emptied before the answer goes out, so a new `pick` made from within it is not
    // overwritten. A requester destroyed meanwhile reads as null and is skipped.
    if (QPointer<ImageFileChooser> requester = std::exchange(mRequester, nullptr)) {
        requester->answer(QUrl::fromLocalFile(path));
    }
    if (onChosen) {
        onChosen(path);
    }
}

void FolderChooser::cancelled() {
    // Only the requester hears of a cancel; `onChosen` is not called.
    if (QPointer<ImageFileChooser> requester = std::exchange(mRequester, nullptr)) {
        requester->cancel();
    }
}

void FolderChooser::askPortal() {
    // The session bus is opened at the first request, unless the options brought a connection of
    // their own.
    if (!mOptions.bus) {
        mOptions.bus = QDBusConnection::sessionBus();
    }
    if (!mOptions.bus->isConnected()) {
        showInWindow({});
        return;
    }
    // Set before the version is known, so that a second `open` during the question is refused. It
    // stays set through the portal's chooser as well.
    setAsking(true);
    QDBusMessage get = QDBusMessage::createMethodCall(
        mOptions.portalService, QString::fromLatin1(kPortalPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QString::fromLatin1(kFileChooser) << QStringLiteral("version");
    auto* watcher =
        new QDBusPendingCallWatcher(mOptions.bus->asyncCall(get, mOptions.portalTimeoutMs), this);
    // The watcher is a child of this object, which is also the connection's context, so the
    // callback cannot run after the chooser is gone.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *call;
                std::optional<uint> version;
                // An error, a timeout or a value that is no number leaves the version empty, and
                // an empty version leads to the sheet.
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
    // The path holds the bus name without its colon and with underscores for dots: the first
    // request of `:1.42` gets `/org/freedesktop/portal/desktop/request/1_42/vorrata1`. The counter
    // in the token gives each request its own path.
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    mRequestPath =
        QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    mOptions.bus->connect(mOptions.portalService, mRequestPath, QString::fromLatin1(kRequest),
                          QStringLiteral("Response"), this,
                          SLOT(portalResponded(uint, QVariantMap)));

    const QString start = startFolder();
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("accept_label"), acceptLabel());
    // One call serves both uses: true asks for a folder, false for a file.
    options.insert(QStringLiteral("directory"), !mOptions.pictures);
    options.insert(QStringLiteral("multiple"), false);
    options.insert(QStringLiteral("modal"), true);
    // The portal takes this as bytes that end in a zero and not as a string, since a file name
    // need not be valid text.
    options.insert(QStringLiteral("current_folder"), QFile::encodeName(start).append('\0'));
    if (mOptions.pictures) {
        // Runs once in the program. The order matters: the signature of a list or structure is
        // built from its parts, so the rule comes first, then its list, then the filter.
        static const bool registered = [] {
            qDBusRegisterMetaType<PortalFilterRule>();
            qDBusRegisterMetaType<QList<PortalFilterRule>>();
            qDBusRegisterMetaType<PortalFilter>();
            qDBusRegisterMetaType<QList<PortalFilter>>();
            return true;
        }();
        (void)registered;
        PortalFilter images{QStringLiteral("Pictures"), {}};
        for (const QString& pattern : mPatterns) {
            images.rules.append({0, pattern});
        }
        options.insert(QStringLiteral("filters"), QVariant::fromValue(QList<PortalFilter>{images}));
        // The current filter has to be one of those in the list, so the same value is sent twice.
        options.insert(QStringLiteral("current_filter"), QVariant::fromValue(images));
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        mOptions.portalService, QString::fromLatin1(kPortalPath), QString::fromLatin1(kFileChooser),
        QStringLiteral("OpenFile"));
    const QString parent = mWindow ? portalParentWindow(QGuiApplication::platformName(),
                                                        static_cast<quintptr>(mWindow->winId()))
                                   : QString();
    call << parent << title() << options;
    // The user takes as long as they like over the chooser; only the call's reply is timed.
    auto* watcher = new QDBusPendingCallWatcher(mOptions.bus->asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* pending) {
                pending->deleteLater();
                const QDBusPendingReply<QDBusObjectPath> reply = *pending;
                // The Response may have been handled before this reply arrived; the request is
                // then over and its path must not be subscribed to again.
                if (!mAsking) {
                    return; // answered already
                }
                if (reply.isError()) {
                    log("FolderChooser", "the desktop's chooser did not open: " +
                                             reply.error().message().toStdString());
                    // The subscription and the asking state end before the sheet opens, so the two
                    // choosers are not active together.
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
    // A Response that comes after the request was finished is dropped.
    if (!mAsking) {
        return;
    }
    // Finished before the answer is passed on: a receiver that calls `open` again from its
    // callback would be refused while `mAsking` holds.
    finishPortalRequest();
    const PortalAnswer answer = readPortalResponse(response, results);
    switch (answer.kind) {
    case PortalAnswer::Kind::Chosen:
        choose(answer.folder);
        break;
    case PortalAnswer::Kind::Cancelled:
        cancelled();
        break;
    case PortalAnswer::Kind::Failed:
        log("FolderChooser", "the desktop's chooser failed: " + answer.reason.toStdString());
        // `mRequester` is kept here, so the sheet can still answer the one who asked.
        showInWindow(desktopChooserFailureText(answer.reason));
        break;
    }
}

void FolderChooser::finishPortalRequest() {
    // The path is set only after `askPortal` has filled in the bus, so the bus is there whenever
    // the path is not empty.
    if (!mRequestPath.isEmpty()) {
        mOptions.bus->disconnect(mOptions.portalService, mRequestPath,
                                 QString::fromLatin1(kRequest), QStringLiteral("Response"), this,
                                 SLOT(portalResponded(uint, QVariantMap)));
        mRequestPath.clear();
    }
    setAsking(false);
}

void FolderChooser::showInWindow(const QString& message) {
    // Remembered apart from the message, so `pathEdited` can tell the reason for the fallback from
    // the sheet's own complaints.
    mChooserSaid = message;
    setMessage(message);
    // Each opening starts afresh in the music folder: nothing is listed until it is read.
    mFolder.clear();
    mEntries.clear();
    mPictures.clear();
    emit listingChanged();
    if (!mShown) {
        mShown = true;
        emit isShownChanged();
    }
    // An empty folder stands for the start folder.
    showFolder({});
}

void FolderChooser::showFolder(const QString& folder) {
    const QString target = folder.isEmpty() ? startFolder() : folder;
    // Of readings 4 and 5, only 5 may land, even if 4 ends last. Closing the sheet raises the
    // number too, so a late result cannot fill a closed sheet.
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
                    // With nothing listed yet, the failed folder is taken over with empty lists,
                    // so the user has a place from which to type a path or go up.
                    if (!mFolder.isEmpty()) {
                        return; // the sheet keeps what it listed
                    }
                }
                mFolder = target;
                mEntries = result.names;
                mPictures = result.pictures;
                if (result.error.isEmpty()) {
                    // Why the field proposes nothing here; a problem already shown stays.
                    const QString said = listed(mFolder);
                    // Replaces only an empty message or the text about the folder listed before; a
                    // failure of the desktop's chooser stays readable.
                    if (mMessage.isEmpty() || mMessage == mListedSaid) {
                        setMessage(said);
                    }
                    mListedSaid = said;
                }
                emit listingChanged();
            });
    // The future is set after the connection, so its end cannot be missed. The worker gets copies
    // of the path and the patterns and touches no member.
    watcher->setFuture(
        QtConcurrent::run([target, pictures = mOptions.pictures ? mPatterns : QStringList()] {
            return listFolder(target, pictures);
        }));
}

QString FolderChooser::listed(const QString& folder) const {
    // Empty means nothing speaks against the folder, which is also the case without a `listedText`
    // callback.
    return listedText && !folder.isEmpty() ? listedText(folder) : QString();
}

QString FolderChooser::proposal() const {
    if (mOptions.pictures) {
        // No picture is proposed; the field says which folder is listed, as a folder's does.
        return mFolder;
    }
    const QString proposed = proposedFolder(mFolder, mOptions.home);
    // A folder that `listedText` has something to say about is not proposed. An empty `proposed`
    // passes through as it is.
    return listed(proposed).isEmpty() ? proposed : QString();
}

QString FolderChooser::pathOf(const QString& name) const {
    // Cleaning also removes the double slash that arises in the root: `/` and `mnt` give `/mnt`.
    return QDir::cleanPath(mFolder + QLatin1Char('/') + name);
}

void FolderChooser::goTo(const QString& text) {
    const QString target = resolveTypedFolder(text, mFolder, mOptions.home);
    // Cleared before the reading starts, because its result does not replace a message left from
    // an earlier problem.
    setMessage({});
    showFolder(target);
}

void FolderChooser::up() {
    QDir dir(mFolder);
    // Fails in the root, where the sheet stays as it is.
    if (dir.cdUp()) {
        setMessage({});
        showFolder(dir.absolutePath());
    }
}

void FolderChooser::accept(const QString& text) {
    if (mOptions.pictures) {
        acceptPicture(text);
        return;
    }
    // Blank text is fine as long as there is a proposal, since it resolves to the listed folder.
    // The limits of `proposedFolder` bind only blank text: a typed `~` gets past this test.
    if (text.trimmed().isEmpty() && proposal().isEmpty()) {
        setMessage(QStringLiteral("Choose or type the folder that holds your music."));
        return;
    }
    const QString chosen = resolveTypedFolder(text, mFolder, mOptions.home);
    if (!isFolder(chosen)) {
        setMessage(QStringLiteral("There is no folder at %1.").arg(chosen));
        return;
    }
    // The text that withholds a proposal also refuses a typed folder.
    if (const QString said = listed(chosen); !said.isEmpty()) {
        setMessage(said);
        return;
    }
    // Closes the sheet and drops a pending reading before the owner is told. No requester is lost
    // by this, as `pick` takes none when folders are chosen.
    cancel();
    if (onChosen) {
        onChosen(chosen);
    }
}

void FolderChooser::acceptPicture(const QString& text) {
    if (text.trimmed().isEmpty()) {
        setMessage(QStringLiteral("Choose or type the picture's file."));
        return;
    }
    const QString chosen = resolveTypedFolder(text, mFolder, mOptions.home);
    const QFileInfo file(chosen);
    // The listed folder is left out: typing `.` would only list it again, so it gets the message
    // below.
    if (file.isDir() && chosen != QDir::cleanPath(mFolder)) {
        setMessage({});
        showFolder(chosen); // a folder typed is a folder to look in
        return;
    }
    if (file.isDir()) {
        setMessage(QStringLiteral("Choose or type the picture's file."));
        return;
    }
    if (!file.isFile()) {
        setMessage(QStringLiteral("There is no file at %1.").arg(chosen));
        return;
    }
    // Typed paths bypass the filtered listing, so the patterns are tested here again, on the
    // file's name without its folder.
    if (!matchesPatterns(file.fileName(), mPatterns)) {
        setMessage(QStringLiteral("%1 is not a picture this can take (%2).")
                       .arg(file.fileName(), mPatterns.join(QStringLiteral(", "))));
        return;
    }
    // Closed first, so the answer reaches an owner that no longer waits behind the sheet.
    ++mListing;
    setMessage({});
    if (mShown) {
        mShown = false;
        emit isShownChanged();
    }
    // `cancel` is not used to close the sheet, because it would take the requester and cancel it
    // before the picture reached it.
    choose(chosen);
}

void FolderChooser::pathEdited() {
    // Typing clears a complaint about the earlier text but keeps the reason why the desktop's
    // chooser did not open.
    if (mMessage != mChooserSaid) {
        setMessage({});
    }
}

void FolderChooser::cancel() {
    // Makes a reading still under way drop its result.
    ++mListing;
    setMessage({});
    if (mShown) {
        mShown = false;
        emit isShownChanged();
    }
    cancelled();
}

void FolderChooser::setAsking(bool on) {
    // Callers set the state without looking at it first; the signal goes out only on a real
    // change.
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
