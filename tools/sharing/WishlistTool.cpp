// vorrata-wishlist: the wishlist's operations on the account service and the library at HOME,
// each answer printed as JSON.
//
//   vorrata-wishlist --home DIR --account-base URL [--token T] [--catalogue-base URL]
//       add TITLE ARTIST APPLE_URL [ALBUM]    post the song, store the item it gives
//     | remove ID                             delete the item here, then on the service
//     | search QUERY                          the service's catalogue search
//     | import FILE                           store the service items of a JSON array
//     | preview-url TITLE ARTIST [ALBUM]      the catalogue's preview clip of the song
//     | store-url TITLE ARTIST [ALBUM]        the song's store page (or the store's search)
//     | recognise TEXT                        the song of a recognition share text
#include "database/DatabaseOwner.h"
#include "database/LibraryPaths.h"
#include "database/SyncStore.h"
#include "net/QtHttpTransport.h"
#include "sharing/ShazamShare.h"
#include "sharing/WishlistLinks.h"
#include "sharing/WishlistRemoteClient.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <iostream>
#include <variant>

using namespace vorrata;
using nlohmann::json;

namespace {

int usage() {
    std::cerr << "usage: vorrata-wishlist --home DIR --account-base URL [--token T]"
                 " [--catalogue-base URL]\n"
                 "       add|remove|search|import|preview-url|store-url|recognise ...\n";
    return 2;
}

// The library's wishlist rows through an owner of the tool's own, opened for each change.
struct WishlistRows {
    // Members are built in the order they are declared, and the store needs the owner's database,
    // so the owner has to stay first. The path is looked up on construction, after main has set
    // HOME.
    DatabaseOwner owner{LibraryPaths::databaseFile()};
    SyncStore store{owner.database()};
};

// Absent values print as null, so the keys of an item or song stay the same whether or not it has
// an album or a picture.
json optionalJson(const std::optional<std::string>& value) {
    return value ? json(*value) : json();
}

json toJson(const WishlistItem& item) {
    return {{"id", item.id},       {"source", item.source},
            {"title", item.title}, {"artist", item.artist},
            {"album", optionalJson(item.album)}, {"artUrl", optionalJson(item.artUrl)},
            {"addedAt", item.addedAt}, {"serverSeq", item.serverSeq}};
}

json toJson(const SongSearchResult& song) {
    return {{"title", song.title},
            {"artist", song.artist},
            {"album", optionalJson(song.album)},
            {"artworkUrl", optionalJson(song.artworkUrl)},
            {"appleUrl", song.appleUrl},
            {"previewUrl", optionalJson(song.previewUrl)}};
}

const char* outcomeName(WishlistAddOutcome::Kind kind) {
    // The failed case leaves the switch for the shared return, which also serves a value outside
    // the enumeration. With no default label, compilers can warn when a new kind is added and not
    // handled here.
    switch (kind) {
    case WishlistAddOutcome::Kind::Added:
        return "added";
    case WishlistAddOutcome::Kind::SignedOut:
        return "signedOut";
    case WishlistAddOutcome::Kind::Failed:
        break;
    }
    return "failed";
}

// The page or reply at an outside address, as the recognition reader asks for it.
QCoro::Task<std::optional<std::string>> fetchText(HttpTransport* transport, std::string url) {
    // The address was taken by value, so it lives in the coroutine's own frame while the request
    // is under way. The transport is a pointer, and the caller must keep what it points to alive.
    HttpRequest request;
    request.url = QUrl(QString::fromStdString(url));
    auto sending = transport->send(std::move(request), {});
    const HttpResult result = co_await std::move(sending);
    // The result is a variant, and get_if gives null when it holds something other than a
    // response. That case and a status other than 200 both come back as nullopt, not as an
    // exception.
    const auto* response = std::get_if<HttpResponse>(&result);
    if (response == nullptr || response->status != 200) {
        co_return std::nullopt;
    }
    co_return response->body.toStdString();
}

// A file that cannot be opened or is not an array throws before the library is opened. A single
// entry that cannot be read is counted and skipped: of three entries with one unreadable, two are
// stored and the answer is imported 2, rejected 1.
json importItems(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + path.toStdString());
    }
    // With exceptions turned off, malformed text parses to a discarded value, which is not an
    // array. The check below thus covers broken JSON and valid JSON of another shape with one
    // message.
    const json items = json::parse(file.readAll().toStdString(), nullptr, false);
    if (!items.is_array()) {
        throw std::runtime_error("the file holds no JSON array");
    }
    std::vector<WishlistItem> stored;
    int64_t rejected = 0;
    for (const json& entry : items) {
        // The reader takes an item as text, so the entry is written out again to pass through the
        // same parsing as the client's own.
        if (auto item = WishlistRemoteClient::readItem(entry.dump())) {
            stored.push_back(std::move(*item));
        } else {
            ++rejected;
        }
    }
    // The temporary lives until the end of this statement, so the library is opened, changed and
    // closed here. The items go in with one call, after the whole array has been read.
    WishlistRows().store.saveWishlistItem(stored);
    return {{"imported", stored.size()}, {"rejected", rejected}};
}

