// Each connection is a Session on its own strand: TLS handshake, then a loop of request
// header, admission, body, handler, response. Responses are rendered by hand (we always know
// the length) and file bodies go out 64 KiB at a time straight from the descriptor. Every
// stage arms the lowest layer's timer, so a peer that stalls anywhere is closed.
#include "server/HttpServer.h"

#include "base/Log.h"
#include "server/HttpRequestParser.h"
#include "server/HttpResponse.h"
#include "server/Router.h"
#include "server/ServerTLS.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/ssl.hpp>

#include <atomic>
#include <map>
#include <mutex>
#include <ctime>
#include <optional>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vorrata {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

namespace {

constexpr size_t kFileChunk = 64 * 1024;

std::string currentDate() {
    thread_local int64_t cachedSecond = -1;
    thread_local std::string cached;
    int64_t now = static_cast<int64_t>(std::time(nullptr));
    if (now != cachedSecond) {
        cached = httpDate(now);
        cachedSecond = now;
    }
    return cached;
}

void nameThread(const char* name) {
    pthread_setname_np(pthread_self(), name);
}

/**
 * Whether the io context still takes work. An answer that comes late from another pool posts
 * to the connection only while it does, under the lock that stop() takes before the context
 * goes.
 */
struct LateAnswers {
    std::mutex mutex;
    bool open = true;
    // The connections waiting for an answer, kept alive here rather than by the answer, which
    // may outlive the server: a connection must go while its io context still exists.
    std::map<const void*, std::shared_ptr<void>> waiting;
};

struct Shared {
    const Router& router;
    HttpLimits limits;
    HttpTimeouts timeouts;
    net::io_context& work;
    std::shared_ptr<LateAnswers> late;
};

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, ssl::context& tls, const Shared& shared)
        : mStream(std::move(socket), tls), mShared(shared) {}

    void run() {
        net::dispatch(mStream.get_executor(), [self = shared_from_this()] { self->handshake(); });
    }

