// A connection's life on its io thread (each io thread runs an io_context of its own, so no
// connection needs a strand): its first bytes (a TLS hello; plain HTTP is told it came to the
// TLS port), the TLS handshake, then a loop of request header, admission, body, handler,
// response. Responses are rendered by hand (we always know the length) and sealed into TLS
// records by the session itself, head and body together, so a response leaves in as few sends
// as its size allows; file bodies are read straight from the descriptor. Every stage arms the
// lowest layer's timer, so a peer that stalls anywhere is closed.
#include "server/HttpSession.h"

#include "base/Log.h"
#include "server/ConnectionPlaces.h"
#include "server/HttpRequestParser.h"
#include "server/HttpResponse.h"
#include "server/Router.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/ssl.hpp>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <ctime>
#include <malloc.h>
#include <optional>
#include <type_traits>
#include <unistd.h>
#include <variant>

namespace vorrata {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

namespace {

using IoExecutor = HttpIoExecutor;
using TcpStream = beast::basic_stream<tcp, IoExecutor, beast::unlimited_rate_policy>;
using TlsStream = ssl::stream<TcpStream>;

// What one send carries at most: the plaintext of several TLS records. A body up to
// kInlineBody is copied behind the head, so a small answer is one record.
constexpr size_t kSendBatch = 128 * 1024;
constexpr size_t kInlineBody = 64 * 1024;
// Buffers a connection keeps between requests; a larger one is given back (see afterResponse).
constexpr size_t kKeptBuffer = 32 * 1024;
// A header is read in steps that start small and grow with what has arrived, so a peer that
// sends little holds little.
constexpr size_t kFirstHeaderRead = 1024;
constexpr size_t kLargestHeaderRead = 16 * 1024;
// A TLS connection's first byte: the record type of its hello.
constexpr unsigned char kTlsHandshakeRecord = 0x16;
// What is read and thrown away before closing: after an ordinary last answer, after a plain
// HTTP request, and after refusing a body the peer may still be sending (enough for a large
// upload refused at its header, as a phone's HTTP stack sends its body before it reads).
constexpr size_t kDrainLimit = 1024 * 1024;
constexpr size_t kPlainLinger = 64 * 1024;
constexpr size_t kRefusedBodyLinger = 48 * 1024 * 1024;
constexpr std::chrono::seconds kRefusedBodyLingerTime{30};
// The longest a lingering close waits for the peer's next bytes.
constexpr std::chrono::seconds kLingerPause{5};
// A request body this large leaves freed memory that the allocator would keep.
constexpr size_t kLargeBody = 1024 * 1024;

const std::string& currentDate() {
    thread_local int64_t cachedSecond = -1;
    thread_local std::string cached;
    int64_t now = static_cast<int64_t>(std::time(nullptr));
    if (now != cachedSecond) {
        cached = httpDate(now);
        cachedSecond = now;
    }
    return cached;
}

/**
 * Where a session seals its answers: a BIO that appends the TLS records to a buffer the session
 * then sends as one write. The TLS stream's own way out holds one record at a time and makes
 * one send of each.
 */
class RecordSink {
public:
    RecordSink() : mBio(BIO_new(method())) {
        if (!mBio) {
            throw std::bad_alloc();
        }
        BIO_set_data(mBio, &mSealed);
        BIO_set_init(mBio, 1);
    }
    ~RecordSink() { BIO_free(mBio); }
    RecordSink(const RecordSink&) = delete;
    RecordSink& operator=(const RecordSink&) = delete;

    /**
     * Seals `size` bytes of application data behind what is already sealed. The connection's
     * own way out is put back before it returns, so its reads, alerts and close go as before.
     * False when TLS refuses (the connection is then unusable).
     */
    bool seal(SSL* ssl, const char* data, size_t size) {
        BIO* wayOut = SSL_get_wbio(ssl);
        BIO_up_ref(wayOut);
        BIO_up_ref(mBio);
        SSL_set0_wbio(ssl, mBio);
        bool sealed = true;
        while (size > 0) {
            size_t written = 0;
            ERR_clear_error();
            if (SSL_write_ex(ssl, data, size, &written) != 1) {
                sealed = false;
                break;
            }
            data += written;
            size -= written;
        }
        SSL_set0_wbio(ssl, wayOut);
        return sealed;
    }