// What run needs from main. Transport and client are borrowed and must outlive the command, while
// services is a copy taken when the context is built, so later changes in main would not reach it.
struct Context {
    HttpTransport& transport;
    OnlineServices services;
    WishlistRemoteClient& client;
};

// Each branch tests the number of words together with the command. A known command with the wrong
// number of arguments therefore matches no branch and reaches the throw at the end, before a
// request is sent or a row changed.
QCoro::Task<json> run(Context& context, const QStringList& a) {
    // Gives an empty string for a position past the end, but the word counts checked in the
    // branches keep that from happening for required arguments. The optional album goes through
    // optionalAt, so leaving it out gives nullopt.
    const auto at = [&a](qsizetype i) { return a.value(i).toStdString(); };
    const auto optionalAt = [&a](qsizetype i) -> std::optional<std::string> {
        return i < a.size() ? std::optional(a[i].toStdString()) : std::nullopt;
    };
    const QString verb = a.value(0);
    if (verb == "add" && a.size() >= 4) {
        // The order here is that of the result's fields, not of the command line: the album, word
        // 4, comes before the store address, word 3. Artwork and preview are left absent.
        auto adding = context.client.add(
            SongSearchResult{at(1), at(2), optionalAt(4), std::nullopt, at(3), std::nullopt});
        const WishlistAddOutcome outcome = co_await std::move(adding);
        // The library is changed only when an item came back, so the stored row is the service's
        // version, with its id and sequence number. An outcome without an item is still an answer:
        // it prints with a null item and the exit status stays 0.
        if (outcome.item) {
            WishlistRows().store.saveWishlistItem({*outcome.item});
        }
        co_return json{{"outcome", outcomeName(outcome.kind)},
                       {"item", outcome.item ? toJson(*outcome.item) : json()}};
    }
    if (verb == "remove" && a.size() == 2) {
        // The local row goes first and does not wait for the network. If the service call then
        // throws, the row is already gone here, the error is printed and the status is 2.
        WishlistRows().store.deleteWishlistItem(at(1));
        auto removing = context.client.remove(at(1));
        co_await std::move(removing);
        co_return json{{"removed", at(1)}};
    }
    // The query has to be a single argument, so several words need quoting in the shell.
    if (verb == "search" && a.size() == 2) {
        auto searching = context.client.search(at(1));
        const auto results = co_await std::move(searching);
        json out = json::array();
        for (const auto& song : results) {
            out.push_back(toJson(song));
        }
        co_return out;
    }
    if (verb == "import" && a.size() == 2) {
        co_return importItems(a[1]);
    }
    if (verb == "preview-url" && a.size() >= 3) {
        auto finding = WishlistLinks::previewURL(context.transport, context.services, at(1), at(2),
                                                 optionalAt(3));
        // A song without a preview gives null, whereas the store address below is not optional and
        // is printed directly.
        const auto url = co_await std::move(finding);
        co_return json{{"previewUrl", url ? json(url->toString(QUrl::FullyEncoded).toStdString())
                                          : json()}};
    }
    if (verb == "store-url" && a.size() >= 3) {
        auto finding = WishlistLinks::storeURL(context.transport, context.services, at(1), at(2),
                                               optionalAt(3));
        const QUrl url = co_await std::move(finding);
        co_return json{{"storeUrl", url.toString(QUrl::FullyEncoded).toStdString()}};
    }
    if (verb == "recognise" && a.size() == 2) {
        const std::string text = at(1);
        // The text is first parsed together with the links found in it. Text that yields nothing
        // prints as null with status 0, without a request being made from here.
        const auto parsed = ShazamShare::parse(text, ShazamShare::linksInText(text));
        if (!parsed) {
            co_return json();
        }
        ShazamShare::Settings settings;
        // The lookup shares the catalogue address, so --catalogue-base redirects this command too.
        settings.lookupBase = context.services.albumSearchBase;
        auto resolving = ShazamShare::resolve(
            *parsed,
            [transport = &context.transport](std::string url) {
                // fetchText is a coroutine of its own with its own copies of the pointer and the
                // address, so its work does not depend on this closure staying alive.
                return fetchText(transport, std::move(url));
            },
            settings);
        // A share that was understood but led to no song also prints as null, so the output alone
        // does not tell the two cases apart.
        const auto song = co_await std::move(resolving);
        if (!song) {
            co_return json();
        }
        co_return json{{"title", song->title},
                       {"artist", song->artist},
                       {"album", optionalJson(song->album)},
                       {"artUrl", optionalJson(song->artUrl)},
                       {"previewUrl", optionalJson(song->previewUrl)}};
    }
    throw std::invalid_argument("unknown command or wrong arguments");
}

} // namespace

