// vorrata-sync: runs one real sync coordinator over the library at DIR/.vorrata against a relay,
// and prints what it did as JSON lines.
//
//   vorrata-sync --home DIR --base URL --token T [--ca FILE] [--name NAME]
//                [--play ID]... [--favorite ID]...
//                [--session album:ID [--index N] [--position-ms P] [--paused]]
//                [--accept] [--until-idle] [--timeout-ms N]
//
// URL is the relay base (ws://, wss://) or the account service's base (http://, https://), from
// which the relay's is derived; plain ws only reaches 127.0.0.1 and ::1. --play stamps each song
// as played here and queues the play for the other devices; --favorite marks the song a
// favourite, logged as an edit for the relay. --session publishes the album as this computer's
// playing session (from track N, at P ms); --accept waits for another device's offer and takes
// it. With --until-idle the tool ends once connected with nothing left to send (and the session
// published, the offer taken), else on SIGINT or SIGTERM. Either way its last line is the
// state: connection, cursors, outbox rows and pending edits. Exits 1 on a timeout or a failed
// local write, 2 on bad arguments.
#include "base/Clock.h"
#include "base/Log.h"
#include "base/SecureRandom.h"
#include "database/DesktopLibraryReader.h"
#include "database/DesktopLibraryWriter.h"
#include "database/LocalEdits.h"
#include "library/PlaybackContext.h"
#include "sync/BootLoopClock.h"
#include "sync/DeviceIdentity.h"
#include "sync/PlaybackSyncCoordinator.h"
#include "sync/QtSyncSocket.h"
#include "sync/SyncConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QTimer>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <functional>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

using namespace vorrata;
using nlohmann::json;

namespace {

std::atomic<bool> gQuit{false};

int usage() {
    std::cerr << "usage: vorrata-sync --home DIR --base URL --token T [--ca FILE] [--name NAME] "
                 "[--play ID]... [--favorite ID]... [--session album:ID [--index N] "
                 "[--position-ms P] [--paused]] [--accept] [--until-idle] [--timeout-ms N]\n";
    return 2;
}

void printLine(const json& line) {
    std::cout << line.dump() << std::endl;
}

struct Arguments {
    QString home;
    QString base;
    std::string token;
    QString caFile;
    std::optional<std::string> name;
    std::vector<std::string> plays;
    std::vector<std::string> favorites;
    std::optional<std::string> sessionAlbum;
    int64_t index = 0;
    int64_t positionMs = 0;
    bool paused = false;
    bool accept = false;
    bool untilIdle = false;
    int timeoutMs = 60000;
};

std::optional<Arguments> parse(const QStringList& a) {
    Arguments out;
    for (qsizetype i = 1; i < a.size(); ++i) {
        const QString& flag = a[i];
        const auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= a.size()) {
                return std::nullopt;
            }
            return a[++i];
        };
        const auto number = [&](int64_t& into) {
            const auto text = value();
            bool ok = false;
            into = text ? text->toLongLong(&ok) : 0;
            return ok;
        };
        std::optional<QString> text;
        if (flag == "--paused") {
            out.paused = true;
        } else if (flag == "--accept") {
            out.accept = true;
        } else if (flag == "--until-idle") {
            out.untilIdle = true;
        } else if (flag == "--index" || flag == "--position-ms" || flag == "--timeout-ms") {
            int64_t n = 0;
            if (!number(n) || n < 0) {
                return std::nullopt;
            }
            if (flag == "--index") {
                out.index = n;
            } else if (flag == "--position-ms") {
                out.positionMs = n;
            } else {
                out.timeoutMs = static_cast<int>(std::min<int64_t>(n, 24 * 3600 * 1000));
            }
        } else if (!(text = value())) {
            return std::nullopt;
        } else if (flag == "--home") {
            out.home = *text;
        } else if (flag == "--base") {
            out.base = *text;
        } else if (flag == "--token") {
            out.token = text->toStdString();
        } else if (flag == "--ca") {
            out.caFile = *text;
        } else if (flag == "--name") {
            out.name = text->toStdString();
        } else if (flag == "--play") {
            out.plays.push_back(text->toStdString());
        } else if (flag == "--favorite") {
            out.favorites.push_back(text->toStdString());
        } else if (flag == "--session") {
            if (!text->startsWith(QStringLiteral("album:")) || text->size() <= 6) {
                return std::nullopt;
            }
            out.sessionAlbum = text->mid(6).toStdString();
        } else {
            return std::nullopt;
        }
    }
    if (out.home.isEmpty() || out.base.isEmpty()) {
        return std::nullopt;
    }
    return out;
}

