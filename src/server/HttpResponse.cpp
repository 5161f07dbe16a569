/*
 * Builds the answers handlers return and renders the head that goes out before their body. A body
 * comes from one of three places, the response's own string, a shared string or an open file, and
 * contentLength() looks at them in the order file, shared, own; renderHead announces that length.
 * The file factories open and check the path on the calling thread, then hand the descriptor to a
 * shared ResponseFile; a path that fails a check becomes a bare 404, so a handler has no separate
 * error to deal with.
 */
#include "server/HttpResponse.h"

#include "server/ServerConfig.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorrata {

// Copying is deleted and responses share this object by shared_ptr, so the descriptor is closed
// once, after the last holder has let go.
ResponseFile::~ResponseFile() {
    ::close(mFd);
}

HttpResponse HttpResponse::empty(int status) {
    HttpResponse response;
    response.status = status;
    return response;
}

HttpResponse HttpResponse::unavailable(int64_t seconds) {
    HttpResponse response = empty(503);
    response.retryAfterSeconds = seconds;
    return response;
}

HttpResponse HttpResponse::json(int status, std::string body) {
    HttpResponse response;
    response.status = status;
    response.contentType = "application/json";
    response.body = std::move(body);
    return response;
}

// The text itself is not copied. A null pointer leaves `sharedBody` unset, and the answer then has
// the empty `body` and length 0.
HttpResponse HttpResponse::json(int status, std::shared_ptr<const std::string> body) {
    HttpResponse response;
    response.status = status;
    response.contentType = "application/json";
    response.sharedBody = std::move(body);
    return response;
}

namespace {

// A regular file opened for reading, or -1. A FIFO must not block the opening thread, so the
// open does not wait; a regular file's reads are unaffected.
int openRegular(const std::filesystem::path& path, int flags, struct stat& info) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return -1;
    }
    // The type is asked of the descriptor, not of the path, so a path replaced after the open
    // cannot change the answer. `info` also supplies the size the response promises.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Where the open file really is: the kernel's name for it, every link resolved.
std::optional<std::filesystem::path> openedPath(int fd) {
    std::error_code error;
    std::filesystem::path real =
        std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
    if (error) {
        return std::nullopt;
    }
    return real;
}

// Compares whole path components, with the folder's links resolved as the file's already are. For
// /srv/docs, /srv/docs/a.pdf is inside but /srv/docs2/a.pdf is not, though it shares the text
// prefix; the folder itself is not inside either. A folder that cannot be resolved holds nothing.
bool isInside(const std::filesystem::path& file, const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::path root = std::filesystem::canonical(folder, error);
    if (error) {
        return false;
    }
    auto [rootEnd, fileAt] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    return rootEnd == root.end() && fileAt != file.end();
}

} // namespace

HttpResponse HttpResponse::fromFileInside(const std::filesystem::path& path,
                                          std::string contentType,
                                          const std::vector<std::filesystem::path>& folders) {
    struct stat info {};
    // O_NOFOLLOW covers the last component alone; links in earlier ones are followed, and the
    // folder check below judges where they led. Opening comes first so that the file checked is
    // the very one streamed.
    int fd = openRegular(path, O_NOFOLLOW, info);
    if (fd < 0) {
        return empty(404);
    }
    std::optional<std::filesystem::path> real = openedPath(fd);
    bool inside = real && std::any_of(folders.begin(), folders.end(),
                                      [&](const auto& folder) { return isInside(*real, folder); });
    // No ResponseFile owns the descriptor yet, so it is closed by hand. An empty `folders` ends
    // here too.
    if (!inside) {
        ::close(fd);
        return empty(404);
    }
    HttpResponse response;
    response.contentType = std::move(contentType);
    response.file = std::make_shared<ResponseFile>(fd, static_cast<uint64_t>(info.st_size));
    return response;
}

HttpResponse HttpResponse::fromFile(const std::filesystem::path& path, std::string contentType) {
    struct stat info {};
    int fd = openRegular(path, 0, info);
    if (fd < 0) {
        return empty(404);
    }
    HttpResponse response;
    response.contentType = std::move(contentType);
    response.file = std::make_shared<ResponseFile>(fd, static_cast<uint64_t>(info.st_size));
    return response;
}

std::string_view reasonPhrase(int status) noexcept {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Unknown";
    }
}

// The names come from tables because strftime's follow the locale. For example 784111777 is day
// 9075 plus 31777 seconds: weekday 0, tm_year 94, giving "Sun, 06 Nov 1994 08:49:37 GMT".
std::string httpDate(int64_t secondsSince1970) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t t = static_cast<time_t>(secondsSince1970);
    struct tm parts {};
    gmtime_r(&t, &parts);
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[parts.tm_wday],
                  parts.tm_mday, kMonths[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour,
                  parts.tm_min, parts.tm_sec);
    return text;
}

namespace {

void appendNumber(std::string& text, uint64_t number) {
    // The largest uint64_t has 20 digits, so the conversion cannot run out of room; to_chars
    // writes no terminator, hence the append up to `end`.
    char digits[24];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
    text.append(digits, end);
}

} // namespace

// Each field opens with the line break that ends the one before, so the closing "\r\n\r\n" ends
// the last field and adds the empty line. `response.close` is not read here: the caller must have
// worked it into `keepAlive`.
void renderHead(const HttpResponse& response, std::string_view date, bool keepAlive,
                std::string& head) {
    head += "HTTP/1.1 ";
    appendNumber(head, static_cast<uint64_t>(response.status));
    head += ' ';
    head += reasonPhrase(response.status);
    head += "\r\nServer: ";
    head += ServerConfig::kServerName;
    head += "\r\nDate: ";
    head += date;
    if (!response.contentType.empty()) {
        head += "\r\nContent-Type: ";
        head += response.contentType;
    }
    head += "\r\nContent-Length: ";
    appendNumber(head, response.contentLength());
    // The test also keeps a negative value from turning into a huge number in the unsigned cast.
    if (response.retryAfterSeconds > 0) {
        head += "\r\nRetry-After: ";
        appendNumber(head, static_cast<uint64_t>(response.retryAfterSeconds));
    }
    // HTTP/1.1 connections persist by default, so only the closing case needs a field.
    if (!keepAlive) {
        head += "\r\nConnection: close";
    }
    head += "\r\n\r\n";
}

} // namespace vorrata