int main(int argc, char* argv[]) {
    QStringList args;
    // The words are taken from argv directly because the application object is not created until
    // the options have been handled.
    for (int i = 1; i < argc; ++i) {
        args.push_back(QString::fromLocal8Bit(argv[i]));
    }
    QUrl base;
    QUrl catalogue;
    std::optional<std::string> token;
    // Options are removed in pairs from the front until a word without "--" is met, so they must
    // precede the command. HOME is set as soon as --home is read, ahead of any use of the library
    // paths.
    while (args.size() >= 2 && args[0].startsWith("--")) {
        if (args[0] == "--home") {
            ::setenv("HOME", args[1].toLocal8Bit().constData(), 1);
        } else if (args[0] == "--account-base") {
            base = QUrl(args[1]);
        } else if (args[0] == "--catalogue-base") {
            catalogue = QUrl(args[1]);
        } else if (args[0] == "--token") {
            token = args[1].toStdString();
        } else {
            return usage();
        }
        args = args.mid(2);
    }
    // A QUrl that was not assigned is invalid, so a missing --account-base ends here as well as a
    // malformed one.
    if (!base.isValid() || args.isEmpty()) {
        return usage();
    }
    QCoreApplication app(argc, argv);
    OnlineServices services = OnlineServices::defaults();
    services.allowLoopbackHttp = true; // a by-hand tool, run against local services too
    services.accountBase = base;
    // Without a valid --catalogue-base the default address stays. The overrides have to be made
    // before the transport and the context below receive the services.
    if (catalogue.isValid()) {
        services.albumSearchBase = catalogue;
    }
    QtHttpTransport transport(services);
    WishlistRemoteClient client(
        transport, base, [token]() -> QCoro::Task<std::optional<std::string>> { co_return token; });
    Context context{transport, services, client};
    int status = 0;
    auto task = [&]() -> QCoro::Task<> {
        // A search error gives status 1 and other exceptions give 2. The narrower handler stands
        // first, as handlers are tried in order.
        try {
            auto running = run(context, args);
            const json out = co_await std::move(running);
            std::cout << out.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
        } catch (const WishlistRemoteClient::SearchError& error) {
            std::cerr << "vorrata-wishlist: " << error.what() << "\n";
            status = 1;
        } catch (const std::exception& error) {
            std::cerr << "vorrata-wishlist: " << error.what() << "\n";
            status = 2;
        }
    };
    // Keeps the event loop turning until the command has ended. The task refers to main's locals,
    // which stay in place because this call does not return earlier.
    QCoro::waitFor(task());
    return status;
}