    [[nodiscard]] std::string& sealed() noexcept { return mSealed; }

private:
    static BIO_METHOD* method() {
        static BIO_METHOD* const made = [] {
            BIO_METHOD* records =
                BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "vorrata records");
            BIO_meth_set_write_ex(
                records, [](BIO* bio, const char* data, size_t size, size_t* written) {
                    static_cast<std::string*>(BIO_get_data(bio))->append(data, size);
                    *written = size;
                    return 1;
                });
            BIO_meth_set_ctrl(records, [](BIO*, int command, long, void*) -> long {
                return command == BIO_CTRL_FLUSH ? 1 : 0;
            });
            return records;
        }();
        return made;
    }

    std::string mSealed;
    BIO* mBio;
};

// The allocator keeps what a large request freed in the arena of whichever thread freed it, so
// one large upload would raise the resident size for good; hand the free pages back.
void giveHeapBack() {
    ::malloc_trim(0);
}

// Gives back a buffer's memory when it grew past what a connection keeps between requests.
void trim(std::string& buffer) {
    if (buffer.capacity() > kKeptBuffer) {
        std::string().swap(buffer);
    }
}

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(HttpSocket socket, ssl::context& tls, const HttpSessionShared& shared,
                std::unique_ptr<ConnectionTicket> ticket)
        : mStream(std::move(socket), tls), mShared(shared), mTicket(std::move(ticket)) {}

    ~HttpSession() {
        // The ticket goes before the TLS stream, whose close may still report its state.
        SSL_set_info_callback(mStream.native_handle(), nullptr);
        if (mParser && mParser->request().body.capacity() >= kLargeBody) {
            mParser.reset();
            giveHeapBack();
        }
    }

    void run() {
        std::weak_ptr<HttpSession> weak = weak_from_this();
        auto executor = mStream.get_executor();
        mTicket->setClose([weak, executor] {
            net::post(executor, [weak] {
                if (auto self = weak.lock()) {
                    self->lowest().close();
                }
            });
        });
        net::dispatch(mStream.get_executor(), [self = shared_from_this()] { self->firstBytes(); });
    }

private:
    TcpStream& lowest() { return beast::get_lowest_layer(mStream); }

    // What the peer sends first tells a TLS hello (a handshake record) from a plain HTTP
    // request and from anything else, such as an SSLv2 hello, which no handshake can come of.
    void firstBytes() {
        lowest().expires_after(mShared.timeouts.handshake);
        mPlain.resize(kFirstHeaderRead);
        lowest().async_read_some(
            net::buffer(mPlain), [self = shared_from_this()](beast::error_code ec, size_t n) {
                if (ec || n == 0)
                    return;
                self->mPlain.resize(n);
                auto first = static_cast<unsigned char>(self->mPlain.front());
                if (first == kTlsHandshakeRecord) {
                    self->handshake();
                } else if (first >= 'A' && first <= 'Z') {
                    self->answerPlainHttp();
                } else {
                    self->lowest().close();
                }
            });
    }

    // The server's part of the handshake is done once it has sent its Finished (in TLS 1.3
    // before the peer's last flight, so a peer that has its answer is never still counted as
    // handshaking), or at the latest when the handshake is.
    static void onTlsState(const SSL* ssl, int where, int) {
        if (((where & SSL_CB_ACCEPT_LOOP) && SSL_get_state(ssl) == TLS_ST_SW_FINISHED) ||
            (where & SSL_CB_HANDSHAKE_DONE)) {
            static_cast<ConnectionTicket*>(SSL_get_ex_data(ssl, ticketIndex()))->markHandshaken();
        }
    }

    // Where a connection's TLS state finds its ticket (Asio keeps its own in the app data).
    static int ticketIndex() {
        static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
        return index;
    }

