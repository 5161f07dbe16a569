#pragma once

#include "server/HttpLimits.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace vorrata {

class Router;
struct ServerTLS;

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
