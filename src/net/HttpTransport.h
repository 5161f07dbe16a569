#pragma once

#include "net/HttpRequest.h"

#include <qcoro/qcorotask.h>

#include <stop_token>

namespace vorrata {

/**
 * Sends HTTP requests for the online clients, which build requests and read responses but never
 * touch the network themselves, so tests and tools can put any transport behind them.
 */
class HttpTransport {
public:
    virtual ~HttpTransport() = default;

    /**
     * Sends one request and completes with the response of any status, or with why there is
     * none. A stop requested on `stop` ends the request with HttpError::Cancelled. Never throws
     * but bad_alloc. Call only on the thread the transport belongs to.
     */
    virtual QCoro::Task<HttpResult> send(HttpRequest request, std::stop_token stop) = 0;
};

} // namespace vorrata