private:
    beast::tcp_stream& lowest() { return beast::get_lowest_layer(mStream); }

    void handshake() {
        lowest().expires_after(mShared.timeouts.handshake);
        mStream.async_handshake(ssl::stream_base::server,
                                [self = shared_from_this()](beast::error_code ec) {
                                    if (!ec)
                                        self->waitForRequest();
                                });
    }

    void waitForRequest() {
        mKey = KeyCheck{};
        mHandler = nullptr;
        mMatch.reset();
        if (mBuffer.size() > 0) {
            readHeader();
            return;
        }
        lowest().expires_after(mShared.timeouts.idle);
        mStream.async_read_some(mBuffer.prepare(4096),
                                [self = shared_from_this()](beast::error_code ec, size_t n) {
                                    if (ec)
                                        return; // idle timeout or the peer left
                                    self->mBuffer.commit(n);
                                    self->readHeader();
                                });
    }

    void readHeader() {
        mParser.emplace(mShared.limits);
        lowest().expires_after(mShared.timeouts.header);
        http::async_read_header(
            mStream, mBuffer, *mParser,
            [self = shared_from_this()](beast::error_code ec, size_t) { self->onHeader(ec); });
    }

    // A parse failure is answered; a failure of the connection itself just ends it.
    void answerParseError(beast::error_code ec) {
        if (std::optional<int> status = HttpRequestParser::statusFor(ec)) {
            send(HttpResponse::empty(*status), false);
        }
    }

    void onHeader(beast::error_code ec) {
        if (ec) {
            answerParseError(ec);
            return;
        }
        HttpRequest& request = mParser->request();
        bool bodyPending = !mParser->is_done();
        mMatch = RouteTable::match(request.method, request.target);
        mHandler = mMatch ? mShared.router.find(mMatch->route) : nullptr;
        if (!mHandler) {
            send(HttpResponse::empty(404), request.keepAlive && !bodyPending);
            return;
        }
        std::shared_ptr<void> held;
        if (mHandler->holdForAnswer && !bodyPending && !mHandler->onWorkPool &&
            !mHandler->respondLater) {
            held = mHandler->holdForAnswer();
        }
        if (std::optional<HttpResponse> refusal = mHandler->admit(request, *mMatch, mKey)) {
            held.reset();
            send(std::move(*refusal), request.keepAlive && !bodyPending);
            return;
        }
        uint64_t limit = RouteTable::takesLargeBody(mMatch->route) ? mShared.limits.editsBodyBytes
                                                                   : mShared.limits.bodyBytes;
        if (request.contentLength.value_or(0) > limit) {
            held.reset();
            send(HttpResponse::empty(413), false);
            return;
        }
        mParser->body_limit(limit);
        if (!bodyPending) {
            dispatchHandler(std::move(held));
            return;
        }
        lowest().expires_after(mShared.timeouts.body);
        http::async_read(mStream, mBuffer, *mParser,
                         [self = shared_from_this()](beast::error_code ec, size_t) {
                             if (ec) {
                                 self->answerParseError(ec);
                                 return;
                             }
                             self->dispatchHandler();
                         });
    }

    HttpResponse respond() {
        try {
            return mHandler->respond(RouteRequest{mParser->request(), *mMatch, mKey});
        } catch (const std::exception& error) {
            log("SyncServer", std::string("request failed; answering 500: ") + error.what());
        } catch (...) {
            log("SyncServer", "request failed; answering 500: unknown error");
        }
        return HttpResponse::empty(500);
    }

    // `held` (see RouteHandler::holdForAnswer) lasts until an inline answer is made.
    void dispatchHandler(std::shared_ptr<void> held = {}) {
        lowest().expires_never();
        bool keepAlive = mParser->request().keepAlive;
        if (mHandler->respondLater) {
            respondLater(keepAlive);
            return;
        }
        if (!mHandler->onWorkPool) {
            HttpResponse response = respond();
            held.reset();
            send(std::move(response), keepAlive);
            return;
        }
        net::post(mShared.work, [self = shared_from_this(), keepAlive] {
            HttpResponse response = self->respond();
            net::post(self->mStream.get_executor(),
                      [self, keepAlive, response = std::move(response)]() mutable {
                          self->send(std::move(response), keepAlive);
                      });
        });
    }

    void respondLater(bool keepAlive) {
        std::shared_ptr<LateAnswers> late = mShared.late;
        {
            std::lock_guard lock(late->mutex);
            late->waiting[this] = shared_from_this();
        }
        const void* key = this;
        auto reply = [key, keepAlive, late](HttpResponse response) {
            std::lock_guard lock(late->mutex);
            auto found = late->waiting.find(key);
            if (!late->open || found == late->waiting.end()) {
                return;
            }
            auto self = std::static_pointer_cast<Session>(found->second);
            late->waiting.erase(found);
            net::post(self->mStream.get_executor(),
                      [self, keepAlive, response = std::move(response)]() mutable {
                          self->send(std::move(response), keepAlive);
                      });
        };
        try {
            mHandler->respondLater(RouteRequest{mParser->request(), *mMatch, mKey}, reply);
        } catch (const std::exception& error) {
            log("SyncServer", std::string("request failed; answering 500: ") + error.what());
            reply(HttpResponse::empty(500));
        } catch (...) {
            log("SyncServer", "request failed; answering 500: unknown error");
            reply(HttpResponse::empty(500));
        }
    }

    void send(HttpResponse response, bool keepAlive) {
        mKeepAlive = keepAlive && !response.close;
        mResponse = std::move(response);
        mHead = renderHead(mResponse, currentDate(), mKeepAlive);
        // One buffer makes one TLS record and one send, so a small body goes behind the head.
        // A large one (a whole library's document) is written after the head as it stands: it
        // is not moved to make room.
        if (!mResponse.file && mResponse.body.size() <= kFileChunk) {
            mHead += mResponse.body;
            mResponse.body.clear();
        }
        lowest().expires_after(mShared.timeouts.write);
        net::async_write(mStream, net::buffer(mHead),
                         [self = shared_from_this()](beast::error_code ec, size_t) {
                             if (ec)
                                 return;
                             if (self->mResponse.file) {
                                 self->mFileSent = 0;
                                 self->sendFileChunk();
                             } else if (!self->mResponse.body.empty()) {
                                 self->sendBody();
                             } else {
                                 self->afterResponse();
                             }
                         });
    }

    void sendBody() {
        lowest().expires_after(mShared.timeouts.write);
        net::async_write(mStream, net::buffer(mResponse.body),
                         [self = shared_from_this()](beast::error_code ec, size_t) {
                             if (!ec)
                                 self->afterResponse();
                         });
    }

    void sendFileChunk() {
        const ResponseFile& file = *mResponse.file;
        if (mFileSent == file.size()) {
            afterResponse();
            return;
        }
        mChunk.resize(kFileChunk);
        size_t want = static_cast<size_t>(std::min<uint64_t>(kFileChunk, file.size() - mFileSent));
        ssize_t got;
        do {
            got = ::pread(file.fd(), mChunk.data(), want, static_cast<off_t>(mFileSent));
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            // The file shrank (or failed) after its length went out: the promised length can
            // no longer be met, so the connection ends.
            lowest().close();
            return;
        }
        mFileSent += static_cast<uint64_t>(got);
        lowest().expires_after(mShared.timeouts.write);
        net::async_write(mStream, net::buffer(mChunk.data(), static_cast<size_t>(got)),
                         [self = shared_from_this()](beast::error_code ec, size_t) {
                             if (!ec)
                                 self->sendFileChunk();
                         });
    }

    void afterResponse() {
        mResponse = HttpResponse{};
        if (mKeepAlive) {
            waitForRequest();
            return;
        }
        lowest().expires_after(mShared.timeouts.tlsShutdown);
        mStream.async_shutdown([self = shared_from_this()](beast::error_code) {
            beast::error_code ignored;
            self->lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
            self->lowest().expires_after(self->mShared.timeouts.tlsShutdown);
            self->drain();
        });
    }

    // A peer may still be sending what was refused unread. Closing on unread bytes resets the
    // connection, and a reset can destroy the answer before the peer reads it, so for a short
    // while the bytes are read and thrown away, without parsing, before the socket closes.
    void drain() {
        constexpr size_t kDrainLimit = 1024 * 1024;
        mChunk.resize(16 * 1024);
        lowest().async_read_some(net::buffer(mChunk),
                                 [self = shared_from_this()](beast::error_code ec, size_t n) {
                                     self->mDrained += n;
                                     if (ec || self->mDrained > kDrainLimit) {
                                         self->lowest().close();
                                         return;
                                     }
                                     self->drain();
                                 });
    }

    beast::ssl_stream<beast::tcp_stream> mStream;
    const Shared& mShared;
    beast::flat_buffer mBuffer;
    std::optional<HttpRequestParser> mParser;
    std::optional<RouteMatch> mMatch;
    const RouteHandler* mHandler = nullptr;
    KeyCheck mKey;
    HttpResponse mResponse;
    std::string mHead;
    bool mKeepAlive = false;
    std::vector<char> mChunk;
    uint64_t mFileSent = 0;
    size_t mDrained = 0;
};

} // namespace

