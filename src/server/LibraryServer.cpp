// The server's life runs on one control thread: start, stop and pairing windows queue there
// one behind the other, so a stop that arrives during a start waits for that start to finish
// and then takes the server down again. The states visible to other threads (running, port,
// fingerprint) sit under one small lock and are written only by the control thread.
#include "server/LibraryServer.h"

#include "base/Clock.h"
#include "base/Log.h"
#include "database/DesktopLibraryReader.h"
#include "database/DeviceStore.h"
#include "database/EditLogStore.h"
#include "server/BonjourPublisher.h"
#include "server/ExportRoutes.h"
#include "server/HttpServer.h"
#include "server/LanAddresses.h"
#include "server/PairLink.h"
#include "server/Router.h"
#include "server/ServerConfig.h"
#include "server/ServerTLS.h"
#include "server/SleepInhibitor.h"
#include "server/SyncRoutes.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace vorrata {

// The cause survives only inside the message; no exception is attached, unlike in
// tlsUnavailable().
LibraryServerError LibraryServerError::bindFailed(uint16_t port, const std::string& cause) {
    return LibraryServerError(
        Kind::BindFailed,
        "Failed to bind the Vorrata sync server to port " + std::to_string(port) +
            ". Is another instance (or the Vorrata Brellin desktop) already using it? "
            "Underlying error: " +
            cause,
        nullptr);
}

LibraryServerError LibraryServerError::tlsUnavailable(std::exception_ptr cause) {
    // The text is taken first, because `cause` is moved away in the return below.
    const std::string text = describeError(cause);
    return LibraryServerError(
        Kind::TlsUnavailable,
        "The Vorrata sync server has no TLS certificate, so it did not start. Underlying error: " +
            text,
        std::move(cause));
}

LibraryServerError LibraryServerError::alreadyRunning() {
    return LibraryServerError(
        Kind::AlreadyRunning,
        "LibraryServer is already running; call stop() before starting again.", nullptr);
}

namespace {

// The waits between tries to get the identity: four pauses, so at most five tries over three
// seconds.
constexpr std::chrono::milliseconds kIdentityPauses[] = {
    std::chrono::milliseconds(200), std::chrono::milliseconds(400), std::chrono::milliseconds(800),
    std::chrono::milliseconds(1600)};

} // namespace

void addLibraryRoutes(Router& router, const RouteDependencies& dependencies) {
    addSyncRoutes(router, dependencies);
    addExportRoutes(router, dependencies);
}

// Everything behind LibraryServer. It keeps references to the stores and the key storage it is
// given, so those must outlive it. The public methods either queue a task for the control thread
// or read what stateMutex guards.
struct LibraryServer::State {
    State(DesktopLibraryReader& reader, DeviceStore& devices, EditLogStore& edits,
          ServerTLSKeyStoring& keys, LibraryServerEvents* events, std::filesystem::path artDir,
          std::filesystem::path artistImageDir, AudioTranscoder* transcoder,
          LibraryServerOptions opts)
        : devices(devices), edits(edits), keys(keys), options(std::move(opts)), reads(reader),
          routeDependencies{
              reads, devices, edits, desk, std::move(artDir), std::move(artistImageDir),
              {},    events} {
        routeDependencies.transcoder = transcoder;
        // Extra readers are optional, so a failure is logged and construction goes on. They open
        // one after the other, and whether exportReader was set tells the log which of the two
        // failed.
        try {
            if (options.openReader) {
                exportReader = options.openReader();
                exportReads = std::make_unique<RouteReads>(*exportReader);
                routeDependencies.exportReads = exportReads.get();
                otherExportReader = options.openReader();
                otherExportReads = std::make_unique<RouteReads>(*otherExportReader);
                routeDependencies.otherExportReads = otherExportReads.get();
            }
        } catch (const std::exception& error) {
            log("LibraryServer",
                std::string(exportReader ? "the documents read one thing at a time: "
                                         : "the documents share the server's reader: ") +
                    error.what());
        }
        if (!options.identitySource) {
            options.identitySource = [&devices](int64_t now) {
                return devices.serverIdentity(now);
            };
        }
        // Only this default can be cut short; a sleep passed in by the caller runs its full
        // length. The predicate is tested before waiting, so a stop already pending means no pause
        // at all.
        if (!options.sleep) {
            // A stop waits for the start before it: the start's pauses end at once then.
            options.sleep = [this](std::chrono::milliseconds pause) {
                std::unique_lock lock(pauseMutex);
                pauseCut.wait_for(lock, pause, [this] { return stopPending; });
            };
        }
        if (!options.clock) {
            options.clock = [] { return nowMillis(); };
        }
        // Copied once the default is filled in, so routes, pairing and certificates all go by the
        // same clock.
        routeDependencies.clock = options.clock;
        addLibraryRoutes(router, routeDependencies);
        // Last on purpose: the thread may use any member at once, so all of them, the routes
        // included, must be ready.
        control = std::thread([this] { runControl(); });
    }

