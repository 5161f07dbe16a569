/*
 * Connects the player to the session bus in both directions. Outward, update() collects the player
 * interface's changing properties, compares them with the last recorded map and sends the
 * differences in one signal. Inward, two adaptors owned by the centre turn bus calls and property
 * writes into request methods, which check the weak player pointer before acting. Changes are
 * recorded from the first update() on but sent only after install() has succeeded. Position stays
 * out of the recorded map: it is read on demand, and seeks are announced by a signal of their own.
 */
#include "playback/NowPlayingCenter.h"

#include "base/Log.h"
#include "playback/Player.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorrata {

namespace {

constexpr std::string_view kLog = "NowPlayingCenter";
// Sent as the first argument of PropertiesChanged; it must match the interface name in
// MprisPlayerAdaptor's class info, or listeners cannot tell whose properties changed.
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

// Rounds to the nearest microsecond, so 1.5 gives 1500000. The published length and the upper
// bound in requestSetPosition both come from here, so a request for exactly the published length
// passes the check.
qlonglong microseconds(double seconds) {
    return static_cast<qlonglong>(std::llround(seconds * 1e6));
}

// Object path elements allow only [A-Za-z0-9_], so every other byte of the id is written
// as "_" and two hex digits; "_" itself too, which keeps the mapping one-to-one.
QString trackPathFor(const std::string& id) {
    // The fixed "t" keeps the last path element from being empty when the id is, which D-Bus does
    // not allow. The id "a-1" becomes "/org/vorrata/track/ta_2d1".
    QString path = QStringLiteral("/org/vorrata/track/t");
    static const char* hex = "0123456789abcdef";
    // Taken as unsigned, because a byte above 0x7f could otherwise be negative and index before
    // the start of the digit table.
    for (unsigned char c : id) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            path += QChar(c);
        } else {
            path += QChar('_');
            path += QChar(hex[c >> 4]);
            path += QChar(hex[c & 15]);
        }
    }
    return path;
}

} // namespace

// The root interface: who we are. There is no window to raise and quitting is the
// application's own business.
class MprisRootAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)

public:
    // The centre must be the parent: QtDBus finds the adaptors to export among the children of the
    // registered object.
    explicit MprisRootAdaptor(NowPlayingCenter* center) : QDBusAbstractAdaptor(center) {}

    bool canQuit() const { return false; }
    bool canRaise() const { return false; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Vorrata"); }
    QString desktopEntry() const { return QStringLiteral("vorrata"); }
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public slots:
    void Raise() {}
    void Quit() {}
};

// The player interface: state, metadata and the transport requests.
class MprisPlayerAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ hasQueue)
    Q_PROPERTY(bool CanGoPrevious READ hasQueue)
    Q_PROPERTY(bool CanPlay READ hasQueue)
    Q_PROPERTY(bool CanPause READ hasQueue)
    Q_PROPERTY(bool CanSeek READ hasTrack)
    Q_PROPERTY(bool Shuffle READ shuffle WRITE setShuffle)
    Q_PROPERTY(QString LoopStatus READ loopStatus WRITE setLoopStatus)
    Q_PROPERTY(bool CanControl READ canControl)

public:
    explicit MprisPlayerAdaptor(NowPlayingCenter* center)
        : QDBusAbstractAdaptor(center), mCenter(center) {
        // QtDBus relays signals emitted by an adaptor, so the centre's own signal is passed
        // through this one to reach the bus.
        connect(center, &NowPlayingCenter::seeked, this, &MprisPlayerAdaptor::Seeked);
    }

    QString playbackStatus() const { return mCenter->playbackStatus(); }
    // The minimum and maximum rates read this too, which tells clients that the speed is fixed;
    // writes to the rate are therefore dropped.
    double rate() const { return 1.0; }
    void setRate(double) {}
    QVariantMap metadata() const { return mCenter->metadata(); }
    double volume() const { return mCenter->volume(); }
    void setVolume(double value) { mCenter->requestVolume(value); }
    qlonglong position() const { return mCenter->positionMicroseconds(); }
    bool hasQueue() const { return mCenter->hasQueue(); }
    bool hasTrack() const { return mCenter->hasTrack(); }
    bool canControl() const { return true; }
    bool shuffle() const { return mCenter->shuffle(); }
    void setShuffle(bool value) { mCenter->requestShuffle(value); }
    QString loopStatus() const { return mCenter->loopStatus(); }
    void setLoopStatus(const QString& status) { mCenter->requestLoopStatus(status); }

