/*
 * Builds the player, library model and optional hand-off offer behind a now-playing picture,
 * publishes them to a QML context, then holds the caller until playback stands at the wanted
 * moment. `prepare` runs first and fills `Parts`; `settle` then reads the player, seek and pause
 * wishes left there. All waiting goes through one helper that pumps the Qt event loop on the
 * calling thread, so player events, sync traffic and coroutines advance while the caller appears
 * blocked. Failures come back as a false or `Failed` result with a text in `problem`.
 */
#include "NowPlayingStage.h"

#include "audio/PulseOutput.h"
#include "base/Clock.h"
#include "base/Log.h"
#include "base/SecureRandom.h"
#include "database/DesktopLibraryWriter.h"
#include "database/LibraryPaths.h"
#include "library/RandomSource.h"
#include "media/AudioTagWriter.h"
#include "playback/LoopClock.h"
#include "playback/Player.h"
#include "sync/BootLoopClock.h"
#include "sync/HandoffPolicy.h"
#include "sync/PlaybackSyncCoordinator.h"
#include "sync/QtSyncSocket.h"
#include "sync/SyncConfig.h"
#include "sync/SyncRecords.h"
#include "ui/nowplaying/BroadcastCardModel.h"
#include "ui/nowplaying/CoordinatorPickupOffers.h"
#include "ui/nowplaying/PickupOffers.h"
#include "database/DatabaseOwner.h"
#include "ui/library/LibraryEditChain.h"
#include "ui/library/LibraryModel.h"
#include "ui/library/MetadataRunner.h"
#include "ui/library/Trash.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QQmlContext>
#include <QSslCertificate>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <exception>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace vorrata::shot {

namespace {

// A fixed offer for the panel; taking it over or dismissing it does nothing here.
class StagedOffers final : public PickupOffers {
public:
    [[nodiscard]] bool hasOffer() const override { return true; }
    void accept() override {}
    void decline() override {}
};

} // namespace

// Declaration order matters here, because members are destroyed in reverse. The coordinator goes
// before the socket, clock, writer and `liveOffers`; the player goes before `clock`; the runner
// and edit chain go before the library, tag writer and trash they were built with. Put a new
// member after everything it refers to.
struct NowPlayingStage::Parts {
    StagedOffers offers;
    BroadcastCardModel card;
    AudioTagWriter tagWriter;
    DesktopTrash trash;
    SystemLoopClock clock;
    std::shared_ptr<DatabaseOwner> owner;
    std::unique_ptr<LibraryModel> library;
    std::unique_ptr<LibraryEditChain> edits;
    std::unique_ptr<MetadataRunner> runner;
    std::unique_ptr<Player> player;
    bool played = false; // a track was asked to play
    // Both this and `seek` are copied from the options only when an album was asked for, so a
    // pause or seek wish without an album has no effect.
    bool still = false;
    std::optional<double> seek;
    // The real sync session, when one was asked for; the offers outlive the coordinator.
    CoordinatorPickupOffers liveOffers;
    std::unique_ptr<DesktopLibraryWriter> syncWriter;
    std::unique_ptr<BootLoopClock> syncClock;
    std::unique_ptr<QtSyncSocket> syncSocket;
    std::unique_ptr<PlaybackSyncCoordinator> sync;
};