json sessionJson(const PlaybackSessionDto& s) {
    json out = {{"sessionId", s.sessionId}, {"index", s.index},
                {"positionMs", s.positionMs}, {"isPlaying", s.isPlaying},
                {"contextType", s.contextType}, {"timestamp", s.timestamp}};
    out["queue"] = s.queue ? json(*s.queue) : json();
    return out;
}

json offerJson(const PickupOffer& offer) {
    return {{"session", sessionJson(offer.session)},
            {"trackId", offer.track ? json(offer.track->id) : json()},
            {"total", offer.total},
            {"available", offer.availableCount},
            {"sourceDeviceId", offer.sourceDeviceId ? json(*offer.sourceDeviceId) : json()},
            {"sourceDeviceName", offer.sourceDeviceName ? json(*offer.sourceDeviceName) : json()}};
}

json stateJson(DesktopLibraryWriter& writer, const PlaybackSyncCoordinator& sync) {
    json cursors = json::object();
    for (const char* key : {"history_cursor", "recency_cursor", "wishlist_cursor",
                            "relay_edit_cursor"}) {
        const auto value = writer.syncStateValue(key);
        cursors[key] = value ? json(*value) : json();
    }
    json outbox = json::array();
    for (const auto& row : writer.playOutboxPage(1'000'000, 0)) {
        outbox.push_back({{"eventId", row.eventId}, {"songId", row.songId}});
    }
    json pending = json::array();
    for (const auto& edit : writer.pendingRelayPage(1'000'000)) {
        pending.push_back(edit.id);
    }
    return {{"event", "state"},      {"connected", sync.isConnected()},
            {"deviceId", sync.identity().id}, {"cursors", cursors},
            {"outbox", outbox},      {"pendingEdits", pending}};
}

// The library and the device identity both live under --home.
void takeHomeFromArguments(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--home") {
            setenv("HOME", argv[i + 1], 1);
            unsetenv("XDG_CONFIG_HOME");
        }
    }
}

// The relay's base: as given, or derived from the account service's.
QString relayBaseOf(const Arguments& args) {
    if (args.base.startsWith(QStringLiteral("http"), Qt::CaseInsensitive)) {
        return SyncConfig::relayBase(QUrl(args.base)).value_or(QString());
    }
    return args.base;
}

// Absent when the --ca file cannot be read.
std::optional<QtSyncSocket::Options> socketOptionsFor(const Arguments& args) {
    QtSyncSocket::Options options;
    options.allowLoopbackWs = true;
    if (!args.caFile.isEmpty()) {
        QFile pem(args.caFile);
        if (!pem.open(QIODevice::ReadOnly)) {
            std::cerr << "vorrata-sync: cannot read " << args.caFile.toStdString() << "\n";
            return std::nullopt;
        }
        options.ssl.setCaCertificates(QSslCertificate::fromData(pem.readAll(), QSsl::Pem));
    }
    return options;
}

// The --session album as a playing session, from track --index at --position-ms; false when the
// album has no such track.
bool readSession(const Arguments& args, DesktopLibraryReader& reader,
                 std::optional<PlaybackSessionSnapshot>& snapshot) {
    if (!args.sessionAlbum) {
        return true;
    }
    const auto songs = reader.albumSongs(*args.sessionAlbum);
    if (songs.empty() || args.index >= static_cast<int64_t>(songs.size())) {
        std::cerr << "vorrata-sync: no track " << args.index << " on album " << *args.sessionAlbum
                  << "\n";
        return false;
    }
    snapshot.emplace();
    for (const Track& track : songs) {
        snapshot->queueIds.push_back(track.id);
    }
    snapshot->index = args.index;
    snapshot->positionMs = args.positionMs;
    snapshot->isPlaying = !args.paused;
    return true;
}

std::function<SongsById(const std::vector<std::string>&)>
songsByIdIn(const std::vector<Track>& library) {
    return [&library](const std::vector<std::string>& ids) {
        SongsById found;
        for (const Track& track : library) {
            if (std::find(ids.begin(), ids.end(), track.id) != ids.end()) {
                found.emplace(track.id, track);
            }
        }
        return found;
    };
}