    void handshake() {
        SSL_set_ex_data(mStream.native_handle(), ticketIndex(), mTicket.get());
        SSL_set_info_callback(mStream.native_handle(), &HttpSession::onTlsState);
        mStream.async_handshake(ssl::stream_base::server, net::buffer(mPlain),
                                [self = shared_from_this()](beast::error_code ec, size_t) {
                                    self->mPlain.clear();
                                    trim(self->mPlain);
                                    if (!ec)
                                        self->waitForRequest();
                                });
    }

    // A browser or script that forgot the "https": told so in its own words, then closed.
    void answerPlainHttp() {
        static const std::string kText = "The plain HTTP request was sent to HTTPS port";
        HttpResponse answer;
        answer.status = 400;
        answer.contentType = "text/plain; charset=utf-8";
        answer.body = kText;
        mPlain.clear();
        renderHead(answer, currentDate(), false, mPlain);
        mPlain += kText;
        lowest().expires_after(mShared.timeouts.write);
        net::async_write(lowest(), net::buffer(mPlain),
                         [self = shared_from_this()](beast::error_code ec, size_t) {
                             if (ec)
                                 return;
                             beast::error_code ignored;
                             self->lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
                             self->linger(kPlainLinger, self->mShared.timeouts.tlsShutdown);
                         });
    }

    void waitForRequest() {
        mKey = KeyCheck{};
        mHandler = nullptr;
        mMatch.reset();
        // The parser is made afresh (it cannot be reset); the request's storage goes on.
        HttpRequest previous;
        bool largeBody = false;
        if (mParser) {
            previous = std::move(mParser->request());
            largeBody = previous.body.capacity() >= kLargeBody;
        }
        mParser.emplace(mShared.limits, std::move(previous));
        if (largeBody) {
            giveHeapBack();
        }
        if (mBuffer.size() == 0 && mBuffer.capacity() > kFirstHeaderRead) {
            // What a body or a large header grew it to is not kept while the peer is idle.
            mBuffer.shrink_to_fit();
        }
        if (!holdPreKey(0)) {
            return;
        }
        if (mBuffer.size() > 0) {
            mTicket->setStage(ConnectionStage::Request);
            lowest().expires_after(mShared.timeouts.header);
            parseHeader();
            return;
        }
        mTicket->setStage(ConnectionStage::Waiting);
        lowest().expires_after(mShared.timeouts.idle);
        readHeaderBytes(true);
    }

    // Before the connection has shown a key, what it makes us hold beyond the bare connection
    // (its buffer, and `extra` bytes of body to come) takes places under the connection caps.
    // False, with the connection answered 503 and closing, past a cap.
    bool holdPreKey(uint64_t extra) {
        if (mKeyed) {
            return true;
        }
        uint64_t bytes = mBuffer.capacity() + extra;
        if (mTicket->resize(static_cast<size_t>(1 + bytes / mShared.limits.preKeySlotBytes))) {
            return true;
        }
        send(HttpResponse::empty(503), false);
        return false;
    }

    void readHeaderBytes(bool first) {
        size_t want = std::clamp(mBuffer.size(), kFirstHeaderRead, kLargestHeaderRead);
        // One byte past the limit lets the parser see that the header is too large.
        size_t room = mShared.limits.headerBytes + 1 -
                      std::min<size_t>(mBuffer.size(), mShared.limits.headerBytes);
        auto space = mBuffer.prepare(std::min(want, room));
        if (!holdPreKey(0)) {
            return;
        }
        mStream.async_read_some(space,
                                [self = shared_from_this(), first](beast::error_code ec, size_t n) {
                                    if (ec)
                                        return; // a timeout or the peer left
                                    self->mBuffer.commit(n);
                                    if (first) {
                                        self->mTicket->setStage(ConnectionStage::Request);
                                        self->lowest().expires_after(self->mShared.timeouts.header);
                                    }
                                    self->parseHeader();
                                });
    }

