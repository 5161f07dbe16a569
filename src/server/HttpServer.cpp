// The listener: it makes the TLS context, accepts on the first io thread, gives each
// connection its place (ConnectionPlaces) and deals it to an io thread, where an HttpSession
// runs it; it runs the io, work and document threads and stops them.
#include "server/HttpServer.h"

#include "base/Log.h"
#include "server/ConnectionPlaces.h"
#include "server/HttpSession.h"
#include "server/ServerTLS.h"

#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>

#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace vorrata {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

namespace {

using IoExecutor = HttpIoExecutor;
using Socket = HttpSocket;

// TLS 1.2 only with forward secrecy and an AEAD; 1.3 keeps OpenSSL's own suites.
constexpr const char* kTls12Ciphers = "ECDHE+AESGCM:ECDHE+CHACHA20";

// Every connection holds a descriptor, and Debian's soft limit of 1,024 is reached long before
// the connection caps are; the hard limit is what the system allows this process.
void raiseDescriptorLimit() {
    // The limit belongs to the process, so several servers in it raise it once.
    static std::once_flag once;
    std::call_once(once, [] {
        struct rlimit limit {};
        // With a soft limit of 1,024 and a hard one of 4,096, the soft one becomes 4,096. Failing
        // is only logged: the server still runs, with fewer descriptors.
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
            limit.rlim_cur = limit.rlim_max;
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
                log("HttpServer", "could not raise the open-file limit");
            }
        }
    });
}

// The text under which a connection is counted against the per-address cap. It is empty when the
// socket no longer has a peer, so such connections count together.
std::string peerAddress(const Socket& socket) {
    beast::error_code ec;
    tcp::endpoint peer = socket.remote_endpoint(ec);
    if (ec) {
        return {};
    }
    net::ip::address address = peer.address();
    // An IPv6 socket shows an IPv4 peer as a mapped address; turning it back gives a peer the same
    // text whichever way it came in.
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        return net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6()).to_string();
    }
    return address.to_string();
}

void nameThread(const char* name) {
    // Linux takes at most 15 characters here and otherwise leaves the name as it was. The prefixes
    // used below have 13, which leaves two digits for the index.
    pthread_setname_np(pthread_self(), name);
}

} // namespace

// The members' order matters: `shared` is built with `work` and `documents`, and `retry` with the
// first of `io`, so those must stay declared before them. They are also destroyed after them.
struct HttpServer::State {
    State(const Router& router, HttpLimits limits, HttpTimeouts timeouts, int ioThreads,
          int workThreads, int documentThreads)
        : io(makeIoContexts(ioThreads)), shared{router, limits,    timeouts,
                                                work,   documents, std::make_shared<LateAnswers>()},
          places(std::make_shared<ConnectionPlaces>(limits)),
          workCount(workThreads), documentCount(documentThreads) {}

    static std::vector<std::unique_ptr<net::io_context>> makeIoContexts(int count) {
        std::vector<std::unique_ptr<net::io_context>> contexts;
        for (int i = 0; i < count; ++i) {
            // The hint of 1 tells asio that one thread runs this context, which listen() keeps to.
            contexts.push_back(std::make_unique<net::io_context>(1));
        }
        return contexts;
    }

    // Connections are dealt to the io threads in turn; each stays on its thread for life.
    net::io_context& nextIo() { return *io[nextConnection++ % io.size()]; }

