#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorrata {

// The online client has its own HttpRequest and HttpResponse; the inline namespace gives the
// server's their own link names, so a program with both never mixes their members up.
inline namespace lan {

/** A request as the server's handlers see it: start line, fields in order, body. */
struct HttpRequest {
    std::string method;
    std::string target;
    /** 10 for HTTP/1.0, 11 for HTTP/1.1. */
    int version = 11;
    std::vector<std::pair<std::string, std::string>> fields;
    std::string body;
    bool keepAlive = true;
    /** Whether the request announced a body (a non-zero length, or chunked). */
    bool hasBody = false;
    std::optional<uint64_t> contentLength;
    /**
     * Bytes of the body read past `body` and let go: a route that takes a body of any size
     * keeps only its head (HttpLimits::editsHeadBytes).
     */
    uint64_t unkeptBodyBytes = 0;

    /**
     * The values of every field named `name` (compared without case), joined with ", "; absent
     * when there is none. Any thread.
     */
    [[nodiscard]] std::optional<std::string> field(std::string_view name) const;
};

} // namespace lan

} // namespace vorrata