    void parseHeader() {
        beast::error_code ec;
        size_t used = mParser->put(mBuffer.data(), ec);
        if (ec == http::error::need_more) {
            mBuffer.consume(used);
            readHeaderBytes(false);
            return;
        }
        if (ec) {
            onHeader(ec);
            return;
        }
        if (!mParser->is_header_done()) {
            mBuffer.consume(used);
            parseHeader();
            return;
        }
        auto data = mBuffer.data();
        if (HttpRequestParser::foldsALine(
                std::string_view(static_cast<const char*>(data.data()), data.size()), used)) {
            onHeader(http::error::bad_field);
            return;
        }
        mBuffer.consume(used);
        onHeader({});
    }

    // A parse failure is answered; a failure of the connection itself just ends it.
    void answerParseError(beast::error_code ec) {
        if (mParser && mParser->tooDeep()) {
            log("HttpServer", "edits from " + mKey.deviceId +
                                  " nest deeper than a batch of edits; answering 400");
        }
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
        if (!hostIsSound(request)) {
            send(HttpResponse::empty(400), false);
            return;
        }
        mMatch = RouteTable::match(request.method, request.target);
        mHandler = mMatch ? mShared.router.find(mMatch->route) : nullptr;
        if (!mHandler) {
            send(HttpResponse::empty(404), request.keepAlive && !bodyPending);
            return;
        }
        const auto* keyRead = std::get_if<AnswerWithKeyRead>(&mHandler->answer);
        if (keyRead && !bodyPending) {
            lowest().expires_never();
            HttpResponse response =
                answer([&] { return keyRead->admitAndRespond(request, *mMatch, mKey); });
            noteKey();
            send(std::move(response), request.keepAlive);
            return;
        }
        if (std::optional<HttpResponse> refusal = mHandler->admit(request, *mMatch, mKey)) {
            send(std::move(*refusal), request.keepAlive && !bodyPending);
            return;
        }
        noteKey();
        const bool large = RouteTable::takesLargeBody(mMatch->route);
        const uint64_t limit = mShared.limits.bodyBytes;
        if (!large && request.contentLength.value_or(0) > limit) {
            send(HttpResponse::empty(413), false);
            return;
        }
        mParser->reserveBody(mKeyed);
        if (large) {
            // Any size: its head is kept and the rest read through (HttpLimits).
            mParser->keepHead(mShared.limits.editsHeadBytes);
        } else {
            mParser->body_limit(limit);
        }
        // An unkeyed body is held whole until it is answered.
        const uint64_t held = large ? mShared.limits.editsHeadBytes : limit;
        if (bodyPending && !holdPreKey(std::min(request.contentLength.value_or(held), held))) {
            return;
        }
        if (!bodyPending) {
            dispatchHandler();
            return;
        }
        if (expectsContinue(request)) {
            sendContinue();
            return;
        }
        readBody();
    }

    // A peer that asked whether to send its body is told to, once the body may come.
    static bool expectsContinue(const HttpRequest& request) {
        std::optional<std::string> expect = request.field("expect");
        return request.version >= 11 && expect && beast::iequals(*expect, "100-continue");
    }

    void sendContinue() {
        static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        mRecords.sealed().clear();
        if (!mRecords.seal(mStream.native_handle(), kContinue.data(), kContinue.size())) {
            lowest().close();
            return;
        }
        lowest().expires_after(mShared.timeouts.write);
        net::async_write(lowest(), net::buffer(mRecords.sealed()),
                         [self = shared_from_this()](beast::error_code ec, size_t) {
                             if (!ec)
                                 self->readBody();
                         });
    }

    void readBody() {
        lowest().expires_after(mShared.timeouts.body);
        if (RouteTable::takesLargeBody(mMatch->route)) {
            readBodyPiece();
            return;
        }
        http::async_read(mStream, mBuffer, *mParser,
                         [self = shared_from_this()](beast::error_code ec, size_t) {
                             if (ec) {
                                 self->answerParseError(ec);
                                 return;
                             }
                             self->dispatchHandler();
                         });
    }

    // A body of any size takes as long as it keeps coming: each piece gives the next the
    // body's time afresh, so an outbox drains at a phone's pace and one that stalls is closed.
    void readBodyPiece() {
        http::async_read_some(mStream, mBuffer, *mParser,
                              [self = shared_from_this()](beast::error_code ec, size_t) {
                                  if (ec) {
                                      self->answerParseError(ec);
                                      return;
                                  }
                                  if (self->mParser->is_done()) {
                                      self->dispatchHandler();
                                      return;
                                  }
                                  self->lowest().expires_after(self->mShared.timeouts.body);
                                  self->readBodyPiece();
                              });
    }