    // The control thread's queue.
    void enqueue(std::function<void()> task) {
        {
            std::lock_guard lock(queueMutex);
            queue.push_back(std::move(task));
        }
        queueReady.notify_one();
    }

    // Runs tasks one at a time in the order they were queued. Nothing catches around a task, so an
    // exception that leaves one, a caller's callback included, ends the process.
    void runControl() {
        pthread_setname_np(pthread_self(), "vorrata-server");
        while (true) {
            std::function<void()> task;
            {
                std::unique_lock lock(queueMutex);
                queueReady.wait(lock, [this] { return quit || !queue.empty(); });
                // Checks the queue and not `quit`, so tasks queued before the end still run. The
                // destructor counts on this for its final doStop().
                if (queue.empty())
                    return;
                task = std::move(queue.front());
                queue.pop_front();
            }
            // Called without the lock, so a task may queue further tasks and other threads can
            // queue while it runs.
            task();
        }
    }

    // Control thread only from here on.

    std::optional<ServerIdentity> currentIdentity() {
        // Once found, the identity is kept for the life of the server. A failure is not
        // remembered, so the next call asks the source again.
        if (identity)
            return identity;
        try {
            identity = options.identitySource(options.clock());
        } catch (const std::exception& error) {
            log("LibraryServer",
                std::string("Could not read or make the server identity: ") + error.what());
        }
        return identity;
    }

    // The first try comes without a pause, then one follows each pause. Empty when the last try
    // fails too.
    std::optional<ServerIdentity> resolveIdentity() {
        std::optional<ServerIdentity> found = currentIdentity();
        for (auto pause : kIdentityPauses) {
            if (found)
                break;
            options.sleep(pause);
            found = currentIdentity();
        }
        return found;
    }

    // Ends a failed start. `starting` must be cleared before the callback hears of the error, or a
    // retry made from that callback would be refused as already running.
    std::exception_ptr notStarting(std::exception_ptr error) {
        std::lock_guard lock(stateMutex);
        starting = false;
        return error;
    }

