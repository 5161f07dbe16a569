#include "server/HttpRequestParser.h"

#include "base/BoundedJson.h"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>

#include <algorithm>
#include <limits>

namespace vorrata {

namespace http = boost::beast::http;

namespace {

// Whether a Transfer-Encoding list names "chunked" once and nothing else (empty list elements
// and the blanks around them aside).
bool onlyChunked(std::string_view codings) {
    int named = 0;
    bool chunked = false;
    while (!codings.empty()) {
        size_t comma = codings.find(',');
        std::string_view coding = codings.substr(0, comma);
        codings = comma == std::string_view::npos ? std::string_view{} : codings.substr(comma + 1);
        while (!coding.empty() && (coding.front() == ' ' || coding.front() == '\t'))
            coding.remove_prefix(1);
        while (!coding.empty() && (coding.back() == ' ' || coding.back() == '\t'))
            coding.remove_suffix(1);
        if (coding.empty()) {
            continue;
        }
        ++named;
        chunked = coding.size() == 7 && boost::beast::iequals(coding, "chunked");
    }
    return named == 1 && chunked;
}

} // namespace

HttpRequestParser::HttpRequestParser(const HttpLimits& limits, HttpRequest reuse)
    : mRequest(std::move(reuse)), mFieldLimit(limits.headerFields) {
    // A large body's room is not kept for the next request.
    constexpr size_t kKeptBody = 64 * 1024;
    mRequest.method.clear();
    mRequest.target.clear();
    mRequest.version = 11;
    if (mRequest.body.capacity() > kKeptBody) {
        std::string().swap(mRequest.body);
    }
    mRequest.body.clear();
    mRequest.keepAlive = true;
    mRequest.hasBody = false;
    mRequest.contentLength.reset();
    mRequest.unkeptBodyBytes = 0;
    header_limit(limits.headerBytes);
    // The session sets the body's limit once the route is known: a length past it is answered
    // after the route's admission, which may refuse the request first.
    body_limit(boost::none);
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

void HttpRequestParser::on_field_impl(http::field field, string_view name, string_view value,
                                      error_code& ec) {
    if (mFields >= mFieldLimit) {
        ec = http::error::header_limit;
        return;
    }
    if (field == http::field::transfer_encoding) {
        if (mTransferCodings) {
            *mTransferCodings += ',';
        } else {
            mTransferCodings.emplace();
        }
        mTransferCodings->append(value.data(), value.size());
    }
    if (mFields < mRequest.fields.size()) {
        mRequest.fields[mFields].first.assign(name.data(), name.size());
        mRequest.fields[mFields].second.assign(value.data(), value.size());
    } else {
        mRequest.fields.emplace_back(std::string(name.data(), name.size()),
                                     std::string(value.data(), value.size()));
    }
    ++mFields;
}

bool HttpRequestParser::foldsALine(std::string_view data, size_t headerBytes) {
    std::string_view header = data.substr(0, headerBytes);
    for (size_t at = header.find('\n'); at != std::string_view::npos && at + 1 < header.size();
         at = header.find('\n', at + 1)) {
        if (header[at + 1] == ' ' || header[at + 1] == '\t') {
            return true;
        }
    }
    return false;
}

void HttpRequestParser::on_header_impl(error_code& ec) {
    mRequest.fields.resize(mFields);
    // Only one framing is understood, so anything else is refused rather than read as "no
    // body": a peer and a proxy in front of us must never disagree on where a request ends.
    if (mTransferCodings &&
        (!onlyChunked(*mTransferCodings) || content_length() || mRequest.version < 11)) {
        ec = http::error::bad_transfer_encoding;
        return;
    }
    mRequest.keepAlive = keep_alive();
    mRequest.hasBody = chunked() || content_length().value_or(0) > 0;
    if (auto length = content_length()) {
        mRequest.contentLength = *length;
    }
}

void HttpRequestParser::on_body_init_impl(const boost::optional<std::uint64_t>& length,
                                          error_code&) {
    // A body past the limit was refused before this; a head is all of a large one kept.
    if (mReserveBody && length) {
        mRequest.body.reserve(static_cast<size_t>(std::min(*length, mHeadBytes.value_or(*length))));
    }
}

void HttpRequestParser::keepHead(uint64_t headBytes) {
    // Only the nesting is bounded: the values past the head cost nothing kept.
    mCounter.emplace(std::numeric_limits<uint64_t>::max(), JsonBounds{}.maxDepth);
    mHeadBytes = headBytes;
}

void HttpRequestParser::takeBody(string_view body, error_code& ec) {
    if (mCounter && !mCounter->feed(std::string_view(body.data(), body.size()))) {
        ec = http::error::unexpected_body;
        return;
    }
    size_t kept = body.size();
    if (mHeadBytes) {
        const uint64_t room = *mHeadBytes - std::min<uint64_t>(*mHeadBytes, mRequest.body.size());
        kept = static_cast<size_t>(std::min<uint64_t>(room, body.size()));
        mRequest.unkeptBodyBytes += body.size() - kept;
    }
    mRequest.body.append(body.data(), kept);
}

std::size_t HttpRequestParser::on_body_impl(string_view body, error_code& ec) {
    takeBody(body, ec);
    return body.size();
}

std::size_t HttpRequestParser::on_chunk_body_impl(std::uint64_t, string_view body, error_code& ec) {
    takeBody(body, ec);
    return body.size();
}

} // namespace vorrata
