#pragma once

#include "database/DeviceKeys.h"
#include "server/HttpLimits.h"
#include "server/PairingDesk.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorrata {

class AudioTranscoder;
class DesktopLibraryReader;
class DeviceStore;
class EditLogStore;
class LibraryServerEvents;
class Router;
class ServerTLSKeyStoring;
struct RouteDependencies;

/**
 * Fills `router` with every route the server answers: those by which phones pair and sync
 * (addSyncRoutes) and, beside them, those that export the library (addExportRoutes). The
 * dependencies must outlive the router.
 */
void addLibraryRoutes(Router& router, const RouteDependencies& dependencies);

/** Why a start failed. The text is what the application shows. */
class LibraryServerError : public std::runtime_error {
public:
    enum class Kind { BindFailed, TlsUnavailable, AlreadyRunning };

    [[nodiscard]] static LibraryServerError bindFailed(uint16_t port, const std::string& cause);
    /** `cause` is the underlying error, e.g. a ServerTLSError; kept for cause(). */
    [[nodiscard]] static LibraryServerError tlsUnavailable(std::exception_ptr cause);
    [[nodiscard]] static LibraryServerError alreadyRunning();

    [[nodiscard]] Kind kind() const noexcept { return mKind; }
    /** The underlying error of TlsUnavailable; nullptr otherwise. */
    [[nodiscard]] std::exception_ptr cause() const noexcept { return mCause; }

private:
    LibraryServerError(Kind kind, const std::string& text, std::exception_ptr cause)
        : std::runtime_error(text), mKind(kind), mCause(std::move(cause)) {}
    Kind mKind;
    std::exception_ptr mCause;
};

/** The library could not read or make the server identity. */
class ServerIdentityUnavailable : public std::runtime_error {
public:
    ServerIdentityUnavailable()
        : std::runtime_error("The library could not read or make the server identity.") {}
};

/** What a new pairing window gives the devices screen. */
struct PairingTicket {
    /** The pair link, for the QR code. */
    std::string link;
    int64_t expiresAt = 0;
    /** Whether any LAN address went into the link. */
    bool onNetwork = false;

    bool operator==(const PairingTicket&) const = default;
};

/** How the server is set up; the defaults are the application's. */
struct LibraryServerOptions {
    std::string bindAddress = "0.0.0.0";
    int ioThreads = 2;
    int workThreads = 2;
    /** The manifest's and catalog's own pool, apart from the writes. */
    int documentThreads = 2;
    HttpLimits limits;
    HttpTimeouts timeouts;
    bool publishBonjour = true;
    bool inhibitSleep = true;
    /** Reads or makes the server identity; the writer's serverIdentity when empty. */
    std::function<ServerIdentity(int64_t nowMs)> identitySource;
    /** The pause between identity tries; a real sleep, cut short by a stop, when empty. */
    std::function<void(std::chrono::milliseconds)> sleep;
    /** Milliseconds since 1970; the wall clock when empty. */
    std::function<int64_t()> clock;
    /** The addresses a pair link names, best first; LanAddresses::current when empty. */
    std::function<std::vector<std::string>()> lanAddresses;
    /**
     * Opens a reader of its own on the library, for the manifest and catalog to read beside the
     * server's reader (the library's owner hands them out). Without it, or when it fails, they
     * share the server's reader.
     */
    std::function<std::unique_ptr<DesktopLibraryReader>()> openReader;
};

/**
 * The LAN library server. Start, stop and openPairing run one at a time on the server's own
 * control thread and end in callbacks (called on that thread); the ...AndWait forms block the
 * caller until then. State reads (isRunning, fingerprint, boundPort) and the pairing desk's
 * calls never wait behind them. Requests are served on the HTTP server's threads with the
 * reader, writer, desk and events given here, which must outlive the server.
 *
 * A failure after the server is up (the listener cannot accept any more) is logged and takes
 * the server back to idle: not running, no announcement, no sleep lock.
 */
class LibraryServer {
public:
    using StartCallback = std::function<void(std::exception_ptr error)>;

    /**
     * The server pairs phones through `devices` and stores their edits through `edits`.
     * `events` may be nullptr. `transcoder` converts lossless songs for phones that ask; with
     * nullptr every song is served as stored. Any thread.
     */
    LibraryServer(DesktopLibraryReader& reader, DeviceStore& devices, EditLogStore& edits,
                  ServerTLSKeyStoring& tlsKeys, LibraryServerEvents* events,
                  std::filesystem::path artDir, std::filesystem::path artistImageDir,
                  AudioTranscoder* transcoder, LibraryServerOptions options = {});
    /** A server without a transcoder. */
    LibraryServer(DesktopLibraryReader& reader, DeviceStore& devices, EditLogStore& edits,
                  ServerTLSKeyStoring& tlsKeys, LibraryServerEvents* events,
                  std::filesystem::path artDir, std::filesystem::path artistImageDir,
                  LibraryServerOptions options = {});
    /** Stops the server and joins the control thread. */
    ~LibraryServer();
    LibraryServer(const LibraryServer&) = delete;
    LibraryServer& operator=(const LibraryServer&) = delete;

    /**
     * Brings the server up on `port` (0: any free port) and calls `done` with nullptr, or with
     * a LibraryServerError. A start while running or starting fails at once with
     * AlreadyRunning, `done` then being called on the calling thread. Any thread.
     */
    void start(uint16_t port, StartCallback done);
    /** start, waiting for it. Throws LibraryServerError. Not on the control thread. */
    void startAndWait(uint16_t port);

    /**
     * Takes the server down after any start queued before it (whose pauses between identity
     * tries end at once); then calls `done`. Any thread.
     */
    void stop(std::function<void()> done = {});
    void stopAndWait();

    /**
     * Opens a pairing window named `name` and builds its link; absent unless the server runs
     * and has an identity. Calls `done` on the control thread. Any thread.
     */
    void openPairing(std::string name, std::optional<std::string> accountCode,
                     std::function<void(std::optional<PairingTicket>)> done);
    [[nodiscard]] std::optional<PairingTicket>
    openPairingAndWait(std::string name, std::optional<std::string> accountCode = std::nullopt);

    /** Desk calls, straight to the desk's lock. Any thread. */
    void setPairingName(std::string name);
    void closePairing();
    [[nodiscard]] PairingStatus pairingStatus() const;

    /** Renames a phone. Throws SqliteError. Blocks on the writer; any thread. */
    void renameDevice(const std::string& deviceId, const std::string& name);

    [[nodiscard]] bool isRunning() const;
    [[nodiscard]] std::optional<std::string> fingerprint() const;
    [[nodiscard]] std::optional<uint16_t> boundPort() const;
    /** The pairing desk the pair route judges against. */
    [[nodiscard]] PairingDesk& desk() noexcept;

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace vorrata