public slots:
    void Play() { mCenter->requestPlay(); }
    void Pause() { mCenter->requestPause(); }
    void PlayPause() { mCenter->requestPlayPause(); }
    // The player has no stop of its own: stopping holds the track where it is.
    void Stop() { mCenter->requestPause(); }
    void Next() { mCenter->requestNext(); }
    void Previous() { mCenter->requestPrevious(); }
    void Seek(qlonglong offset) { mCenter->requestSeekBy(offset); }
    // The parameter type sets the D-Bus signature: with a QString here the method would expect a
    // string and no longer match callers that send an object path.
    void SetPosition(const QDBusObjectPath& trackId, qlonglong position) {
        mCenter->requestSetPosition(trackId.path(), position);
    }
    // No URI schemes are offered, so there is nothing to open.
    void OpenUri(const QString&) {}

signals:
    void Seeked(qlonglong position);

private:
    // A plain pointer is enough, because the centre is the QObject parent and deletes the adaptor.
    NowPlayingCenter* mCenter;
};

NowPlayingCenter::NowPlayingCenter(QObject* parent) : QObject(parent) {
    // Nothing stores the two adaptors, since the parent owns them. They are created here so that
    // they exist before install() registers the object.
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
}

NowPlayingCenter::~NowPlayingCenter() {
    // The session bus connection is shared by the whole process, so a centre whose install()
    // failed must not withdraw a path or name that another one holds.
    if (mInstalled) {
        auto bus = QDBusConnection::sessionBus();
        bus.unregisterObject(QString::fromLatin1(kObjectPath));
        bus.unregisterService(QString::fromLatin1(kServiceName));
    }
}

void NowPlayingCenter::setPlayer(Player* player) {
    // Without this, a player that was replaced but still lives would go on triggering updates and
    // seek signals for its successor.
    for (const auto& connection : std::as_const(mPlayerConnections)) {
        disconnect(connection);
    }
    mPlayerConnections.clear();
    mPlayer = player;
    if (player) {
        mPlayerConnections = {
            connect(player, &Player::seekCountChanged, this, &NowPlayingCenter::onSeekCountChanged),
            // A shuffle flag set before a queue exists changes no state the player's hook
            // reports, yet the desktop's shuffle button shows it.
            connect(player, &Player::shuffleEnabledChanged, this, &NowPlayingCenter::update),
            connect(player, &Player::repeatModeChanged, this, &NowPlayingCenter::update),
        };
    }
    // Runs for a null player as well, so the desktop sees the old track and queue disappear.
    update();
}

// Out of line: QPointer needs the complete Player, which the header only declares.
Player* NowPlayingCenter::player() const noexcept {
    return mPlayer.data();
}

bool NowPlayingCenter::install() {
    if (mInstalled) {
        return true;
    }
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        log(kLog, "no session bus: " + bus.lastError().message().toStdString());
        return false;
    }
    // The object goes first, so that a client that sees the name appear already finds something
    // answering at the path.
    if (!bus.registerObject(QString::fromLatin1(kObjectPath), this)) {
        log(kLog,
            "cannot register the media player object: " + bus.lastError().message().toStdString());
        return false;
    }
    if (!bus.registerService(QString::fromLatin1(kServiceName))) {
        log(kLog, std::string("cannot take the bus name ") + kServiceName + ": " +
                      bus.lastError().message().toStdString());
        // Undone so that a later install() can start over; registering at a path still in use
        // would fail.
        bus.unregisterObject(QString::fromLatin1(kObjectPath));
        return false;
    }
    // Set before update(), because publishChanges() sends nothing while the flag is false.
    mInstalled = true;
    update();
    return true;
}

