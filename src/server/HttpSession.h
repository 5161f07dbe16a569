#pragma once

#include "server/HttpLimits.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <map>
#include <memory>
#include <mutex>

namespace vorrata {

class ConnectionTicket;
class Router;

using HttpIoExecutor = boost::asio::io_context::executor_type;
using HttpSocket = boost::asio::basic_stream_socket<boost::asio::ip::tcp, HttpIoExecutor>;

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

/** What every connection of one server reads; the server outlives them all. */
struct HttpSessionShared {
    const Router& router;
    HttpLimits limits;
    HttpTimeouts timeouts;
    boost::asio::io_context& work;
    boost::asio::io_context& documents;
    std::shared_ptr<LateAnswers> late;
};

/**
 * Runs one accepted connection on the io thread `socket` belongs to, until it closes: TLS, then
 * its requests one after another. `ticket` has taken the connection's first place.
 */
void startHttpSession(HttpSocket socket, boost::asio::ssl::context& tls,
                      const HttpSessionShared& shared, std::unique_ptr<ConnectionTicket> ticket);

} // namespace vorrata
