#pragma once

#include "server/HttpRequest.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace vorrata {

class Router;
struct ServerTLS;

/** How long a connection may take over each stage before it is closed. */
struct HttpTimeouts {
    std::chrono::milliseconds handshake{10'000};
    /** From a request's first byte to the end of its header. */
    std::chrono::milliseconds header{30'000};
    /** A request's body; for one of any size (an edits upload), each of its pieces. */
    std::chrono::milliseconds body{60'000};
    /** Waiting for the next request on a kept-alive connection (and for the first one). */
    std::chrono::milliseconds idle{60'000};
    /** One write that makes no progress. */
    std::chrono::milliseconds write{60'000};
    /** The TLS close at the end of a connection. */
    std::chrono::milliseconds tlsShutdown{500};
};

/** The TLS context could not be made from the identity. */
class TlsSetupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/**
 * The HTTPS listener: Beast over Asio's TLS stream, on `ioThreads` named threads with an
 * io_context each, with handlers that write to the database on a work pool and the
 * whole-library documents on a pool of their own. Connections are capped in all and per peer
 * address, and when all places are taken a connection that has shown no key makes room
 * (HttpLimits). Each connection lives on one io thread, dealt in turn at accept; a
 * failing connection ends only itself. Requests are read header first:
 * the route's admission (the key check) runs before any body byte is read, and a refused request's
 * body is never read.
 *
 * Construct, listen and stop from one thread (the server's control thread); the failure
 * callback comes from an io thread.
 */
class HttpServer {
public:
    HttpServer(const Router& router, HttpLimits limits, HttpTimeouts timeouts, int ioThreads,
               int workThreads, int documentThreads = 2);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    /**
     * Raises the soft open-file limit to the hard one (once per process), makes the TLS
     * context (throws TlsSetupError), binds `address`:`port` (0 picks a free
     * port) with address reuse and a backlog of 256 (throws std::system_error), and starts
     * accepting. `onFailure` is called once, from an io thread, when accepting fails for good
     * after readiness; descriptor exhaustion and aborted connections are retried after 100 ms.
     */
    void listen(const std::string& address, uint16_t port, const ServerTLS& tls,
                std::function<void(const std::string&)> onFailure);

    /** The bound port; 0 before listen. */
    [[nodiscard]] uint16_t boundPort() const noexcept;

    /** Stops accepting, drops every connection and joins every thread. Idempotent. */
    void stop();

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace vorrata
