/*
 * Asks the lyrics service for a song, first by an exact request and, only when that answers 404,
 * by a broader search whose records are matched here. Both requests go through fetch, which turns
 * status and content type into either a body or one of the lookup outcomes, so the callers never
 * see a status code. Matching compares names in the form normalize gives them, on both sides. The
 * client holds the transport by reference and changes none of its members after construction.
 */
#include "lyrics/LRCLIBClient.h"

#include "lyrics_text/LyricsJson.h"
#include "net/OnlineServices.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>

namespace vorrata {

namespace {

constexpr std::chrono::nanoseconds kRetryWait = std::chrono::seconds(1);
constexpr double kDefaultRetryAfter = 60;

// The view borrows the bytes, so the array must stay alive while the view is read.
std::string_view viewOf(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

} // namespace

LRCLIBClient::LRCLIBClient(HttpTransport& transport, QUrl base, Sleep sleep,
                           std::chrono::milliseconds timeout)
    : mTransport(transport), mBase(std::move(base)), mSleep(std::move(sleep)), mTimeout(timeout) {}

HttpRequest LRCLIBClient::request(const std::string& path, const QueryPairs& pairs) const {
    HttpRequest request;
    request.url = serviceUrl(mBase, path, pairs);
    request.timeout = mTimeout;
    request.maxBodyBytes = 4 * 1024 * 1024;
    return request;
}

double LRCLIBClient::retryAfterSeconds(const std::optional<QByteArray>& header) {
    if (!header) {
        return kDefaultRetryAfter;
    }
    const QByteArray text = header->trimmed();
    double seconds = 0;
    // from_chars also accepts "inf", "nan" and "-5", hence the tests below. Comparing the end with
    // the text's end refuses a number with a tail, such as "12abc". " 30 " is trimmed and gives
    // 30.
    const auto [end, error] =
        std::from_chars(text.constData(), text.constData() + text.size(), seconds);
    if (text.isEmpty() || error != std::errc() || end != text.constData() + text.size() ||
        !std::isfinite(seconds) || seconds < 0) {
        return kDefaultRetryAfter;
    }
    return seconds;
}

QCoro::Task<LRCLIBClient::Fetched> LRCLIBClient::fetch(HttpRequest request, std::stop_token stop) {
    // At most two passes: the first 503 waits a second and repeats, the second gives up. The
    // request is passed as an lvalue because the second pass needs it again. Transport errors are
    // not repeated.
    for (bool retried = false;; retried = true) {
        const HttpResult result = co_await mTransport.send(request, stop);
        const auto* response = std::get_if<HttpResponse>(&result);
        if (response == nullptr) {
            co_return Fetched{LRCLIBLookup::Failed{}};
        }
        if (response->status == 503) {
            if (retried) {
                co_return Fetched{LRCLIBLookup::Failed{}};
            }
            co_await mSleep(kRetryWait, stop);
            continue;
        }
        // 429 and 404 must be sorted out before the general range check, which would turn both
        // into Failed. lookup would then lose the wait time and never start its search.
        if (response->status == 429) {
            co_return Fetched{
                LRCLIBLookup::RetryAfter{retryAfterSeconds(response->header("Retry-After"))}};
        }
        if (response->status == 404) {
            co_return Fetched{LRCLIBLookup::NotFound{}};
        }
        if (response->status < 200 || response->status > 299) {
            co_return Fetched{LRCLIBLookup::Failed{}};
        }
        // A lower-cased prefix test admits parameters, as in "Application/JSON; charset=utf-8". A
        // missing header becomes empty text and fails.
        const QByteArray type = response->header("Content-Type").value_or(QByteArray()).toLower();
        if (!type.startsWith("application/json")) {
            co_return Fetched{LRCLIBLookup::Failed{}};
        }
        co_return Fetched{response->body};
    }
}

QCoro::Task<LRCLIBLookup> LRCLIBClient::lookup(std::string title, std::string artist,
                                               std::optional<std::string> album,
                                               std::optional<int64_t> durationSeconds,
                                               std::stop_token stop) {
    QueryPairs pairs = {{"track_name", title}, {"artist_name", artist}};
    if (album && !album->empty()) {
        pairs.emplace_back("album_name", *album);
    }
    // A duration outside the range is only left out of this request. bestMatch still receives it,
    // so 4000 is not sent but does filter the search results.
    if (durationSeconds && *durationSeconds >= 1 && *durationSeconds <= 3600) {
        pairs.emplace_back("duration", std::to_string(*durationSeconds));
    }
    // The title and artist were copied into the pairs, not moved, because the search further down
    // uses them again.
    HttpRequest getRequest = request("/api/get", pairs);
    const Fetched got = co_await fetch(std::move(getRequest), stop);
    if (const auto* body = std::get_if<QByteArray>(&got.value)) {
        auto record = LyricsJson::decodeRecord(viewOf(*body));
        // An undecodable body ends the lookup; it does not fall back to the search.
        if (!record) {
            co_return LRCLIBLookup{LRCLIBLookup::Failed{}};
        }
        co_return LRCLIBLookup{LRCLIBLookup::Found{std::move(*record)}};
    }
    if (const auto* wait = std::get_if<LRCLIBLookup::RetryAfter>(&got.value)) {
        co_return LRCLIBLookup{*wait};
    }
    if (std::holds_alternative<LRCLIBLookup::Failed>(got.value)) {
        co_return LRCLIBLookup{LRCLIBLookup::Failed{}};
    }

    // Only NotFound gets this far. Album and duration are not sent, which widens the search;
    // bestMatch then narrows the records by name and duration.
    QueryPairs searchPairs = {{"track_name", title}};
    if (!artist.empty()) {
        searchPairs.emplace_back("artist_name", artist);
    }
    HttpRequest searchRequest = request("/api/search", searchPairs);
    const Fetched searched = co_await fetch(std::move(searchRequest), stop);
    if (const auto* body = std::get_if<QByteArray>(&searched.value)) {
        const auto records = LyricsJson::decodeRecords(viewOf(*body));
        if (!records) {
            co_return LRCLIBLookup{LRCLIBLookup::Failed{}};
        }
        auto best = bestMatch(*records, title, artist, durationSeconds);
        if (!best) {
            co_return LRCLIBLookup{LRCLIBLookup::NotFound{}};
        }
        co_return LRCLIBLookup{LRCLIBLookup::Found{std::move(*best)}};
    }
    if (const auto* wait = std::get_if<LRCLIBLookup::RetryAfter>(&searched.value)) {
        co_return LRCLIBLookup{*wait};
    }
    if (std::holds_alternative<LRCLIBLookup::NotFound>(searched.value)) {
        co_return LRCLIBLookup{LRCLIBLookup::NotFound{}};
    }
    co_return LRCLIBLookup{LRCLIBLookup::Failed{}};
}

QCoro::Task<std::vector<LRCLIBRecord>> LRCLIBClient::search(std::string query,
                                                            std::stop_token stop) {
    const QueryPairs pairs = {{"q", query}};
    HttpRequest searchRequest = request("/api/search", pairs);
    const Fetched got = co_await fetch(std::move(searchRequest), stop);
    if (const auto* body = std::get_if<QByteArray>(&got.value)) {
        // A failed request, a 429 and an undecodable body all end in the same empty list, so the
        // caller cannot tell them from a search without hits.
        auto records = LyricsJson::decodeRecords(viewOf(*body));
        if (records) {
            co_return std::move(*records);
        }
    }
    co_return std::vector<LRCLIBRecord>{};
}

std::string LRCLIBClient::normalize(std::string_view input) {
    static const QRegularExpression bracketed(QStringLiteral(R"(\([^)]*\)|\[[^\]]*\])"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression featuring(QStringLiteral(R"(\b(feat|ft|featuring)\b.*$)"),
                                              QRegularExpression::CaseInsensitiveOption |
                                                  QRegularExpression::UseUnicodePropertiesOption);

    QString text = QString::fromUtf8(input.data(), static_cast<qsizetype>(input.size()));
    // The order of these cuts matters. Brackets go first, so the dash in "Song (Live - 1999) Two"
    // does not cut the title short. The dash needs a blank on both sides, so "Jay-Z" stays whole,
    // and the word boundaries keep "Defeat" from being taken for a featuring part.
    text.replace(bracketed, QStringLiteral(" "));
    const qsizetype dash = text.indexOf(QLatin1String(" - "));
    if (dash >= 0) {
        text.truncate(dash);
    }
    text.replace(featuring, QStringLiteral(" "));

    // Diacritics: decompose, then drop the combining marks.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    std::u32string folded;
    for (const char32_t c : decomposed.toUcs4()) {
        // After decomposition "é" is an "e" followed by a combining accent, and only the accent is
        // dropped here.
        if (QChar::category(c) == QChar::Mark_NonSpacing) {
            continue;
        }
        // Apostrophes vanish instead of becoming blanks, so "Don't" gives "dont" and equals a
        // record spelled "Dont".
        if (c == U'\'' || c == U'\u2019') {
            continue;
        }
        folded.push_back(c);
    }
    QString plain = QString::fromUcs4(folded.data(), static_cast<qsizetype>(folded.size()))
                        .toCaseFolded()
                        .toLower();

    std::string out;
    bool pendingBlank = false;
    // A blank is only noted here and written before the next kept character. Runs therefore
    // collapse and none stands at either end: "AC/DC!" gives "ac dc".
    for (const char32_t c : plain.toUcs4()) {
        if (!QChar::isLetterOrNumber(c)) {
            pendingBlank = true;
            continue;
        }
        if (pendingBlank && !out.empty()) {
            out.push_back(' ');
        }
        pendingBlank = false;
        out += QString::fromUcs4(&c, 1).toStdString();
    }
    return out;
}

std::optional<LRCLIBRecord> LRCLIBClient::bestMatch(const std::vector<LRCLIBRecord>& records,
                                                    std::string_view title, std::string_view artist,
                                                    std::optional<int64_t> durationSeconds) {
    const std::string wantedTitle = normalize(title);
    const std::string wantedArtist = normalize(artist);
    // "(Intro)" and "[Outro]" both clean to nothing; without this test such names would count as
    // equal.
    if (wantedTitle.empty() || wantedArtist.empty()) {
        return std::nullopt;
    }
    const LRCLIBRecord* first = nullptr;
    for (const LRCLIBRecord& record : records) {
        if (normalize(record.trackName) != wantedTitle ||
            normalize(record.artistName) != wantedArtist) {
            continue;
        }
        // Written as a negated "within 2 s" so that a record whose duration is NaN is skipped too.
        // For a wanted 200, a record of 202 passes and one of 202.5 does not.
        if (durationSeconds &&
            !(std::fabs(record.duration - static_cast<double>(*durationSeconds)) <= 2.0)) {
            continue;
        }
        // Synced lyrics end the search at once, even if a plain match came earlier. That earlier
        // match is only remembered, by a pointer into the caller's records, and is copied out when
        // no synced one follows.
        if (record.syncedLyrics && !record.syncedLyrics->empty()) {
            return record;
        }
        if (first == nullptr) {
            first = &record;
        }
    }
    if (first == nullptr) {
        return std::nullopt;
    }
    return *first;
}

} // namespace vorrata