    // Brings the server up in order: identity, certificate, listener, announcement, and only then
    // the visible state. Returns null on success. On failure the local HttpServer is dropped and
    // `http` stays null, so there is nothing for a later stop to undo.
    std::exception_ptr doStart(uint16_t port) {
        std::optional<ServerIdentity> found = resolveIdentity();
        std::optional<ServerTLS> tls;
        try {
            if (!found)
                throw ServerIdentityUnavailable();
            tls = ServerTLS::make(found->id, keys, options.clock());
        } catch (const std::exception& error) {
            log("LibraryServer",
                std::string("Could not build the sync server's TLS identity; not starting: ") +
                    error.what());
            return notStarting(std::make_exception_ptr(
                LibraryServerError::tlsUnavailable(std::current_exception())));
        }
        {
            std::lock_guard lock(stateMutex);
            // Set before the listener is up, so a start that fails to bind still leaves a
            // fingerprint to read. It alone does not mean that the server runs.
            fingerprint = tls->fingerprint;
        }
        auto server = std::make_unique<HttpServer>(router, options.limits, options.timeouts,
                                                   options.ioThreads, options.workThreads,
                                                   options.documentThreads);
        // Numbers this listener so that a late failure report can be told from one about its
        // successor.
        uint64_t thisGeneration = ++generation;
        try {
            server->listen(
                options.bindAddress, port, *tls, [this, thisGeneration](const std::string& reason) {
                    // Queued rather than run in place, because doStop() and the two fields tested
                    // here belong to the control thread. Say listener 1 fails while a stop and a
                    // new start are queued: by the time this runs the generation is 2, and the new
                    // server is left alone. The test of `http` covers a stop with no start after
                    // it.
                    enqueue([this, thisGeneration, reason] {
                        if (thisGeneration != generation || !http)
                            return;
                        log("LibraryServer", "the listener failed; going idle: " + reason);
                        doStop();
                    });
                });
        } catch (const TlsSetupError& error) {
            // TLS setup errors get their own kind; what the next handler catches is reported as a
            // failure to bind.
            log("LibraryServer",
                std::string("Could not set up the sync server's TLS listener; not starting: ") +
                    error.what());
            return notStarting(std::make_exception_ptr(
                LibraryServerError::tlsUnavailable(std::current_exception())));
        } catch (const std::exception& error) {
            return notStarting(
                std::make_exception_ptr(LibraryServerError::bindFailed(port, error.what())));
        }
        uint16_t bound = server->boundPort();
        http = std::move(server);
        if (options.publishBonjour) {
            // Announced only once the listener is up, and with the port read back from it rather
            // than the one asked for.
            bonjour.publish(ServerConfig::serviceName(ServerConfig::hostName()), bound, found->id);
        }
        if (options.inhibitSleep) {
            inhibitor.take();
        }
        // The flags change under one lock, so start() never finds both false in between and lets a
        // second start in.
        std::lock_guard lock(stateMutex);
        running = true;
        starting = false;
        boundPort = bound;
        return nullptr;
    }

    // Raised by stop() and the destructor on their callers' threads, lowered by doStop() on the
    // control thread. The lock keeps a wait from missing the change between its test and its
    // sleep.
    void cutPauses(bool cut) {
        {
            std::lock_guard lock(pauseMutex);
            stopPending = cut;
        }
        pauseCut.notify_all();
    }

    // Takes the server down, and also runs when nothing is up, as the destructor always queues it.
    // The announcement goes before the listener, so that clients are not sent to a closed port.
    // `running` falls last and so stays true until the shutdown is complete. The fingerprint is
    // left as it is.
    void doStop() {
        cutPauses(false);
        bonjour.stop();
        if (http) {
            http->stop();
            http.reset();
        }
        inhibitor.release();
        std::lock_guard lock(stateMutex);
        running = false;
        boundPort.reset();
    }

    std::optional<PairingTicket> doOpenPairing(std::string name,
                                               std::optional<std::string> accountCode) {
        std::optional<std::string> print;
        std::optional<uint16_t> port;
        {
            // Copies the values and lets go of the lock before the slower work below. The server
            // cannot stop in the meantime, since doStop() needs this same thread.
            std::lock_guard lock(stateMutex);
            if (!running || !fingerprint || !boundPort)
                return std::nullopt;
            print = fingerprint;
            port = boundPort;
        }
        std::optional<ServerIdentity> found = currentIdentity();
        if (!found)
            return std::nullopt;
        // The account code is copied here, because the link below takes it over.
        PairingSession session = desk.open(options.clock(), std::move(name), accountCode);
        std::vector<std::string> hosts =
            options.lanAddresses ? options.lanAddresses() : LanAddresses::current();
        // Addresses come best first, so cutting the tail keeps the most likely ones.
        if (hosts.size() > PairLink::kMaxHosts)
            hosts.resize(PairLink::kMaxHosts);
        // Read before `hosts` is moved into the link. Without any address a ticket is still made,
        // marked as off the network.
        bool onNetwork = !hosts.empty();
        PairLink link{found->id, ServerConfig::hostName(), std::move(hosts),      *port,
                      *print,    session.secret,           std::move(accountCode)};
        return PairingTicket{link.encode(), session.expiresAt, onNetwork};
    }

