#pragma once

#include "lyrics_text/LRCLIBRecord.h"
#include "net/HttpTransport.h"

#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vorrata {

/** The answer of the lyrics service for one song. A plain value; any thread. */
struct LRCLIBLookup {
    struct Found {
        LRCLIBRecord record;
        bool operator==(const Found&) const = default;
    };
    /** The service asked the caller to wait this many seconds (finite, at least 0). */
    struct RetryAfter {
        double seconds = 60;
        bool operator==(const RetryAfter&) const = default;
    };
    /** The service has nothing for the song. */
    struct NotFound {
        bool operator==(const NotFound&) const = default;
    };
    /** Transport error, unexpected status, wrong content type or undecodable body. */
    struct Failed {
        bool operator==(const Failed&) const = default;
    };

    std::variant<Found, RetryAfter, NotFound, Failed> value = Failed{};

    bool operator==(const LRCLIBLookup&) const = default;
};

/**
 * The client of the online lyrics service: builds its requests, sends them through the given
 * transport, classifies the answers, and picks the best record among search results. It keeps
 * no state between calls. Use it on the transport's thread; the transport and the sleep must
 * outlive every call.
 */
class LRCLIBClient {
public:
    /** Waits the given time; ends early when the stop is requested. */
    using Sleep = std::function<QCoro::Task<void>(std::chrono::nanoseconds, std::stop_token)>;
    using QueryPairs = std::vector<std::pair<std::string, std::string>>;

    /** Each request waits at most `timeout` without an answer (the services' lookupTimeout). */
    LRCLIBClient(HttpTransport& transport, QUrl base, Sleep sleep,
                 std::chrono::milliseconds timeout);

    /** A GET of `path` with the query pairs in order, the client's timeout, 4 MiB body cap. */
    [[nodiscard]] HttpRequest request(const std::string& path, const QueryPairs& pairs) const;

    /**
     * The lyrics of one song: "/api/get" by title, artist, album (when not empty) and duration
     * (when 1 to 3600 s); on a 404 a search by title and artist and its best match. At most two
     * requests, each repeated once after a 503. Never throws but bad_alloc.
     */
    QCoro::Task<LRCLIBLookup> lookup(std::string title, std::string artist,
                                     std::optional<std::string> album,
                                     std::optional<int64_t> durationSeconds, std::stop_token stop);

    /** The records of a free-text search in the service's order; empty on any failure. */
    QCoro::Task<std::vector<LRCLIBRecord>> search(std::string query, std::stop_token stop);

    /**
     * The cleaned form of a title or artist for matching: bracketed parts, a " - " tail and a
     * featuring part dropped, case and diacritics folded, apostrophes removed, everything but
     * letters and numbers a blank, blanks collapsed. Any thread.
     */
    [[nodiscard]] static std::string normalize(std::string_view text);

    /**
     * Among `records`, those whose cleaned names equal the cleaned title and artist and, with a
     * duration, lie within 2 s of it; the first with synced lyrics, else the first. Absent when
     * none matches or the title or artist cleans to nothing. Any thread.
     */
    [[nodiscard]] static std::optional<LRCLIBRecord>
    bestMatch(const std::vector<LRCLIBRecord>& records, std::string_view title,
              std::string_view artist, std::optional<int64_t> durationSeconds);

    /**
     * The seconds a 429 answer asks for: its Retry-After header, trimmed, as a finite decimal
     * number of at least 0; 60 when missing or anything else ("inf", "nan", "-5", a date).
     */
    [[nodiscard]] static double retryAfterSeconds(const std::optional<QByteArray>& header);

private:
    struct Fetched {
        std::variant<QByteArray, LRCLIBLookup::RetryAfter, LRCLIBLookup::NotFound,
                     LRCLIBLookup::Failed>
            value;
    };
    QCoro::Task<Fetched> fetch(HttpRequest request, std::stop_token stop);

    HttpTransport& mTransport;
    QUrl mBase;
    Sleep mSleep;
    std::chrono::milliseconds mTimeout;
};

} // namespace vorrata
