// vorrata-share: one request to the share service, its answer printed as JSON.
//
//   vorrata-share --account-base URL [--token T] info TOKEN | recording-info TOKEN
//                 | match TITLE ARTIST [ALBUM] | search QUERY
//                 | catalog-match album|artist TITLE [ARTIST [TRACKS]]
//                 | catalog-search album|artist QUERY
//                 | correct TITLE ARTIST APPLE_URL | url TITLE ARTIST [ALBUM]
#include "net/QtHttpTransport.h"
#include "sharing/ShareLinkClient.h"

#include <QCoreApplication>
#include <QStringList>
#include <nlohmann/json.hpp>

#include <iostream>

using namespace vorrata;
using nlohmann::json;

namespace {

int usage() {
    std::cerr << "usage: vorrata-share --account-base URL [--token T] "
                 "info|recording-info|match|search|catalog-match|catalog-search|correct|url ...\n";
    return 2;
}

// An absent address becomes JSON null. The fully encoded form keeps the printed address usable as
// it stands, with a space shown as %20.
json toJson(const std::optional<QUrl>& url) {
    return url ? json(url->toString(QUrl::FullyEncoded).toStdString()) : json();
}

// Title, artist and links are present in the result even when there are no links, which gives an
// empty array. The optional fields are left out when absent, unlike the null that the address
// overload gives.
json toJson(const ShareInfo& info) {
    json links = json::array();
    for (const auto& link : info.links) {
        links.push_back({{"service", link.service}, {"label", link.label}, {"url", link.url}});
    }
    json out = {{"title", info.title}, {"artist", info.artist}, {"links", links}};
    const auto put = [&out](const char* key, const std::optional<std::string>& value) {
        if (value) {
            out[key] = *value;
        }
    };
    put("album", info.album);
    put("artworkUrl", info.artworkUrl);
    put("appleUrl", info.appleUrl);
    put("preferredService", info.preferredService);
    put("preferredServiceLabel", info.preferredServiceLabel);
    return out;
}

// Starting from an explicit array makes an empty result print as [] where a default json value
// would print as null.
template <class T> json listOf(const std::vector<T>& items) {
    json out = json::array();
    for (const auto& item : items) {
        out.push_back(ShareWire::write(item));
    }
    return out;
}

// Carries out one command and gives its answer as JSON. Both parameters are references that the
// coroutine uses after it has been suspended, so the caller must keep the client and the list
// alive until it ends. Failures leave as exceptions, which main turns into an exit status.
QCoro::Task<json> run(ShareLinkClient& client, const QStringList& a) {
    // Position 0 is the command itself. For a position past the end, at gives an empty string,
    // which is sent as it is, while optionalAt gives nullopt, so a missing album stays distinct
    // from an empty one.
    const auto at = [&a](qsizetype i) { return a.value(i).toStdString(); };
    const auto optionalAt = [&a](qsizetype i) -> std::optional<std::string> {
        return i < a.size() ? std::optional(a[i].toStdString()) : std::nullopt;
    };
    const QString verb = a.value(0);
    // Worked out for every command but used by the two catalogue commands alone. Anything other
    // than "artist" in that place is taken as an album.
    const ShareKind kind = a.value(1) == "artist" ? ShareKind::Artist : ShareKind::Album;
    if (verb == "info" || verb == "recording-info") {
        // The request begins with the call, since QCoro tasks start at once. Awaiting the task
        // then yields its result or rethrows its failure. No information for the token prints as
        // null.
        auto asking = verb == "info" ? client.info(at(1)) : client.recordingInfo(at(1));
        const auto info = co_await std::move(asking);
        co_return info ? toJson(*info) : json();
    }
    if (verb == "match") {
        auto asking = client.match(at(1), at(2), optionalAt(3));
        const auto found = co_await std::move(asking);
        co_return json{{"candidate", found.candidate ? ShareWire::write(*found.candidate) : json()},
                       {"url", toJson(found.url)}};
    }
    if (verb == "search") {
        auto asking = client.search(at(1));
        co_return listOf(co_await std::move(asking));
    }
    if (verb == "catalog-match") {
        // The words are command, kind, title, artist and tracks, so a track count sits at 4 and
        // can be given only after an artist. Text that is not a number throws from stoll and ends
        // the tool with status 2.
        const auto tracks = optionalAt(4);
        auto asking = client.catalogMatch(kind, at(2), optionalAt(3),
                                          tracks ? std::optional<int64_t>(std::stoll(*tracks))
                                                 : std::nullopt);
        const auto found = co_await std::move(asking);
        co_return json{{"candidate", found.candidate ? ShareWire::write(*found.candidate) : json()},
                       {"url", toJson(found.url)}};
    }
    if (verb == "catalog-search") {
        auto asking = client.catalogSearch(kind, at(2));
        co_return listOf(co_await std::move(asking));
    }
    if (verb == "correct") {
        // Title and artist go in twice, once to name the song being corrected and once in the
        // candidate that carries the new address. The candidate's two middle members stay empty.
        auto asking =
            client.correct(at(1), at(2), std::nullopt, ShareCandidate{at(1), at(2), {}, {}, at(3)});
        co_return toJson(co_await std::move(asking));
    }
    if (verb == "url") {
        auto asking = client.createLink(at(1), at(2), optionalAt(3));
        co_return toJson(co_await std::move(asking));
    }
    throw std::invalid_argument("unknown command");
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    QUrl base;
    std::optional<std::string> token;
    // Options are taken in pairs from the front and stop at the first word without "--", so they
    // must come before the command. In "--token T info X" the loop removes two words and leaves
    // "info X" for run.
    while (args.size() >= 2 && args[0].startsWith("--")) {
        if (args[0] == "--account-base") {
            base = QUrl(args[1]);
        } else if (args[0] == "--token") {
            token = args[1].toStdString();
        } else {
            return usage();
        }
        args = args.mid(2);
    }
    // A default QUrl is not valid, so this also catches an --account-base that was not given.
    if (!base.isValid() || args.isEmpty()) {
        return usage();
    }
    OnlineServices services = OnlineServices::defaults();
    services.allowLoopbackHttp = true; // a by-hand tool, run against a local service too
    QtHttpTransport transport(services);
    // The closure holds its own copy of the token. Without --token it answers nullopt.
    ShareLinkClient client(
        transport, base, [token]() -> QCoro::Task<std::optional<std::string>> { co_return token; });
    int status = 0;
    auto task = [&]() -> QCoro::Task<> {
        // The rate limit has its own handler, listed ahead of the general one, and gives status 1
        // so that a script can tell it from the other failures, which give 2.
        try {
            auto running = run(client, args);
            const json out = co_await std::move(running);
            std::cout << out.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
        } catch (const ShareLinkClient::RateLimited&) {
            std::cerr << "vorrata-share: rate limited (429)\n";
            status = 1;
        } catch (const std::exception& error) {
            std::cerr << "vorrata-share: " << error.what() << "\n";
            status = 2;
        }
    };
    // Turns the event loop until the task has ended, so status is final when it is returned, and
    // the locals the task refers to are still there while it runs.
    QCoro::waitFor(task());
    return status;
}
