#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vorrata {

/** An open file a response streams from; closed when the last response holding it goes. */
class ResponseFile {
public:
    ResponseFile(int fd, uint64_t size) noexcept : mFd(fd), mSize(size) {}
    ~ResponseFile();
    ResponseFile(const ResponseFile&) = delete;
    ResponseFile& operator=(const ResponseFile&) = delete;

    [[nodiscard]] int fd() const noexcept { return mFd; }
    /** The length taken when the file was opened; the response promises exactly this. */
    [[nodiscard]] uint64_t size() const noexcept { return mSize; }

private:
    int mFd;
    uint64_t mSize;
};

inline namespace lan { // see HttpRequest.h

/**
 * What a handler answers. Every response goes out with Server, Date and Content-Length, never
 * chunked; error answers carry no body.
 */
struct HttpResponse {
    int status = 200;
    /** Empty: no Content-Type field. */
    std::string contentType;
    std::string body;
    /** When set, the body is this file's bytes and `body` is unused. */
    std::shared_ptr<ResponseFile> file;
    /** When set, the body is this text, shared with other answers; `body` is unused. */
    std::shared_ptr<const std::string> sharedBody;
    /** Close the connection after this response. */
    bool close = false;
    /** When above 0, a Retry-After field with these seconds. */
    int64_t retryAfterSeconds = 0;

    /** A bare status with an empty body. */
    [[nodiscard]] static HttpResponse empty(int status);
    /** 503 with an empty body and "Retry-After: `seconds`". */
    [[nodiscard]] static HttpResponse unavailable(int64_t seconds);
    /** A JSON body with "Content-Type: application/json". */
    [[nodiscard]] static HttpResponse json(int status, std::string body);
    /** The same, for a body shared by several answers. */
    [[nodiscard]] static HttpResponse json(int status, std::shared_ptr<const std::string> body);
    /**
     * The file's bytes with `contentType`, streamed from the descriptor; 404 when the path is
     * not a readable regular file. Opens the file on the calling thread.
     */
    [[nodiscard]] static HttpResponse fromFile(const std::filesystem::path& path,
                                               std::string contentType);
    /**
     * As fromFile, for a file that must lie in one of `folders`: a link as the file's own name
     * is not followed, and a file that, links resolved, is not inside a folder answers 404.
     */
    [[nodiscard]] static HttpResponse
    fromFileInside(const std::filesystem::path& path, std::string contentType,
                   const std::vector<std::filesystem::path>& folders);

    [[nodiscard]] uint64_t contentLength() const noexcept {
        return file ? file->size() : sharedBody ? sharedBody->size() : body.size();
    }
};

} // namespace lan

/** "OK", "Forbidden" …; "Unknown" for a status this server never sends. */
[[nodiscard]] std::string_view reasonPhrase(int status) noexcept;

/** The current time as an HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT"), in any locale. */
[[nodiscard]] std::string httpDate(int64_t secondsSince1970);

/** Appends the status line and fields of `response`, ending with the empty line, to `head`. */
void renderHead(const HttpResponse& response, std::string_view date, bool keepAlive,
                std::string& head);

} // namespace vorrata
