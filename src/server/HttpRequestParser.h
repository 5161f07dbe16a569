#pragma once

#include "base/JsonValueCounter.h"
#include "server/HttpLimits.h"
#include "server/HttpRequest.h"

#include <boost/beast/http/basic_parser.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace vorrata {

/**
 * Beast's request parser filling an HttpRequest, with a cap on the number of fields (Beast only
 * caps their bytes). Past the cap, or past the header bytes, it fails with
 * http::error::header_limit. A request is framed one way only: a Transfer-Encoding that is not
 * exactly "chunked", one beside a Content-Length, or one on an HTTP/1.0 request fails with
 * http::error::bad_transfer_encoding. One parser per request; one thread at a time.
 *
 * A connection hands each new parser the request the last one filled, so the storage of its
 * target and fields is used again rather than made anew for every request.
 */
class HttpRequestParser : public boost::beast::http::basic_parser<true> {
public:
    explicit HttpRequestParser(const HttpLimits& limits, HttpRequest reuse = {});

    /**
     * The status that answers a failed parse: 431 for a header past its limits, 413 for a body
     * past its limit, 400 for anything that is not HTTP; absent for a failure of the connection
     * itself (end of stream, timeout), which is not answered.
     */
    [[nodiscard]] static std::optional<int> statusFor(boost::beast::error_code error);

    /**
     * Whether a complete header, the first `headerBytes` of `data`, folds a field over several
     * lines (obs-fold), which a request must not do.
     */
    [[nodiscard]] static bool foldsALine(std::string_view data, size_t headerBytes);

    /**
     * Whether the body's room is taken at once from its announced length (for a keyed
     * request) or grows only as bytes arrive. Before the body; off at first.
     */
    void reserveBody(bool atOnce) noexcept { mReserveBody = atOnce; }

    /**
     * For a JSON body of any size: keeps its first `headBytes` in the request's body and lets
     * the rest go as it arrives (counted in HttpRequest::unkeptBodyBytes), while its nesting is
     * followed; nested past the depth any JSON read here may have, the parse fails with
     * http::error::unexpected_body, answered 400, before the rest is read. Before the body.
     */
    void keepHead(uint64_t headBytes);

    /** Whether the parse failed for nesting too deep. */
    [[nodiscard]] bool tooDeep() const noexcept { return mCounter && mCounter->exceeded(); }

    /** The request read so far; complete once is_done(). */
    [[nodiscard]] HttpRequest& request() noexcept { return mRequest; }

private:
    using error_code = boost::beast::error_code;
    using string_view = boost::beast::string_view;

    void on_request_impl(boost::beast::http::verb, string_view method, string_view target,
                         int version, error_code& ec) override;
    void on_response_impl(int, string_view, int, error_code& ec) override;
    void on_field_impl(boost::beast::http::field, string_view name, string_view value,
                       error_code& ec) override;
    void on_header_impl(error_code& ec) override;
    void on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code& ec) override;
    std::size_t on_body_impl(string_view body, error_code& ec) override;
    void on_chunk_header_impl(std::uint64_t, string_view, error_code&) override {}
    std::size_t on_chunk_body_impl(std::uint64_t, string_view body, error_code& ec) override;
    void on_finish_impl(error_code&) override {}

    HttpRequest mRequest;
    /** The fields read so far; `mRequest.fields` may hold more, left from an earlier request. */
    size_t mFields = 0;
    uint32_t mFieldLimit;
    bool mReserveBody = false;
    std::optional<JsonValueCounter> mCounter;
    std::optional<uint64_t> mHeadBytes;
    void takeBody(string_view body, error_code& ec);
    /** Every Transfer-Encoding field's value, in order; absent when there is none. */
    std::optional<std::string> mTransferCodings;
};

} // namespace vorrata