    DeviceStore& devices;
    EditLogStore& edits;
    ServerTLSKeyStoring& keys;
    // Not changed after the constructor, which is why other threads read the clock here without a
    // lock.
    LibraryServerOptions options;
    // Used by the control thread when a window opens and directly by callers for the rest, so it
    // has to cope with several threads.
    PairingDesk desk;
    RouteReads reads;
    std::unique_ptr<DesktopLibraryReader> exportReader;
    std::unique_ptr<RouteReads> exportReads;
    std::unique_ptr<DesktopLibraryReader> otherExportReader;
    std::unique_ptr<RouteReads> otherExportReads;
    // Built from `reads` and `desk`, so it must stay declared after them: members are initialized
    // in declaration order.
    RouteDependencies routeDependencies;
    Router router;

    // Control thread only.
    std::optional<ServerIdentity> identity;
    // Set only between a successful listen and the next doStop().
    std::unique_ptr<HttpServer> http;
    uint64_t generation = 0;
    BonjourPublisher bonjour;
    SleepInhibitor inhibitor;

    mutable std::mutex stateMutex; // guards running, starting, fingerprint, boundPort
    bool running = false;
    // True from start() until doStart() ends either way; it covers the time in which `running` is
    // still false.
    bool starting = false;
    std::optional<std::string> fingerprint;
    std::optional<uint16_t> boundPort;

    std::mutex pauseMutex; // guards stopPending
    std::condition_variable pauseCut;
    bool stopPending = false;

    std::mutex queueMutex; // guards queue and quit
    std::condition_variable queueReady;
    std::deque<std::function<void()>> queue;
    bool quit = false;
    // Must be joined before State is destroyed, because destroying a joinable std::thread ends the
    // process.
    std::thread control;
};

LibraryServer::LibraryServer(DesktopLibraryReader& reader, DeviceStore& devices,
                             EditLogStore& edits, ServerTLSKeyStoring& tlsKeys,
                             LibraryServerEvents* events, std::filesystem::path artDir,
                             std::filesystem::path artistImageDir, AudioTranscoder* transcoder,
                             LibraryServerOptions options)
    : d(std::make_unique<State>(reader, devices, edits, tlsKeys, events, std::move(artDir),
                                std::move(artistImageDir), transcoder, std::move(options))) {}

LibraryServer::LibraryServer(DesktopLibraryReader& reader, DeviceStore& devices,
                             EditLogStore& edits, ServerTLSKeyStoring& tlsKeys,
                             LibraryServerEvents* events, std::filesystem::path artDir,
                             std::filesystem::path artistImageDir, LibraryServerOptions options)
    : LibraryServer(reader, devices, edits, tlsKeys, events, std::move(artDir),
                    std::move(artistImageDir), nullptr, std::move(options)) {}

// Cuts short the pauses of a start in progress, queues a last stop and waits for the queue to run
// dry. Callbacks of earlier calls therefore still run in here. Must not happen on the control
// thread, which cannot join itself.
LibraryServer::~LibraryServer() {
    d->cutPauses(true);
    d->enqueue([this] { d->doStop(); });
    {
        std::lock_guard lock(d->queueMutex);
        // Set after the stop is queued, so the thread cannot leave before running it.
        d->quit = true;
    }
    d->queueReady.notify_one();
    d->control.join();
}