    // One Host field, as HTTP/1.1 asks of every request (HTTP/1.0 may leave it out); two may
    // name two hosts, and a peer in front of us might have read the other.
    static bool hostIsSound(const HttpRequest& request) {
        size_t hosts = std::count_if(request.fields.begin(), request.fields.end(),
                                     [](const auto& field) {
                                         return beast::iequals(field.first, "host");
                                     });
        return hosts == 1 || (hosts == 0 && request.version < 11);
    }

    // A granted key marks the connection as a paired device's from then on.
    void noteKey() {
        if (mKey.outcome == KeyCheck::Outcome::Granted && !mKeyed) {
            mKeyed = true;
            mTicket->markKeyed();
            // A paired device's connection keeps OpenSSL's record buffers between requests
            // rather than making them anew for each.
            SSL_clear_mode(mStream.native_handle(), SSL_MODE_RELEASE_BUFFERS);
        }
    }

    HttpResponse respond(const RouteResponder& responder) {
        return answer([&] { return responder(RouteRequest{mParser->request(), *mMatch, mKey}); });
    }

    // What `handler` answers, or 500 when it throws.
    template <class Handler> static HttpResponse answer(Handler&& handler) {
        try {
            return handler();
        } catch (const std::exception& error) {
            log("HttpServer", std::string("request failed; answering 500: ") + error.what());
        } catch (...) {
            log("HttpServer", "request failed; answering 500: unknown error");
        }
        return HttpResponse::empty(500);
    }

    net::io_context& pool(WorkLane lane) const {
        return lane == WorkLane::Documents ? mShared.documents : mShared.work;
    }

    // Where and when the route's answer is made, for every kind of answer.
    void dispatchHandler() {
        lowest().expires_never();
        bool keepAlive = mParser->request().keepAlive;
        std::visit(
            [&](const auto& kind) {
                using Kind = std::decay_t<decltype(kind)>;
                if constexpr (std::is_same_v<Kind, AnswerInline> ||
                              std::is_same_v<Kind, AnswerWithKeyRead>) {
                    send(respond(kind.respond), keepAlive);
                } else {
                    // A handler that runs elsewhere (a pairing, say) is not cut short to make
                    // room.
                    mInHandler = true;
                    mTicket->setStage(ConnectionStage::Handler);
                    if constexpr (std::is_same_v<Kind, AnswerOnPool>) {
                        answerOnPool(kind, keepAlive);
                    } else if (kind.pool) {
                        net::post(pool(*kind.pool), [self = shared_from_this(), &kind, keepAlive] {
                            self->respondLater(kind, keepAlive);
                        });
                    } else {
                        respondLater(kind, keepAlive);
                    }
                }
            },
            mHandler->answer);
    }

    void answerOnPool(const AnswerOnPool& onPool, bool keepAlive) {
        net::post(pool(onPool.lane), [self = shared_from_this(), &onPool, keepAlive] {
            self->postAnswer(self->respond(onPool.respond), keepAlive);
        });
    }

    // Hands `response` to the connection's thread, from the thread that made it.
    void postAnswer(HttpResponse response, bool keepAlive) {
        net::post(mStream.get_executor(),
                  [self = shared_from_this(), keepAlive, response = std::move(response)]() mutable {
                      self->send(std::move(response), keepAlive);
                  });
    }