void NowPlayingCenter::update() {
    QVariantMap now{
        {QStringLiteral("PlaybackStatus"), playbackStatus()},
        {QStringLiteral("Metadata"), metadata()},
        {QStringLiteral("Volume"), volume()},
        {QStringLiteral("CanGoNext"), hasQueue()},
        {QStringLiteral("CanGoPrevious"), hasQueue()},
        {QStringLiteral("CanPlay"), hasQueue()},
        {QStringLiteral("CanPause"), hasQueue()},
        {QStringLiteral("CanSeek"), hasTrack()},
        {QStringLiteral("Shuffle"), shuffle()},
        {QStringLiteral("LoopStatus"), loopStatus()},
    };
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        // A key not recorded yet reads as an invalid QVariant and counts as changed, so the first
        // call reports the whole map. Metadata is compared as one value: a new title alone resends
        // all of it.
        if (mPublished.value(it.key()) != it.value()) {
            changed.insert(it.key(), it.value());
        }
    }
    // Recorded even when nothing can be sent yet; clients that connect later read current values
    // through the adaptors.
    mPublished = now;
    publishChanges(changed);
}

void NowPlayingCenter::updateElapsed() {
    // No full update has run yet, so the first announcement is left to update().
    if (mPublished.isEmpty()) {
        return;
    }
    const QString status = playbackStatus();
    if (mPublished.value(QStringLiteral("PlaybackStatus")).toString() != status) {
        // Recorded here too, or the next update() would announce the same status again.
        mPublished.insert(QStringLiteral("PlaybackStatus"), status);
        publishChanges({{QStringLiteral("PlaybackStatus"), status}});
    }
}

void NowPlayingCenter::publishChanges(const QVariantMap& changed) {
    if (!mInstalled || changed.isEmpty()) {
        return;
    }
    auto message = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                              QStringLiteral("org.freedesktop.DBus.Properties"),
                                              QStringLiteral("PropertiesChanged"));
    // The arguments are the interface, the changed values and the names of properties changed
    // without a value. The last list is empty because each change carries its new value. The
    // signal is built by hand since QtDBus does not send it for adaptor properties.
    message << QString::fromLatin1(kPlayerInterface) << changed << QStringList();
    QDBusConnection::sessionBus().send(message);
}

void NowPlayingCenter::onSeekCountChanged() {
    // Player::seek stores the new position before it emits the count change, so this reads the
    // target of the seek and not the place it left.
    emit seeked(positionMicroseconds());
}

QString NowPlayingCenter::playbackStatus() const {
    // This depends on the track, not on the player's stopped flag: a restored or stopped player
    // that still has a current track reports "Paused".
    if (!mPlayer || !mPlayer->currentTrack()) {
        return QStringLiteral("Stopped");
    }
    return mPlayer->isPlaying() ? QStringLiteral("Playing") : QStringLiteral("Paused");
}

QString NowPlayingCenter::currentTrackPath() const {
    if (!mPlayer || !mPlayer->currentTrack()) {
        return QString::fromLatin1(kNoTrack);
    }
    return trackPathFor(mPlayer->currentTrack()->id);
}

QVariantMap NowPlayingCenter::metadata() const {
    if (!mPlayer || !mPlayer->currentTrack()) {
        return {};
    }
    const Track& track = *mPlayer->currentTrack();
    // The value types matter on the bus: the track id has to travel as an object path and the
    // artist as a list of strings, even with a single name.
    QVariantMap map{
        {QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(currentTrackPath()))},
        {QStringLiteral("xesam:title"), QString::fromStdString(track.title)},
        {QStringLiteral("xesam:artist"), QStringList{QString::fromStdString(track.artistName)}},
        {QStringLiteral("xesam:album"), QString::fromStdString(track.albumName)},
        {QStringLiteral("mpris:length"), microseconds(mPlayer->durationSec())},
    };
    if (track.albumArtPath) {
        const QString art = QString::fromStdString(*track.albumArtPath);
        // Checked on each call, so a cover that appears or vanishes later changes the metadata and
        // is announced by the next update().
        if (QFileInfo(art).isFile()) {
            map.insert(QStringLiteral("mpris:artUrl"), QUrl::fromLocalFile(art).toString());
        }
    }
    return map;
}

qlonglong NowPlayingCenter::positionMicroseconds() const {
    if (!mPlayer) {
        return 0;
    }
    // While playing, the deck's own clock; otherwise the published position, which also
    // holds a restored track's resume point.
    double seconds = mPlayer->positionSec();
    if (mPlayer->isPlaying()) {
        // Capped so that the deck's clock cannot report a position beyond the published length.
        seconds = std::min(mPlayer->currentPosition(), mPlayer->durationSec());
    }
    return microseconds(seconds);
}

double NowPlayingCenter::volume() const {
    return mPlayer ? mPlayer->volume() : 0.0;
}