    // Keeps one accept pending at a time and starts the next from its own handler, on the first io
    // thread. The new socket is bound to the context nextIo() picked when the accept was started,
    // so with three io threads successive accepts go to 0, 1, 2, 0.
    void accept() {
        acceptor->async_accept(nextIo(), [this](beast::error_code ec, Socket socket) {
            // The second test catches an accept that had already completed when the acceptor was
            // closed.
            if (ec == net::error::operation_aborted || !acceptor->is_open()) {
                return;
            }
            if (ec) {
                if (ec == net::error::no_descriptors || ec.value() == ENFILE ||
                    ec == net::error::connection_aborted) {
                    // Without a free descriptor the waiting connection stays in the kernel's
                    // queue, so accepting again at once would fail again at once and spin. The
                    // pause gives other connections time to close.
                    retry.expires_after(std::chrono::milliseconds(100));
                    retry.async_wait([this](beast::error_code waited) {
                        if (!waited)
                            accept();
                    });
                    return;
                }
                // Any other error ends accepting, as no new accept is started. The exchange lets
                // `onFailure` run at most once, on the first io thread.
                if (!failed.exchange(true) && onFailure) {
                    onFailure(ec.message());
                }
                return;
            }
            beast::error_code ignored;
            auto ticket = std::make_unique<ConnectionTicket>(places, peerAddress(socket));
            if (!ticket->take()) {
                // Full: closed before any TLS, so a flood costs us a descriptor for a moment.
                socket.close(ignored);
                accept();
                return;
            }
            // Small writes go out without waiting for earlier ones to be acknowledged. A
            // connection works without the option, so its failure is ignored.
            socket.set_option(tcp::no_delay(true), ignored);
            startHttpSession(std::move(socket), *tls, shared, std::move(ticket));
            accept();
        });
    }

    std::vector<std::unique_ptr<net::io_context>> io;
    // Needs no lock: listen() touches it before the threads start, and after that only the first
    // io thread does.
    size_t nextConnection = 0;
    net::io_context work;
    net::io_context documents;
    HttpSessionShared shared;
    std::shared_ptr<ConnectionPlaces> places;
    int workCount;
    int documentCount;
    std::unique_ptr<ssl::context> tls;
    std::unique_ptr<net::basic_socket_acceptor<tcp, IoExecutor>> acceptor;
    net::basic_waitable_timer<std::chrono::steady_clock,
                              net::wait_traits<std::chrono::steady_clock>, IoExecutor>
        retry{*io.front()};
    // The guards keep run() from returning while a context has nothing to do.
    std::vector<net::executor_work_guard<IoExecutor>> ioGuards;
    std::optional<net::executor_work_guard<net::io_context::executor_type>> workGuard;
    std::optional<net::executor_work_guard<net::io_context::executor_type>> documentGuard;
    std::vector<std::thread> threads;
    std::function<void(const std::string&)> onFailure;
    std::atomic<bool> failed{false};
    std::atomic<uint16_t> port{0};
    // Not atomic, so stop() must not be called from two threads at once.
    bool stopped = false;
};

// Counts below 1 become 1: nextIo() divides by the number of io contexts and `retry` needs the
// first of them.
HttpServer::HttpServer(const Router& router, HttpLimits limits, HttpTimeouts timeouts,
                       int ioThreads, int workThreads, int documentThreads)
    : d(std::make_unique<State>(router, limits, timeouts, std::max(1, ioThreads),
                                std::max(1, workThreads), std::max(1, documentThreads))) {}

// The threads and handlers use State, so they must be joined before it goes.
HttpServer::~HttpServer() {
    stop();
}