struct HttpServer::State {
    State(const Router& router, HttpLimits limits, HttpTimeouts timeouts, int ioThreads,
          int workThreads)
        : io(ioThreads), shared{router, limits, timeouts, work, std::make_shared<LateAnswers>()},
          ioCount(ioThreads), workCount(workThreads) {}

    void accept() {
        acceptor->async_accept(
            net::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
                if (ec == net::error::operation_aborted || !acceptor->is_open()) {
                    return;
                }
                if (ec) {
                    if (ec == net::error::no_descriptors || ec.value() == ENFILE ||
                        ec == net::error::connection_aborted) {
                        retry.expires_after(std::chrono::milliseconds(100));
                        retry.async_wait([this](beast::error_code waited) {
                            if (!waited)
                                accept();
                        });
                        return;
                    }
                    if (!failed.exchange(true) && onFailure) {
                        onFailure(ec.message());
                    }
                    return;
                }
                beast::error_code ignored;
                socket.set_option(tcp::no_delay(true), ignored);
                std::make_shared<Session>(std::move(socket), *tls, shared)->run();
                accept();
            });
    }

    net::io_context io;
    net::io_context work;
    Shared shared;
    int ioCount;
    int workCount;
    std::unique_ptr<ssl::context> tls;
    std::unique_ptr<tcp::acceptor> acceptor;
    net::steady_timer retry{io};
    std::optional<net::executor_work_guard<net::io_context::executor_type>> workGuard;
    std::vector<std::thread> threads;
    std::function<void(const std::string&)> onFailure;
    std::atomic<bool> failed{false};
    std::atomic<uint16_t> port{0};
    bool stopped = false;
};