    void respondLater(const AnswerLater& later, bool keepAlive) {
        // Most answers are made before `respond` returns (a song served as stored, say): they go
        // to the connection as an answer on a pool does. Only one made afterwards, on another
        // thread, which may outlive the server, waits in the late answers.
        struct Early {
            std::mutex mutex;
            bool responding = true;
            std::optional<HttpResponse> answer;
        };
        auto early = std::make_shared<Early>();
        std::shared_ptr<LateAnswers> late = mShared.late;
        const void* key = this;
        auto reply = [early, key, keepAlive, late](HttpResponse response) {
            {
                std::lock_guard lock(early->mutex);
                if (early->responding) {
                    // The first answer stands, as it does once it has gone.
                    if (!early->answer) {
                        early->answer = std::move(response);
                    }
                    return;
                }
            }
            std::lock_guard lock(late->mutex);
            auto found = late->waiting.find(key);
            if (!late->open || found == late->waiting.end()) {
                return;
            }
            auto self = std::static_pointer_cast<HttpSession>(found->second);
            late->waiting.erase(found);
            self->postAnswer(std::move(response), keepAlive);
        };
        try {
            later.respond(RouteRequest{mParser->request(), *mMatch, mKey}, reply);
        } catch (const std::exception& error) {
            log("HttpServer", std::string("request failed; answering 500: ") + error.what());
            reply(HttpResponse::empty(500));
        } catch (...) {
            log("HttpServer", "request failed; answering 500: unknown error");
            reply(HttpResponse::empty(500));
        }
        std::optional<HttpResponse> answer;
        {
            std::lock_guard lock(early->mutex);
            early->responding = false;
            answer = std::move(early->answer);
            if (!answer) {
                // Waits for its answer; entered before a reply from elsewhere can look for it.
                std::lock_guard lateLock(late->mutex);
                late->waiting[this] = shared_from_this();
            }
        }
        if (answer) {
            postAnswer(std::move(*answer), keepAlive);
        }
    }

    void send(HttpResponse response, bool keepAlive) {
        if (mInHandler) {
            mInHandler = false;
            mTicket->setStage(ConnectionStage::Request);
        }
        mKeepAlive = keepAlive && !response.close;
        // A body the peer may still be sending was refused or cut short.
        mBodyUnread = !mKeepAlive && mParser && !mParser->is_done();
        mResponse = std::move(response);
        mPlain.clear();
        renderHead(mResponse, currentDate(), mKeepAlive, mPlain);
        mBodySent = 0;
        // A small body goes behind the head, in its record. A large one (a whole library's
        // document) is sealed where it stands, never copied.
        if (!mResponse.file && !mResponse.sharedBody && mResponse.body.size() <= kInlineBody) {
            mPlain += mResponse.body;
            mBodySent = mResponse.body.size();
        }
        if (mResponse.contentLength() > mBodySent) {
            mRecords.sealed().reserve(kSendBatch + kSendBatch / 64 + 1024);
        }
        sendBatch();
    }

    // Seals the next part of the response (the head with the start of the body first) and
    // sends it in one write; the write of the last part ends the response.
    void sendBatch() {
        mRecords.sealed().clear();
        uint64_t length = mResponse.contentLength();
        bool sealed;
        if (mResponse.file && mBodySent < length) {
            sealed = sealFileBatch(length);
        } else {
            sealed = mPlain.empty() ||
                     mRecords.seal(mStream.native_handle(), mPlain.data(), mPlain.size());
            mPlain.clear();
            if (sealed && mBodySent < length) {
                const std::string& body =
                    mResponse.sharedBody ? *mResponse.sharedBody : mResponse.body;
                size_t piece =
                    static_cast<size_t>(std::min<uint64_t>(kSendBatch, length - mBodySent));
                sealed = mRecords.seal(mStream.native_handle(), body.data() + mBodySent, piece);
                mBodySent += piece;
            }
        }
        if (!sealed) {
            lowest().close();
            return;
        }
        bool last = mBodySent == length;
        lowest().expires_after(mShared.timeouts.write);
        net::async_write(lowest(), net::buffer(mRecords.sealed()),
                         [self = shared_from_this(), last](beast::error_code ec, size_t) {
                             if (ec)
                                 return;
                             if (last)
                                 self->afterResponse();
                             else
                                 self->sendBatch();
                         });
    }

