#include "server/HttpRequestParser.h"

#include <boost/beast/http/error.hpp>

namespace vorrata {

namespace http = boost::beast::http;

HttpRequestParser::HttpRequestParser(const HttpLimits& limits) : mFieldLimit(limits.headerFields) {
    header_limit(limits.headerBytes);
    // The largest body any route takes; the session lowers it once the route is known.
    body_limit(limits.editsBodyBytes);
}

std::optional<int> HttpRequestParser::statusFor(boost::beast::error_code error) {
    if (error == http::error::header_limit) {
        return 431;
    }
    if (error == http::error::body_limit) {
        return 413;
    }
    if (error.category() == http::make_error_code(http::error::bad_method).category() &&
        error != http::error::end_of_stream && error != http::error::partial_message &&
        error != http::error::need_more) {
        return 400;
    }
    return std::nullopt;
}

void HttpRequestParser::on_request_impl(http::verb, string_view method, string_view target,
                                        int version, error_code&) {
    mRequest.method.assign(method.data(), method.size());
    mRequest.target.assign(target.data(), target.size());
    mRequest.version = version;
}

void HttpRequestParser::on_response_impl(int, string_view, int, error_code& ec) {
    ec = http::error::bad_version;
}

void HttpRequestParser::on_field_impl(http::field, string_view name, string_view value,
                                      error_code& ec) {
    if (mRequest.fields.size() >= mFieldLimit) {
        ec = http::error::header_limit;
        return;
    }
    mRequest.fields.emplace_back(std::string(name.data(), name.size()),
                                 std::string(value.data(), value.size()));
}

void HttpRequestParser::on_header_impl(error_code&) {
    mRequest.keepAlive = keep_alive();
    mRequest.hasBody = chunked() || content_length().value_or(0) > 0;
    if (auto length = content_length()) {
        mRequest.contentLength = *length;
    }
}

void HttpRequestParser::on_body_init_impl(const boost::optional<std::uint64_t>& length,
                                          error_code&) {
    if (length && *length <= 16 * 1024 * 1024) {
        mRequest.body.reserve(static_cast<size_t>(*length));
    }
}

std::size_t HttpRequestParser::on_body_impl(string_view body, error_code&) {
    mRequest.body.append(body.data(), body.size());
    return body.size();
}

std::size_t HttpRequestParser::on_chunk_body_impl(std::uint64_t, string_view body, error_code&) {
    mRequest.body.append(body.data(), body.size());
    return body.size();
}

} // namespace vorrata
