/*
 * Plays the song search and wishlist of the account service without keeping any items. A search
 * makes its results from the query text, with certain words in it choosing an error or an empty
 * list. An add echoes the posted song with server fields filled in, numbered by a counter that
 * copies of the handler share.
 */
#include "fakes/WishlistFake.h"

#include "fakes/ArtworkFake.h"

#include <nlohmann/json.hpp>

#include <QDateTime>

#include <atomic>
#include <memory>
#include <string>

namespace vorrata::test {

namespace {

std::string selfBase(const FakeRequest& request) {
    QByteArray host = request.header("Host");
    // A request without a Host header still gets well-formed links, though without a port.
    if (host.isEmpty()) {
        host = "127.0.0.1";
    }
    return "http://" + host.toStdString();
}

FakeReply jsonReply(const nlohmann::json& body, int status = 200) {
    return FakeReply::json(QByteArray::fromStdString(body.dump()), status);
}

FakeReply search(const FakeRequest& request) {
    const nlohmann::json asked = nlohmann::json::parse(request.body.toStdString(), nullptr, false);
    if (!asked.is_object() || !asked.contains("query") || !asked["query"].is_string()) {
        return jsonReply({{"error", "bad request"}}, 400);
    }
    const std::string query = asked["query"].get<std::string>();
    // Words are found anywhere in the query and tested in order, so "busy fail" gives 429, not
    // 500.
    if (query.find("busy") != std::string::npos) {
        return jsonReply({{"error", "rate limited"}}, 429);
    }
    if (query.find("fail") != std::string::npos) {
        return jsonReply({{"error", "broken"}}, 500);
    }
    nlohmann::json results = nlohmann::json::array();
    if (query.find("nothing") == std::string::npos) {
        const std::string base = selfBase(request);
        // The albums cover a name, an empty text and a null, which the client must tell apart.
        const char* const albums[] = {"Night Drive", "", nullptr, "Live at the Hall"};
        for (int n = 0; n < 4; ++n) {
            // For "rain" the titles are "rain", "rain 2", "rain 3" and "rain 4". Artists
            // alternate, and the second and fourth songs have a null preview.
            nlohmann::json song{
                {"title", n == 0 ? query : query + " " + std::to_string(n + 1)},
                {"artist", n % 2 == 0 ? "The Wanderers" : "Neon Coast"},
                {"artworkUrl", base + "/images/album/" + std::to_string(n + 1) + "/100x100bb.jpg"},
                {"appleUrl", "https://music.example/song/" + std::to_string(n + 1)},
                {"previewUrl", n % 2 == 0 ? nlohmann::json(base + "/clips/" + std::to_string(n + 1) +
                                                             ".m4a")
                                          : nlohmann::json(nullptr)}};
            song["album"] = albums[n] ? nlohmann::json(albums[n]) : nlohmann::json(nullptr);
            results.push_back(std::move(song));
        }
    }
    return jsonReply({{"results", results}});
}

} // namespace

FakeHttpServer::Handler wishlistHandler() {
    auto counter = std::make_shared<std::atomic<int>>(0);
    return [counter](const FakeRequest& request) {
        const QByteArray path = targetPath(request.target);
        if (request.method == "POST" && path == "/share/search") {
            return search(request);
        }
        if (request.method == "POST" && path == "/wishlist") {
            // Checked before the body, so a bad song without a token gets 401. Whatever follows
            // "Bearer " is accepted.
            if (!request.header("Authorization").startsWith("Bearer ")) {
                return jsonReply({{"error", "unauthorized"}}, 401);
            }
            nlohmann::json song = nlohmann::json::parse(request.body.toStdString(), nullptr, false);
            if (!song.is_object()) {
                return jsonReply({{"error", "bad request"}}, 400);
            }
            const int n = ++*counter;
            // Set after parsing, so these replace any such fields the client sent.
            song["id"] = "w" + std::to_string(n);
            song["source"] = "vorrata";
            song["addedAt"] = QDateTime::currentMSecsSinceEpoch();
            song["serverSeq"] = n;
            return jsonReply(song);
        }
        // With no items kept, any id gets the same empty 204, even one never added or already
        // deleted.
        if (request.method == "DELETE" && path.startsWith("/wishlist/")) {
            FakeReply reply;
            reply.status = 204;
            return reply;
        }
        FakeReply missing;
        missing.status = 404;
        return missing;
    };
}

} // namespace vorrata::test