    // The file's next bytes, behind the head when it has not gone yet, sealed as one piece.
    // False when the file shrank (or failed) after its length was promised: the length can no
    // longer be met, so the connection ends.
    bool sealFileBatch(uint64_t length) {
        // The bytes are sealed before this returns, so the io thread's one buffer serves all
        // of its connections.
        thread_local std::unique_ptr<char[]> batch(new char[kSendBatch]);
        size_t filled = 0;
        if (mPlain.size() < kSendBatch) {
            std::copy(mPlain.begin(), mPlain.end(), batch.get());
            filled = mPlain.size();
        } else if (!mRecords.seal(mStream.native_handle(), mPlain.data(), mPlain.size())) {
            return false;
        }
        mPlain.clear();
        size_t want =
            static_cast<size_t>(std::min<uint64_t>(kSendBatch - filled, length - mBodySent));
        ssize_t got;
        do {
            got = ::pread(mResponse.file->fd(), batch.get() + filled, want,
                          static_cast<off_t>(mBodySent));
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            return false;
        }
        mBodySent += static_cast<uint64_t>(got);
        return mRecords.seal(mStream.native_handle(), batch.get(),
                             filled + static_cast<size_t>(got));
    }

    void afterResponse() {
        mResponse = HttpResponse{};
        // A device that fetches files fetches many: its connection keeps the room to seal them
        // (one batch). Before a key, nothing large is kept while the peer is idle.
        if (!mKeyed) {
            trim(mRecords.sealed());
        }
        trim(mPlain);
        if (mKeepAlive) {
            waitForRequest();
            return;
        }
        mTicket->setStage(ConnectionStage::Closing);
        lowest().expires_after(mShared.timeouts.tlsShutdown);
        mStream.async_shutdown([self = shared_from_this()](beast::error_code) {
            beast::error_code ignored;
            self->lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
            if (self->mBodyUnread) {
                self->linger(kRefusedBodyLinger, kRefusedBodyLingerTime);
            } else {
                self->linger(kDrainLimit, self->mShared.timeouts.tlsShutdown);
            }
        });
    }

    // A peer may still be sending what was refused unread. Closing on unread bytes resets the
    // connection, and a reset can destroy the answer before the peer reads it, so the bytes
    // are read and thrown away, without parsing, until the peer stops, `bytes` have come or
    // `time` is up; then the socket closes.
    void linger(size_t bytes, std::chrono::steady_clock::duration time) {
        mLingerLeft = bytes;
        mLingerUntil = std::chrono::steady_clock::now() + time;
        lingerRead();
    }

    void lingerRead() {
        auto left = mLingerUntil - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            lowest().close();
            return;
        }
        lowest().expires_after(std::min<std::chrono::steady_clock::duration>(left, kLingerPause));
        mPlain.resize(16 * 1024);
        lowest().async_read_some(net::buffer(mPlain),
                                 [self = shared_from_this()](beast::error_code ec, size_t n) {
                                     if (ec || n >= self->mLingerLeft) {
                                         self->lowest().close();
                                         return;
                                     }
                                     self->mLingerLeft -= n;
                                     self->lingerRead();
                                 });
    }

    TlsStream mStream;
    const HttpSessionShared& mShared;
    std::unique_ptr<ConnectionTicket> mTicket;
    /** A request of this connection showed a granted key. */
    bool mKeyed = false;
    beast::flat_buffer mBuffer;
    std::optional<HttpRequestParser> mParser;
    std::optional<RouteMatch> mMatch;
    const RouteHandler* mHandler = nullptr;
    KeyCheck mKey;
    HttpResponse mResponse;
    /** What is still to be sealed of the response: its head, and a small body behind it. */
    std::string mPlain;
    RecordSink mRecords;
    bool mKeepAlive = false;
    uint64_t mBodySent = 0;
    bool mBodyUnread = false;
    /** The request's handler runs on a pool, or answers later (see ConnectionPlaces). */
    bool mInHandler = false;
    size_t mLingerLeft = 0;
    std::chrono::steady_clock::time_point mLingerUntil;
};

} // namespace

void startHttpSession(HttpSocket socket, boost::asio::ssl::context& tls,
                      const HttpSessionShared& shared, std::unique_ptr<ConnectionTicket> ticket) {
    std::make_shared<HttpSession>(std::move(socket), tls, shared, std::move(ticket))->run();
}

} // namespace vorrata
