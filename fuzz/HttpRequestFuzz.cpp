// Bytes from the network through everything the server does with a request before a handler:
// the header and body parse with the server's limits, the route table, the parameter decoding
// and the bearer parse. Each input ends in a route or in one of the answers 400, 404, 413, 431.
#include "server/DeviceKeyCheck.h"
#include "server/HttpRequestParser.h"
#include "server/RouteTable.h"

#include <boost/beast/core/buffers_range.hpp>

#include <cstdlib>

using namespace vorrata;

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

void checkToken(const std::optional<std::string>& token) {
    if (!token)
        return;
    check(!token->empty());
    check(token->front() != ' ' && token->front() != '\t');
    check(token->back() != ' ' && token->back() != '\t');
}

// Feeds `input` from `used` on; false when the parse failed (its answer checked).
bool feed(HttpRequestParser& parser, std::string_view input, size_t& used) {
    boost::beast::error_code error;
    while (used < input.size() && !parser.is_done()) {
        size_t n = parser.put(boost::asio::buffer(input.data() + used, input.size() - used), error);
        if (error == boost::beast::http::error::need_more) {
            error = {};
            if (n == 0)
                break;
        }
        if (error)
            break;
        used += n;
        if (n == 0 || (!parser.eager() && parser.is_header_done()))
            break;
    }
    if (error) {
        std::optional<int> status = HttpRequestParser::statusFor(error);
        check(!status || *status == 400 || *status == 413 || *status == 431);
        return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HttpLimits limits;
    limits.headerBytes = 4096; // small limits reach the limit paths with small inputs
    limits.headerFields = 20;
    limits.bodyBytes = 512;
    limits.editsHeadBytes = 2048;
    HttpRequestParser parser(limits);
    std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t used = 0;
    // The header first, then the body with the route's limits, as the session reads them.
    if (!feed(parser, input, used) || !parser.is_header_done())
        return 0;
    const HttpRequest& request = parser.request();
    check(request.fields.size() <= limits.headerFields);
    std::optional<RouteMatch> match = RouteTable::match(request.method, request.target);
    const bool large = match && RouteTable::takesLargeBody(match->route);
    if (large) {
        parser.keepHead(limits.editsHeadBytes);
    } else {
        parser.body_limit(limits.bodyBytes);
    }
    parser.eager(true);
    if (!feed(parser, input, used))
        return 0;
    check(request.body.size() <= (large ? limits.editsHeadBytes : limits.bodyBytes));
    check(large || request.unkeptBodyBytes == 0);
    if (!match)
        return 0; // 404
    check(match->rawParameter.find('/') == std::string_view::npos);
    std::string parameter = RouteTable::decodeComponent(match->rawParameter);
    check(parameter.size() <= match->rawParameter.size());
    std::optional<std::string> device = RouteTable::queryValue(match->rawQuery, "deviceId");
    check(!device || device->size() <= match->rawQuery.size());
    if (auto authorization = request.field("authorization")) {
        checkToken(DeviceKeyCheck::bearerToken(*authorization));
    }
    return 0;
}