// Prints what the coordinator hears: a session to resume, a remote pause, the connection coming
// and going (edits flushed on each connect) and offers, of which the first is taken with
// --accept; `accepted` turns true once the pause request to the offer's source has been sent.
void printEvents(QCoreApplication& app, PlaybackSyncCoordinator& sync, const Arguments& args,
                 std::optional<PlaybackSessionSnapshot>& snapshot, bool& accepted) {
    sync.onResumeSession = [](const ResumePlan& plan, const PlaybackSessionDto& session) {
        json ids = json::array();
        for (const Track& track : plan.tracks) {
            ids.push_back(track.id);
        }
        printLine({{"event", "resume"},   {"tracks", ids},
              {"index", plan.index}, {"positionMs", plan.positionMs},
              {"skipped", plan.skipped}, {"sessionId", session.sessionId}});
    };
    sync.onRemotePause = [&snapshot] {
        if (snapshot) {
            snapshot->isPlaying = false;
        }
        printLine({{"event", "remotePause"}});
    };
    QObject::connect(&sync, &PlaybackSyncCoordinator::isConnectedChanged, &app, [&sync] {
        printLine({{"event", sync.isConnected() ? "connected" : "disconnected"}});
        if (sync.isConnected()) {
            auto flushing = sync.flushEdits();
            Q_UNUSED(flushing);
        }
    });
    QObject::connect(
        &sync, &PlaybackSyncCoordinator::pendingOfferChanged, &app,
        [&sync, accept = args.accept, &accepted, accepting = false]() mutable {
            const auto& offer = sync.pendingOffer();
            printLine({{"event", "offer"}, {"offer", offer ? offerJson(*offer) : json()}});
            if (offer && accept && !accepting) {
                accepting = true;
                auto taking = [](PlaybackSyncCoordinator& coordinator,
                                 bool& done) -> QCoro::Task<void> {
                    auto acceptance = coordinator.acceptOffer();
                    co_await std::move(acceptance);
                    done = true;
                    printLine({{"event", "accepted"}});
                }(sync, accepted);
                Q_UNUSED(taking);
            }
        });
}

// The plays and favourites of the arguments, written as the app writes them: a play stamped
// before it is queued for the other devices, a favourite logged as an edit. False, said why,
// on an unknown song or a failed write.
bool writeLocally(DesktopLibraryWriter& writer, PlaybackSyncCoordinator& sync,
                  const std::vector<Track>& library, const Arguments& args) {
    try {
        for (const auto& id : args.plays) {
            auto found = std::find_if(library.begin(), library.end(),
                                      [&id](const Track& track) { return track.id == id; });
            if (found == library.end()) {
                std::cerr << "vorrata-sync: no song " << id << "\n";
                return false;
            }
            const PlaybackContext context = PlaybackContext::songs();
            writer.recordPlay(found->id, context, found->albumId, found->artistId, nowMillis());
            sync.recordPlay(*found, context);
        }
        std::vector<LibraryEdit::Change> changes;
        for (const auto& id : args.favorites) {
            changes.push_back({LibraryEdit::Favorite{id, true}});
        }
        if (!changes.empty()) {
            (void)writer.applyEdits(stampLocalEdits(std::move(changes), nowMillis()),
                                    nowMillis());
        }
    } catch (const std::exception& error) {
        std::cerr << "vorrata-sync: " << error.what() << "\n";
        return false;
    }
    return true;
}

// Turns the event loop until the task `start` begins has ended.
template <class Start> void runToEnd(Start start) {
    bool done = false;
    auto running = [](Start begin, bool& finished) -> QCoro::Task<void> {
        auto work = begin();
        co_await std::move(work);
        finished = true;
    }(std::move(start), done);
    Q_UNUSED(running);
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
}