bool NowPlayingCenter::shuffle() const {
    return mPlayer && mPlayer->shuffleEnabled();
}

QString NowPlayingCenter::loopStatus() const {
    // No player counts as Off. There is no default label, so a compiler can warn here when a mode
    // is added.
    switch (mPlayer ? mPlayer->repeatMode() : RepeatMode::Off) {
    case RepeatMode::All:
        return QStringLiteral("Playlist");
    case RepeatMode::One:
        return QStringLiteral("Track");
    case RepeatMode::Off:
        break;
    }
    return QStringLiteral("None");
}

bool NowPlayingCenter::hasQueue() const {
    // Depends only on the queue having tracks, so the next and previous flags stay true at either
    // end of it.
    return mPlayer && !mPlayer->queue().empty();
}

bool NowPlayingCenter::hasTrack() const {
    return mPlayer && mPlayer->currentTrack().has_value();
}

void NowPlayingCenter::requestPlay() {
    // The player offers a toggle, so without this test a Play request during playback would pause
    // it.
    if (mPlayer && !mPlayer->isPlaying()) {
        mPlayer->togglePlayPause();
    }
}

void NowPlayingCenter::requestPause() {
    if (mPlayer && mPlayer->isPlaying()) {
        mPlayer->togglePlayPause();
    }
}

void NowPlayingCenter::requestPlayPause() {
    if (mPlayer) {
        mPlayer->togglePlayPause();
    }
}

void NowPlayingCenter::requestNext() {
    if (mPlayer) {
        mPlayer->next();
    }
}

void NowPlayingCenter::requestPrevious() {
    if (mPlayer) {
        mPlayer->previous();
    }
}

void NowPlayingCenter::requestSeekBy(qlonglong offsetMicroseconds) {
    if (!mPlayer || !mPlayer->currentTrack()) {
        return;
    }
    // The offset is signed and the player limits the result: at 30 s an offset of -45 s asks for
    // -15 s and lands on 0. A target past the end is cut to the duration, where the player moves
    // to the next track if no frame remains.
    mPlayer->seek(static_cast<double>(positionMicroseconds() + offsetMicroseconds) / 1e6);
}

void NowPlayingCenter::requestSetPosition(const QString& trackPath,
                                          qlonglong positionMicroseconds) {
    // A request naming another track than the one playing is stale and must not move it;
    // so are positions outside the track.
    if (!mPlayer || !mPlayer->currentTrack() || trackPath != currentTrackPath()) {
        return;
    }
    // Both ends are allowed: for a 200 s track 200000000 passes and 200000001 is dropped, not cut
    // to fit as a relative seek is.
    if (positionMicroseconds < 0 || positionMicroseconds > microseconds(mPlayer->durationSec())) {
        return;
    }
    mPlayer->seek(static_cast<double>(positionMicroseconds) / 1e6);
}

void NowPlayingCenter::requestVolume(double value) {
    if (mPlayer) {
        mPlayer->setVolume(static_cast<float>(value));
        // Needed because Player::setVolume does not call the state hook and setPlayer() does not
        // listen for volume changes. The player limits the value to 0..1, so a request for 1.4 is
        // published as 1.
        update();
    }
}

void NowPlayingCenter::requestShuffle(bool value) {
    // The player's own toggle reorders the queue around the current track, as the
    // window's shuffle button does.
    if (mPlayer && mPlayer->shuffleEnabled() != value) {
        mPlayer->toggleShuffle();
    }
}

void NowPlayingCenter::requestLoopStatus(const QString& status) {
    if (!mPlayer) {
        return;
    }
    // The inverse of loopStatus(); a new mode needs an entry in both.
    static const std::pair<const char*, RepeatMode> kModes[] = {
        {"None", RepeatMode::Off},
        {"Track", RepeatMode::One},
        {"Playlist", RepeatMode::All},
    };
    for (const auto& [name, mode] : kModes) {
        // The match is exact and case-sensitive, so "playlist" falls through to the log line.
        if (status == QLatin1String(name)) {
            if (mPlayer->repeatMode() != mode) {
                mPlayer->selectRepeat(mode);
            }
            return;
        }
    }
    log(kLog, "ignored an unknown loop status \"" + status.toStdString() + "\"");
}

} // namespace vorrata

#include "NowPlayingCenter.moc"