HttpServer::HttpServer(const Router& router, HttpLimits limits, HttpTimeouts timeouts,
                       int ioThreads, int workThreads)
    : d(std::make_unique<State>(router, limits, timeouts, std::max(1, ioThreads),
                                std::max(1, workThreads))) {}

HttpServer::~HttpServer() {
    stop();
}

void HttpServer::listen(const std::string& address, uint16_t port, const ServerTLS& tls,
                        std::function<void(const std::string&)> onFailure) {
    try {
        auto context = std::make_unique<ssl::context>(ssl::context::tls_server);
        context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                             ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                             ssl::context::no_tlsv1_1);
        context->use_certificate(net::buffer(tls.certificateDer), ssl::context::asn1);
        context->use_private_key(net::buffer(tls.privateKeyDer), ssl::context::asn1);
        d->tls = std::move(context);
    } catch (const std::exception& error) {
        throw TlsSetupError(error.what());
    }

    tcp::endpoint endpoint(net::ip::make_address(address), port);
    auto acceptor = std::make_unique<tcp::acceptor>(d->io);
    beast::error_code ec;
    acceptor->open(endpoint.protocol(), ec);
    if (!ec)
        acceptor->set_option(net::socket_base::reuse_address(true), ec);
    if (!ec)
        acceptor->bind(endpoint, ec);
    if (!ec)
        acceptor->listen(256, ec);
    if (ec) {
        throw std::system_error(ec.value(), std::generic_category(), ec.message());
    }
    d->port = acceptor->local_endpoint().port();
    d->acceptor = std::move(acceptor);
    d->onFailure = std::move(onFailure);
    d->accept();

    d->workGuard.emplace(net::make_work_guard(d->work));
    for (int i = 0; i < d->ioCount; ++i) {
        d->threads.emplace_back([this, i] {
            std::string name = "vorrata-http-" + std::to_string(i);
            nameThread(name.c_str());
            d->io.run();
        });
    }
    for (int i = 0; i < d->workCount; ++i) {
        d->threads.emplace_back([this, i] {
            std::string name = "vorrata-work-" + std::to_string(i);
            nameThread(name.c_str());
            d->work.run();
        });
    }
}

uint16_t HttpServer::boundPort() const noexcept {
    return d->port;
}

void HttpServer::stop() {
    if (d->stopped) {
        return;
    }
    d->stopped = true;
    if (d->acceptor) {
        net::post(d->io, [this] {
            beast::error_code ignored;
            d->acceptor->close(ignored);
            d->retry.cancel();
        });
    }
    // Handlers already on the work pool finish their database work; their answers are dropped.
    d->workGuard.reset();
    d->work.stop();
    d->io.stop();
    for (std::thread& thread : d->threads) {
        thread.join();
    }
    d->threads.clear();
    std::map<const void*, std::shared_ptr<void>> waiting;
    {
        std::lock_guard lock(d->shared.late->mutex);
        d->shared.late->open = false;
        waiting.swap(d->shared.late->waiting);
    }
}

} // namespace vorrata
