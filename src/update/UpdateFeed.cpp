/*
 * Reads the JSON update feed and picks the one release worth offering: the highest version above
 * the running one that fits the platform and channels. newestRelease checks the feed as a whole
 * and throws if it is unusable, while a single malformed entry is dropped by the release helper
 * and the search goes on. Versions are split by dottedVersion and ordered by compareVersions,
 * which relies on the parts having no leading zeros. The functions keep no state between calls.
 */
#include "update/UpdateFeed.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>

namespace vorrata {

std::optional<std::vector<std::string>> dottedVersion(std::string_view text) {
    if (text.empty() || text.size() > 64) {
        return std::nullopt;
    }
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        // Without a further dot, find gives npos and min turns it into the end of the text. For
        // "1." the second round starts at the end, finds an empty part and rejects the text.
        const size_t dot = std::min(text.find('.', start), text.size());
        std::string_view part = text.substr(start, dot - start);
        if (part.empty() ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        // Compared as digit strings, so no part is too large to compare.
        const size_t nonZero = std::min(part.find_first_not_of('0'), part.size() - 1);
        parts.emplace_back(part.substr(nonZero));
        if (dot == text.size()) {
            break;
        }
        start = dot + 1;
    }
    return parts;
}

int compareVersions(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    static const std::string kZero = "0";
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const std::string& x = i < a.size() ? a[i] : kZero;
        const std::string& y = i < b.size() ? b[i] : kZero;
        // Without leading zeros the longer digit string is the larger number, so 10 beats 9 here.
        // Strings of equal length sort as text just as they do as numbers. A missing part reads as
        // "0", which makes 1.2 and 1.2.0 equal.
        if (x.size() != y.size()) {
            return x.size() < y.size() ? -1 : 1;
        }
        if (const int c = x.compare(y); c != 0) {
            return c < 0 ? -1 : 1;
        }
    }
    return 0;
}

namespace {

std::optional<std::string> text(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString()) {
        return std::nullopt;
    }
    return value.toString().toStdString();
}

// Turns one feed entry into a FeedRelease, or none if a required field is missing or has the wrong
// type. The version is only required to be a string here; newestRelease checks its form.
std::optional<FeedRelease> release(const QJsonValue& value, std::string_view platform,
                                   const std::set<std::string>& channels) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    const auto version = text(object, "version");
    const auto releasePlatform = text(object, "platform");
    if (!version || !releasePlatform || *releasePlatform != platform) {
        return std::nullopt;
    }
    // An absent channel is accepted, but one that is present and not a string rejects the entry
    // instead of counting as absent.
    if (object.contains(QLatin1String("channel"))) {
        const auto channel = text(object, "channel");
        if (!channel || !channels.contains(*channel)) {
            return std::nullopt;
        }
    }
    const QJsonValue archiveValue = object.value(QLatin1String("archive"));
    if (!archiveValue.isObject()) {
        return std::nullopt;
    }
    const QJsonObject archive = archiveValue.toObject();
    const auto url = text(archive, "url");
    const auto signature = text(archive, "signature");
    const QJsonValue length = archive.value(QLatin1String("length"));
    // A whole number of bytes that a double holds exactly.
    if (!url || !signature || !length.isDouble() || length.toDouble() < 1 ||
        length.toDouble() > 9007199254740992.0 ||
        length.toDouble() != static_cast<double>(static_cast<int64_t>(length.toDouble()))) {
        return std::nullopt;
    }
    FeedRelease result;
    result.version = *version;
    // These two fields are optional: a missing or non-string display version falls back to the
    // version, and a description to empty text.
    result.displayVersion = text(object, "displayVersion").value_or(*version);
    result.description = text(object, "description").value_or("");
    result.archiveUrl = *url;
    result.archiveLength = static_cast<uint64_t>(length.toDouble());
    result.signature = *signature;
    return result;
}

} // namespace

std::optional<FeedRelease> newestRelease(const QByteArray& feed, std::string_view runningVersion,
                                         std::string_view platform,
                                         const std::set<std::string>& channels) {
    if (feed.size() > kMaxFeedBytes) {
        throw UpdateError("The update feed is too large.");
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(feed, &error);
    // Feed errors are thrown before the running version is looked at, so a broken feed is reported
    // even to a build of unknown version.
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        !document.object().value(QLatin1String("releases")).isArray()) {
        throw UpdateError("The update feed could not be read.");
    }
    const auto running = dottedVersion(runningVersion);
    if (!running) {
        return std::nullopt; // a build of no known version is never replaced
    }
    std::optional<FeedRelease> newest;
    std::vector<std::string> newestVersion;
    for (const QJsonValue& value : document.object().value(QLatin1String("releases")).toArray()) {
        auto candidate = release(value, platform, channels);
        if (!candidate) {
            continue;
        }
        const auto version = dottedVersion(candidate->version);
        // With 1.9.0 running, 1.10.0 is taken and a following 1.9.5 is skipped, so the order of
        // the feed does not matter. Of two equal versions the first stays, because a later one
        // must be strictly higher.
        if (!version || compareVersions(*version, *running) <= 0 ||
            (newest && compareVersions(*version, newestVersion) <= 0)) {
            continue;
        }
        // Both variables change together, since the next comparison uses the parts of the release
        // held in `newest`.
        newestVersion = *version;
        newest = std::move(candidate);
    }
    return newest;
}

} // namespace vorrata