namespace {

// Pumps events until the predicate holds; false means the limit passed first. The predicate is
// tested before the timer, so a condition that is already true succeeds even with a limit of 0. It
// runs again on every turn, so it should be cheap and may be called many times. Event handlers run
// inside this call, so state can change across it.
template <class Predicate> bool runUntil(Predicate predicate, int boundMs) {
    QElapsedTimer timer;
    timer.start();
    while (!predicate()) {
        if (timer.elapsed() > boundMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Turns the coroutine's end into a flag that `runUntil` can poll. The flag is set only after
// `stop()` has finished normally.
QCoro::Task<> stopInto(PlaybackSyncCoordinator& sync, bool* done) {
    auto stopping = sync.stop();
    co_await std::move(stopping);
    *done = true;
}

// The flag is set after a failed reload too. Without the catch, the exception would stay in the
// task, which `prepare` does not await, and the wait would use up its whole limit.
QCoro::Task<> reloadInto(LibraryModel& library, bool* done) {
    try {
        co_await library.reload();
    } catch (const std::exception&) {
        logCaught("NowPlayingStage", "reloading the library failed");
    }
    *done = true;
}

} // namespace

NowPlayingStage::NowPlayingStage() : d(std::make_unique<Parts>()) {}

// Stopping the coordinator is asynchronous, so the event loop is pumped here for up to ten seconds
// before the members go. The stage must therefore be destroyed while the application object still
// exists.
NowPlayingStage::~NowPlayingStage() {
    if (d->player) {
        d->player->pause();
    }
    if (d->sync) {
        // `liveOffers` outlives the coordinator, so it lets go of it before the shutdown begins.
        d->liveOffers.setCoordinator(nullptr);
        bool stopped = false;
        auto stopping = stopInto(*d->sync, &stopped);
        runUntil([&] { return stopped; }, 10000);
    }
}

// Needs `d->library` in place, since the song lookup below reads it. When no offer arrives the
// coordinator is left running, and the destructor stops it.
bool NowPlayingStage::joinSync(const NowPlayingOptions& options, std::string& problem) {
    QtSyncSocket::Options socketOptions;
    socketOptions.allowLoopbackWs = true;
    if (!options.syncCa.empty()) {
        QFile pem(QString::fromStdString(options.syncCa));
        if (!pem.open(QIODevice::ReadOnly)) {
            problem = "cannot read " + options.syncCa;
            return false;
        }
        // This replaces the authority list instead of adding to it: with a PEM file given, the
        // system's own authorities no longer count for this socket.
        socketOptions.ssl.setCaCertificates(QSslCertificate::fromData(pem.readAll(), QSsl::Pem));
    }
    QString base = QString::fromStdString(options.syncBase);
    // The prefix test also covers "https" in any letter case. Such a base is converted first, and
    // one that cannot be converted becomes an empty string; a "wss" base passes through unchanged.
    if (base.startsWith(QStringLiteral("http"), Qt::CaseInsensitive)) {
        base = SyncConfig::relayBase(QUrl(base)).value_or(QString());
    }
    d->syncWriter = std::make_unique<DesktopLibraryWriter>(LibraryPaths::databaseFile().string());
    d->syncClock = std::make_unique<BootLoopClock>();
    d->syncSocket = std::make_unique<QtSyncSocket>(socketOptions);
    PlaybackSyncCoordinator::Settings settings;
    settings.baseUrl = base;
    settings.allowLoopbackWs = true;
    // A fresh random id on each call, so every run joins the session as a new device.
    const auto makeId = [] { return randomUuid(UuidCase::Upper); };
    d->sync = std::make_unique<PlaybackSyncCoordinator>(
        *d->syncWriter, DeviceIdentity{makeId(), "Shot", "macos"}, *d->syncSocket,
        [token = options.syncToken]() -> QCoro::Task<std::optional<std::string>> {
            co_return token;
        },
        settings, *d->syncClock, [] { return nowMillis(); }, makeId, makeId);
    LibraryModel* library = d->library.get();
    // Reads the tracks at call time, so a later reload is seen. Ids the library does not hold are
    // left out of the result. The captured raw pointer stays valid because the library is
    // destroyed after the coordinator.
    d->sync->songsById = [library](const std::vector<std::string>& ids) {
        SongsById found;
        for (const Track& track : library->tracks()) {
            if (std::find(ids.begin(), ids.end(), track.id) != ids.end()) {
                found.emplace(track.id, track);
            }
        }
        return found;
    };
    // Attached before `start()`, so the offers are already listening when the first events are
    // pumped.
    d->liveOffers.setCoordinator(d->sync.get());
    d->sync->start();
    // A playing session repeats itself every few seconds, so one published before this
    // connected still arrives.
    if (!runUntil([&] { return d->liveOffers.hasOffer(); }, 30000)) {
        problem = "no offer came from the relay at " + options.syncBase;
        return false;
    }
    return true;
}

bool NowPlayingStage::prepare(const NowPlayingOptions& options, QQmlContext& context,
                              std::string& problem) {
    const std::string db = LibraryPaths::databaseFile().string();
    if (!options.tab.empty()) {
        try {
            // The temporary writer is gone before the shared owner below is created. The tab stays
            // stored in the library, so a later run with an empty `tab` shows it again.
            DesktopLibraryWriter(db).setSetting("now_playing_tab", options.tab);
        } catch (const std::exception& error) {
            problem = std::string("cannot store the tab: ") + error.what();
            return false;
        }
    }
    d->owner = std::make_shared<DatabaseOwner>(db);
    // The database is requested now, with the result dropped, so that a failure to open it is
    // reported here and not from inside a model later.
    try {
        (void)d->owner->database();
    } catch (const std::exception& error) {
        problem = std::string("cannot open the library: ") + error.what();
        return false;
    }
    d->library = std::make_unique<LibraryModel>(d->owner);
    d->edits = std::make_unique<LibraryEditChain>(d->owner, *d->library, [] { return int64_t{0}; });
    d->runner = std::make_unique<MetadataRunner>(d->owner, *d->library, d->tagWriter, d->trash,
                                                 [] { return int64_t{0}; });
    bool reloaded = false;
    auto reload = reloadInto(*d->library, &reloaded);
    // The outcome is not checked: after a failed or slow reload the steps below use whatever
    // tracks are present, and an absent album or song is reported by its id.
    runUntil([&] { return reloaded; }, 10000);
    d->player = std::make_unique<Player>(std::make_unique<PulseOutput>(), d->clock);

    std::vector<Track> album;
    for (const Track& track : d->library->tracks()) {
        if (track.albumId == options.playAlbum) {
            album.push_back(track);
        }
    }
    // Orders by disc, then track, with a missing number counted as 0. Disc 1 track 12 comes before
    // disc 2 track 1, and a track without a disc number comes before both. `options.index` refers
    // to this order, so the sort must precede `play()`.
    std::sort(album.begin(), album.end(), [](const Track& a, const Track& b) {
        return std::pair(a.discNumber.value_or(0), a.trackNumber.value_or(0)) <
               std::pair(b.discNumber.value_or(0), b.trackNumber.value_or(0));
    });
    if (!options.playAlbum.empty()) {
        if (album.empty()) {
            problem = "no album " + options.playAlbum;
            return false;
        }
        d->player->play(album, options.index, false, std::nullopt);
        d->played = true;
        d->seek = options.seek;
        d->still = options.still;
    }

    QVariantMap song;
    for (const Track& track : d->library->tracks()) {
        if (track.id == options.lyricsSong) {
            song = {{"id", QString::fromStdString(track.id)},
                    {"title", QString::fromStdString(track.title)},
                    {"artist", QString::fromStdString(track.artistName)}};
        }
    }
    if (!options.lyricsSong.empty() && song.isEmpty()) {
        problem = "no song " + options.lyricsSong;
        return false;
    }
    QVariantList levels;
    for (float level : options.levels) {
        levels.push_back(level);
    }
    QObject* offers = nullptr;
    if (!options.offerFile.empty()) {
        // An unreadable file leaves the text empty, which the JSON parser rejects, so it ends in
        // the same "bad offer" message as malformed content.
        std::ifstream file(options.offerFile);
        std::stringstream text;
        text << file.rdbuf();
        std::optional<PlaybackSessionDto> session;
        try {
            session = playbackSessionDtoFromJson(nlohmann::json::parse(text.str()));
        } catch (const std::exception& error) {
            problem = "bad offer " + options.offerFile + ": " + error.what();
            return false;
        }
        SongsById songs;
        for (const Track& track : d->library->tracks()) {
            songs.emplace(track.id, track);
        }
        const auto offer = HandoffPolicy::makeOffer(*session, songs, std::string("SHOT-DEVICE"),
                                                    options.offerDevice);
        if (!offer) {
            problem = "no song of the offered queue is in the library";
            return false;
        }
        d->card.setOffer(offer);
        offers = &d->offers;
    }
    QObject* card = &d->card;
    // Runs after the staged offer, so when both are requested the live offers and their card
    // replace the staged ones.
    if (!options.syncBase.empty()) {
        if (!joinSync(options, problem)) {
            return false;
        }
        offers = &d->liveOffers;
        card = d->liveOffers.card();
    }
    // Published last, so a failed `prepare` sets no property. The context does not take ownership
    // of these objects, so the stage must outlive the views that use them. `shotOffers` is null
    // when no offer was requested, while `shotOfferCard` is always an object.
    context.setContextProperty(QStringLiteral("shotOffers"), offers);
    context.setContextProperty(QStringLiteral("shotOfferCard"), card);
    context.setContextProperty(QStringLiteral("shotPlayer"), d->player.get());
    context.setContextProperty(QStringLiteral("shotLibrary"), d->library.get());
    context.setContextProperty(QStringLiteral("shotEdits"), d->edits.get());
    context.setContextProperty(QStringLiteral("shotRunner"), d->runner.get());
    context.setContextProperty(QStringLiteral("shotSong"), song);
    context.setContextProperty(QStringLiteral("shotLevels"), levels);
    context.setContextProperty(QStringLiteral("shotLrclibBase"),
                               QString::fromStdString(options.lrclibBase));
    return true;
}

NowPlayingStage::Settled NowPlayingStage::settle(std::string& problem) {
    if (!d->player) {
        return Settled::Quiet;
    }
    // Each wait below ends on the player's own event; its limit only ends a run whose player
    // never gets there (no output, a file that will not open), which then fails instead of
    // taking a picture of the wrong moment. A loaded machine may take many seconds to play
    // the stretch before the target, so none of these limits is a margin a picture relies on.
    constexpr int kNeverArrives = 60000;
    // The player takes up the asked track a few turns of the event loop after play().
    if (d->played &&
        !runUntil([&] { return d->player->currentTrack().has_value(); }, kNeverArrives)) {
        problem = "the asked track never became the current one";
        return Settled::Failed;
    }
    if (!d->player->currentTrack()) {
        return Settled::Quiet;
    }
    if (!runUntil([&] { return d->player->isPlaying() && d->player->durationSec() > 0; },
                  kNeverArrives)) {
        problem = "the current track never started playing";
        return Settled::Failed;
    }
    // Long enough for the meter to rise and the lyrics to glide to the current line.
    constexpr double kLeadIn = 2.0;
    // Past the asked second by half of one, so the clock reads that second, a lyrics line that
    // starts there is the current one, and the picture is taken well before the next second.
    constexpr double kPast = 0.5;
    // A seek to 30 gives a target of 30.5; without one, a player at 1.2 gets 3.2.
    const double target = d->seek ? *d->seek + kPast : d->player->currentPosition() + kLeadIn;
    if (d->seek) {
        // The player takes a seek only once its file is open, which may follow the start of
        // playback; a seek that took counts itself.
        const int seeks = d->player->seekCount();
        // A seek to 30 starts playback from 28. A seek to 1 would start at -1, so it is clamped to
        // 0 and the lead-in is shorter.
        const double from = std::max(0.0, *d->seek - kLeadIn);
        if (!runUntil(
                [&] {
                    d->player->seek(from);
                    return d->player->seekCount() > seeks;
                },
                kNeverArrives)) {
            problem = "the player never took the seek";
            return Settled::Failed;
        }
    }
    // The panel shows the position the player publishes, which trails what is heard.
    if (!runUntil([&] { return d->player->positionSec() >= target; }, kNeverArrives)) {
        problem = "the position never reached " + std::to_string(target) + " s (it stands at " +
                  std::to_string(d->player->positionSec()) + " s)";
        return Settled::Failed;
    }
    if (d->still) {
        d->player->pause();
        return Settled::Quiet;
    }
    // A track that stops just as the target is reached counts as `Quiet`, because no moving meter
    // remains.
    return d->player->isPlaying() ? Settled::Playing : Settled::Quiet;
}

} // namespace vorrata::shot