// Runs the coordinator until SIGINT or SIGTERM, or with --until-idle until the relay has
// answered and nothing is left to send (the session published, the offer taken). Returns 1 when
// --timeout-ms passed first, else 0.
int runUntilDone(QCoreApplication& app, PlaybackSyncCoordinator& sync, DesktopLibraryWriter& writer,
                 const Arguments& args, const std::optional<PlaybackSessionSnapshot>& snapshot,
                 const bool& accepted) {
    std::signal(SIGINT, [](int) { gQuit = true; });
    std::signal(SIGTERM, [](int) { gQuit = true; });

    int exitCode = 0;
    QTimer deadline;
    deadline.setSingleShot(true);
    if (args.untilIdle) {
        QObject::connect(&deadline, &QTimer::timeout, &app, [&] {
            exitCode = 1;
            app.quit();
        });
        deadline.start(args.timeoutMs);
    }
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &app, [&] {
        if (gQuit) {
            app.quit();
            return;
        }
        // The socket reports itself open before the relay has accepted it; the relay's device
        // list, which names this computer, shows that it has.
        const bool answered = sync.deviceNames().count(sync.identity().id) > 0;
        if (!args.untilIdle || !sync.isConnected() || !answered) {
            return;
        }
        try {
            const bool sent = writer.playOutboxPage(1, 0).empty() &&
                              writer.pendingRelayPage(1).empty();
            const bool published = !snapshot || sync.broadcaster().lastPushAtMs() > 0;
            if (sent && published && (!args.accept || accepted)) {
                app.quit();
            }
        } catch (const std::exception&) {
            // Read again at the next check.
            logCaught("vorrata-sync", "reading what is left to send failed");
        }
    });
    check.start(100);
    sync.start();
    app.exec();
    return exitCode;
}

} // namespace

int main(int argc, char** argv) {
    takeHomeFromArguments(argc, argv);
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vorrata"));
    QCoreApplication::setApplicationName(QStringLiteral("vorrata-sync"));
    const auto args = parse(QCoreApplication::arguments());
    if (!args) {
        return usage();
    }
    const QString base = relayBaseOf(*args);
    const std::optional<QtSyncSocket::Options> socketOptions = socketOptionsFor(*args);
    if (!socketOptions) {
        return 2;
    }

    QDir().mkpath(args->home + QStringLiteral("/.vorrata"));
    const std::string databasePath =
        (args->home + QStringLiteral("/.vorrata/vorrata.db")).toStdString();
    DesktopLibraryWriter writer(databasePath);
    DesktopLibraryReader reader(DesktopLibraryReader::unowned, databasePath);

    DeviceIdentity identity = DeviceIdentity::loadForUser([] { return std::string("Tool"); });
    if (args->name) {
        identity.name = *args->name;
    }

    // Declared before the coordinator, whose closures read them until it is gone.
    const std::vector<Track> library = reader.songs();
    std::optional<PlaybackSessionSnapshot> snapshot;
    bool accepted = false;
    BootLoopClock clock;
    QtSyncSocket socket(*socketOptions);
    PlaybackSyncCoordinator::Settings syncSettings;
    syncSettings.baseUrl = base;
    syncSettings.allowLoopbackWs = true;
    const auto makeId = [] { return randomUuid(UuidCase::Upper); };
    PlaybackSyncCoordinator sync(
        writer, identity, socket,
        [token = args->token]() -> QCoro::Task<std::optional<std::string>> {
            if (token.empty()) {
                co_return std::nullopt;
            }
            co_return token;
        },
        syncSettings, clock, [] { return nowMillis(); }, makeId, makeId);
    sync.editStore = &writer;
    sync.songsById = songsByIdIn(library);
    if (!readSession(*args, reader, snapshot)) {
        return 2;
    }
    sync.snapshotProvider = [&snapshot] { return snapshot; };
    printEvents(app, sync, *args, snapshot, accepted);

    if (!writeLocally(writer, sync, library, *args)) {
        return 1;
    }
    // The outbox rows are written on the coordinator's worker in call order: once a later call
    // there has answered, they are stored.
    runToEnd([&sync] { return sync.cursorValue("history_cursor"); });
    printLine({{"event", "recorded"},
               {"plays", args->plays.size()},
               {"favorites", args->favorites.size()},
               {"deviceId", identity.id}});

    const int exitCode = runUntilDone(app, sync, writer, *args, snapshot, accepted);
    runToEnd([&sync] { return sync.stop(); });
    try {
        printLine(stateJson(writer, sync));
    } catch (const std::exception& error) {
        std::cerr << "vorrata-sync: " << error.what() << "\n";
        return 1;
    }
    return exitCode;
}