// Whether a start is allowed is decided now, not when its turn comes: after a stop() that has not
// finished, it is still refused. `done` may be empty; a refusal calls it on the caller's thread,
// any other outcome on the control thread.
void LibraryServer::start(uint16_t port, StartCallback done) {
    bool refused = false;
    {
        std::lock_guard lock(d->stateMutex);
        if (d->running || d->starting) {
            refused = true;
        } else {
            // Claimed on the caller's thread, so a second start is refused even while the first
            // still waits in the queue.
            d->starting = true;
            d->fingerprint.reset();
        }
    }
    if (refused) {
        if (done)
            done(std::make_exception_ptr(LibraryServerError::alreadyRunning()));
        return;
    }
    d->enqueue([this, port, done = std::move(done)] {
        // The error moves on, so the waiting side holds the last reference to it.
        std::exception_ptr error = d->doStart(port);
        if (done)
            done(std::move(error));
    });
}

// Throws the error that start() reports. Like the other waiting calls, it must not be made from a
// callback on the control thread, which would then wait for a task only it can run.
void LibraryServer::startAndWait(uint16_t port) {
    std::promise<void> finished;
    start(port, [&finished](std::exception_ptr error) {
        if (error) {
            finished.set_exception(std::move(error));
        } else {
            finished.set_value();
        }
    });
    finished.get_future().get();
}

void LibraryServer::stop(std::function<void()> done) {
    // Before queueing, since a start that is pausing holds up the very queue this stop has to pass
    // through.
    d->cutPauses(true);
    d->enqueue([this, done = std::move(done)] {
        d->doStop();
        if (done)
            done();
    });
}

void LibraryServer::stopAndWait() {
    std::promise<void> finished;
    stop([&finished] { finished.set_value(); });
    finished.get_future().get();
}

void LibraryServer::openPairing(std::string name, std::optional<std::string> accountCode,
                                std::function<void(std::optional<PairingTicket>)> done) {
    // Waits its turn behind a start already queued, so pairing may be asked for right after
    // start(). `done` gets an empty ticket when the server is not running by then.
    d->enqueue([this, name = std::move(name), accountCode = std::move(accountCode),
                done = std::move(done)]() mutable {
        std::optional<PairingTicket> ticket =
            d->doOpenPairing(std::move(name), std::move(accountCode));
        if (done)
            done(std::move(ticket));
    });
}

std::optional<PairingTicket> LibraryServer::openPairingAndWait(std::string name,
                                                               std::optional<std::string> code) {
    std::promise<std::optional<PairingTicket>> finished;
    openPairing(std::move(name), std::move(code), [&finished](std::optional<PairingTicket> ticket) {
        finished.set_value(std::move(ticket));
    });
    return finished.get_future().get();
}

void LibraryServer::setPairingName(std::string name) {
    d->desk.setName(std::move(name));
}

void LibraryServer::closePairing() {
    d->desk.close();
}

PairingStatus LibraryServer::pairingStatus() const {
    // Uses the clock that doOpenPairing() gave the desk, so the expiry is judged on the same time
    // scale.
    return d->desk.status(d->options.clock());
}

void LibraryServer::renameDevice(const std::string& deviceId, const std::string& name) {
    // Goes straight to the store on the caller's thread, whether or not the server runs.
    d->devices.renameDevice(deviceId, name);
}

bool LibraryServer::isRunning() const {
    std::lock_guard lock(d->stateMutex);
    return d->running;
}

std::optional<std::string> LibraryServer::fingerprint() const {
    std::lock_guard lock(d->stateMutex);
    // Empty from an accepted start() until its certificate is ready, then kept even after a stop.
    return d->fingerprint;
}

std::optional<uint16_t> LibraryServer::boundPort() const {
    std::lock_guard lock(d->stateMutex);
    // Set and cleared together with `running`.
    return d->boundPort;
}

PairingDesk& LibraryServer::desk() noexcept {
    return d->desk;
}

} // namespace vorrata