// The threads start last. A throw from the TLS setup, the address or the bind therefore leaves no
// thread running and no acceptor in State.
void HttpServer::listen(const std::string& address, uint16_t port, const ServerTLS& tls,
                        std::function<void(const std::string&)> onFailure) {
    try {
        auto context = std::make_unique<ssl::context>(ssl::context::tls_server);
        context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                             ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                             ssl::context::no_tlsv1_1);
        // This list governs TLS 1.2 and below; a result other than 1 means that no cipher in it
        // could be used.
        if (SSL_CTX_set_cipher_list(context->native_handle(), kTls12Ciphers) != 1) {
            throw std::runtime_error("the TLS 1.2 cipher list was refused");
        }
        // An idle connection does not keep OpenSSL's record buffers.
        SSL_CTX_set_mode(context->native_handle(), SSL_MODE_RELEASE_BUFFERS);
        // The certificate goes first: OpenSSL then checks the private key against it and refuses
        // one that does not match.
        context->use_certificate(net::buffer(tls.certificateDer), ssl::context::asn1);
        context->use_private_key(net::buffer(tls.privateKeyDer), ssl::context::asn1);
        d->tls = std::move(context);
    } catch (const std::exception& error) {
        throw TlsSetupError(error.what());
    }

    raiseDescriptorLimit();
    tcp::endpoint endpoint(net::ip::make_address(address), port);
    auto acceptor = std::make_unique<net::basic_socket_acceptor<tcp, IoExecutor>>(*d->io.front());
    beast::error_code ec;
    // Each step runs only if those before it succeeded, so `ec` keeps the first failure.
    acceptor->open(endpoint.protocol(), ec);
    // Lets a restarted server bind while connections of the previous run linger in TIME_WAIT.
    if (!ec)
        acceptor->set_option(net::socket_base::reuse_address(true), ec);
    if (!ec)
        acceptor->bind(endpoint, ec);
    if (!ec)
        acceptor->listen(256, ec);
    if (ec) {
        // The error's own text is what() already; a message given here would be said twice.
        throw std::system_error(ec.value(), std::generic_category());
    }
    // Read back from the socket, since a requested port of 0 lets the kernel choose one.
    d->port = acceptor->local_endpoint().port();
    d->acceptor = std::move(acceptor);
    d->onFailure = std::move(onFailure);
    // This only queues the first accept; its handler runs once the first io thread does, so `tls`
    // and `onFailure` must be set by now.
    d->accept();

    d->workGuard.emplace(net::make_work_guard(d->work));
    d->documentGuard.emplace(net::make_work_guard(d->documents));
    auto runThread = [this](net::io_context& context, std::string name) {
        d->threads.emplace_back([&context, name = std::move(name)] {
            nameThread(name.c_str());
            context.run();
        });
    };
    for (size_t i = 0; i < d->io.size(); ++i) {
        // Only the first holds the acceptor; the others wait for connections.
        d->ioGuards.emplace_back(net::make_work_guard(*d->io[i]));
        runThread(*d->io[i], "vorrata-http-" + std::to_string(i));
    }
    for (int i = 0; i < d->workCount; ++i) {
        runThread(d->work, "vorrata-work-" + std::to_string(i));
    }
    for (int i = 0; i < d->documentCount; ++i) {
        runThread(d->documents, "vorrata-docs-" + std::to_string(i));
    }
}

// 0 until listen() has bound.
uint16_t HttpServer::boundPort() const noexcept {
    return d->port;
}

// Does nothing the second time, and works when listen() was never called or failed. It must not be
// called on one of the server's own threads, since the join below would then wait for itself.
void HttpServer::stop() {
    if (d->stopped) {
        return;
    }
    d->stopped = true;
    if (d->acceptor) {
        // Posted because the acceptor and the timer are used on the first io thread, and asio
        // objects must not be used from two threads at once.
        net::post(*d->io.front(), [this] {
            beast::error_code ignored;
            d->acceptor->close(ignored);
            d->retry.cancel();
        });
    }
    // Handlers already on the work pool finish their database work; their answers are dropped.
    d->workGuard.reset();
    // Handlers still queued are not started; one already running is waited for in the join.
    d->work.stop();
    d->documentGuard.reset();
    d->documents.stop();
    d->ioGuards.clear();
    for (auto& context : d->io) {
        context->stop();
    }
    for (std::thread& thread : d->threads) {
        thread.join();
    }
    d->threads.clear();
    // Declared outside the locked block so that the entries are destroyed after the mutex is
    // released; a destructor that takes the same mutex then cannot deadlock.
    std::map<const void*, std::shared_ptr<void>> waiting;
    {
        std::lock_guard lock(d->shared.late->mutex);
        d->shared.late->open = false;
        waiting.swap(d->shared.late->waiting);
    }
}

} // namespace vorrata
