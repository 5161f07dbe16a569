/*
 * Answers share, wishlist and artwork requests out of one JSON object of fixtures. That object
 * comes from the built-in defaults, optionally with a file merged over them, and is handed to the
 * handler, which picks an answer by method and path. Chosen tokens, queries and titles lead to a
 * stall or an error instead of a normal answer. "{base}" is filled in while answering, because the
 * server's address is known only from the request's Host header. The one thing that changes
 * between requests is the count of wishlist adds, an atomic shared by copies of the handler.
 */
#include "fakes/ShareFake.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <string>

namespace vorrata::test {

namespace {

using nlohmann::json;

/** Replaces "{base}" in every text of `value`. */
json withBase(json value, const std::string& base) {
    // Works on its own copy, so the fixtures keep their "{base}" marks for the next request, which
    // may come with another host.
    if (value.is_string()) {
        std::string text = value.get<std::string>();
        // The search resumes after the inserted text, so a base that itself held "{base}" could
        // not make this loop forever.
        for (size_t at = text.find("{base}"); at != std::string::npos;
             at = text.find("{base}", at + base.size())) {
            text.replace(at, 6, base);
        }
        return text;
    }
    // Objects and arrays are walked to any depth; in an object only the values change, never the
    // keys.
    if (value.is_structured()) {
        for (auto& element : value) {
            element = withBase(element, base);
        }
    }
    return value;
}

// Only the stall flag is set; status, headers and body stay at their defaults.
FakeReply stalled() {
    FakeReply reply;
    reply.stall = true;
    return reply;
}

FakeReply answerJson(const json& value, int status = 200) {
    return FakeReply::json(QByteArray::fromStdString(value.dump()), status);
}

FakeReply picture(const QByteArray& path) {
    // A colour per address, so different artwork looks different.
    QImage image(200, 200, QImage::Format_RGB32);
    // The remainder keeps the hue within 0 to 359, the range fromHsv takes. The path alone decides
    // it, so asking again gives the same colour, though two paths may happen to share one.
    image.fill(QColor::fromHsv(static_cast<int>(qHash(path) % 360), 160, 200));
    QByteArray png;
    QBuffer buffer(&png);
    image.save(&buffer, "PNG");
    FakeReply reply;
    reply.headers = {{"Content-Type", "image/png"}};
    reply.body = png;
    return reply;
}

FakeReply infoFor(const json& table, const std::string& token, const std::string& base) {
    // The check must come before the lookup: reading an absent key of a const json object is
    // undefined behaviour.
    if (!table.is_object() || !table.contains(token)) {
        return answerJson(json{{"error", "not found"}}, 404);
    }
    const json& info = table[token];
    // An info is normally an object, which simply compares unequal to this text.
    if (info == "stall") {
        return stalled();
    }
    return answerJson(withBase(info, base));
}

FakeReply search(const json& fixtures, const char* key, const std::string& query,
                 const std::string& base) {
    // The query steers the answer only through the two exact words "stall" and "none"; other text,
    // an empty query included, gets the whole fixture list unfiltered.
    if (query == "stall") {
        return stalled();
    }
    const json results = query == "none" ? json::array() : fixtures.value(key, json::array());
    return answerJson(json{{"results", withBase(results, base)}});
}

// Compares whole titles, case included. A list the fixtures lack counts as empty, so nothing is
// listed in it.
bool listed(const json& fixtures, const char* key, const std::string& title) {
    const json list = fixtures.value(key, json::array());
    return std::find(list.begin(), list.end(), json(title)) != list.end();
}

/** The wishlist's add: the stored item, or the stall or failure the fixtures name. */
FakeReply wishlistAdd(const json& fixtures, const FakeRequest& request, std::atomic<int>& added) {
    // With exceptions turned off, bad JSON gives a discarded value, which is no object and so ends
    // in the 400 below.
    const json body = json::parse(request.body.toStdString(), nullptr, false);
    if (!body.is_object() || !body.contains("title") || !body["title"].is_string()) {
        return answerJson(json{{"error", "bad request"}}, 400);
    }
    const std::string title = body["title"].get<std::string>();
    // A title in both lists stalls, as this test comes first. Neither a stall nor a failure uses
    // up a sequence number.
    if (listed(fixtures, "wishlistStall", title)) {
        return stalled();
    }
    if (listed(fixtures, "wishlistFail", title)) {
        return answerJson(json{{"error", "unavailable"}}, 500);
    }
    // The atomic increment gives simultaneous adds different numbers, starting at 1.
    const int sequence = ++added;
    // The answer echoes what was sent, with id, addedAt and serverSeq set over any the body had.
    // The first add gets "wish-1", addedAt 1797480000001 and serverSeq 1, so times rise with the
    // sequence and don't depend on the clock.
    json item = body;
    item["id"] = "wish-" + std::to_string(sequence);
    item["addedAt"] = 1797480000000 + sequence;
    item["serverSeq"] = sequence;
    return answerJson(item, 201);
}

} // namespace

// The wishlist must match whole, so "/wishlist/wish-1" is not claimed here, while anything below
// "/share/" or "/art/" is.
bool isShareTarget(const QByteArray& target) {
    return target.startsWith("/share/") || target.startsWith("/art/") || target == "/wishlist";
}

// Takes the song by value, so the caller's stays as it was and only the title differs in the
// result.
json renamed(json song, const char* title) {
    song["title"] = title;
    return song;
}

json defaultShareFixtures() {
    const json harbour = {{"title", "Midnight Harbour"},
                          {"artist", "Ann Arbor"},
                          {"album", "Harbour Lights"},
                          {"artworkUrl", "{base}/art/harbour/100x100bb.jpg"},
                          {"appleUrl", "https://music.example/song/1"},
                          {"preferredService", "tidal"},
                          {"preferredServiceLabel", "Tidal"},
                          {"links",
                           json::array({{{"service", "spotify"},
                                         {"label", "Spotify"},
                                         {"url", "https://open.example/track/1"}},
                                        {{"service", "tidal"},
                                         {"label", "Tidal"},
                                         {"url", "https://tidal.example/track/1"}}})}};
    // Has no album, artwork or links, so it exercises a song with only the two names.
    const json plain = {{"title", "Quiet Song"}, {"artist", "Ben Bay"}};
    const json markup = {{"title", "<b>x</b>"}, {"artist", "<i>Ann</i>"}};
    // The titles given to SlowAdd, FailAd1 and FailAd2 must equal those in wishlistStall and
    // wishlistFail: an add is matched by the title posted back, not by the token.
    return {
        {"info",
         {{"AbC1234", harbour},
          {"NoLink1", plain},
          {"Markup1", markup},
          {"Stall00", "stall"},
          {"InLib01", {{"title", "Harbour Song"}, {"artist", "Ann"}, {"album", "Elsewhere"}}},
          {"SlowAdd", renamed(harbour, "Slow Harbour")},
          {"FailAd1", renamed(harbour, "Failing Harbour")},
          {"FailAd2", renamed(plain, "Failing Quietly")}}},
        {"wishlistStall", json::array({"Slow Harbour"})},
        {"wishlistFail", json::array({"Failing Harbour", "Failing Quietly"})},
        {"recordings", {{"AbC1234", harbour}}},
        {"match",
         {{"candidate",
           {{"title", "Midnight Harbour"},
            {"artist", "Ann Arbor"},
            {"album", "Harbour Lights"},
            {"artworkUrl", "{base}/art/harbour/100x100bb.jpg"},
            {"appleUrl", "https://music.example/song/1"}}},
          {"url", "https://vorrata.example/s/Xy12345"}}},
        {"catalogMatch",
         {{"candidate",
           {{"kind", "artist"},
            {"title", "Ann Arbor"},
            {"artworkUrl", "{base}/art/ann/100x100bb.jpg"},
            {"appleUrl", "https://music.example/artist/2"}}},
          {"url", "https://vorrata.example/s/Ar12345"}}},
        {"search",
         json::array({{{"title", "Midnight Harbour"},
                       {"artist", "Ann Arbor"},
                       {"album", "Harbour Lights"},
                       {"artworkUrl", "{base}/art/harbour/100x100bb.jpg"},
                       {"appleUrl", "https://music.example/song/1"}},
                      {{"title", "Midnight Harbour (Live)"},
                       {"artist", "Ann Arbor"},
                       {"album", "Live at the Pier"},
                       {"artworkUrl", "{base}/art/live/100x100bb.jpg"},
                       {"appleUrl", "https://music.example/song/3"}}})},
        {"catalogSearch",
         json::array({{{"kind", "album"},
                       {"title", "Harbour Lights"},
                       {"artist", "Ann Arbor"},
                       {"year", 2019},
                       {"artworkUrl", "{base}/art/harbour/100x100bb.jpg"},
                       {"appleUrl", "https://music.example/album/4"}},
                      {{"kind", "artist"},
                       {"title", "Ann Arbor"},
                       {"artworkUrl", "{base}/art/ann/100x100bb.jpg"},
                       {"appleUrl", "https://music.example/artist/2"}}})},
        {"link", "https://vorrata.example/s/Xy12345"},
    };
}

json loadShareFixtures(const std::filesystem::path& directory) {
    json fixtures = defaultShareFixtures();
    const auto file = directory / "share.json";
    if (!std::filesystem::exists(file)) {
        return fixtures;
    }
    std::ifstream in(file);
    // Parsed with exceptions on, unlike request bodies, so a broken fixture file is reported at
    // once.
    const json given = json::parse(in);
    // The file's tokens join the defaults; its other entries replace theirs.
    for (const auto& [key, value] : given.items()) {
        // A key the defaults lack is created here as null, which is no object, so it takes the
        // plain assignment.
        if (value.is_object() && fixtures[key].is_object()) {
            // Merges one level deep. A file with {"info": {"New0001": {...}}} keeps "AbC1234"
            // beside the new token, but one that gives "AbC1234" replaces that info whole.
            fixtures[key].update(value);
        } else {
            fixtures[key] = value;
        }
    }
    return fixtures;
}

FakeHttpServer::Handler shareHandler(json fixtures) {
    // An atomic cannot be copied, so the shared pointer both keeps the handler copyable and makes
    // its copies count together.
    auto added = std::make_shared<std::atomic<int>>(0);
    return [fixtures = std::move(fixtures), added](const FakeRequest& request) {
        // Uses the address the client itself reached, so artwork links lead back to this server.
        const std::string base = "http://" + request.header("Host").toStdString();
        const QByteArray path = request.target.left(request.target.indexOf('?') < 0
                                                        ? request.target.size()
                                                        : request.target.indexOf('?'));
        if (path.startsWith("/art/")) {
            return picture(path);
        }
        // Must precede the shorter prefix below, which would also match and look up "r/TOKEN" in
        // the wrong table. The 14 is the length of this prefix, as 12 is of the next.
        if (request.method == "GET" && path.startsWith("/share/info/r/")) {
            return infoFor(fixtures.value("recordings", json::object()),
                           path.mid(14).toStdString(), base);
        }
        if (request.method == "GET" && path.startsWith("/share/info/")) {
            return infoFor(fixtures.value("info", json::object()), path.mid(12).toStdString(),
                           base);
        }
        if (request.method == "POST" && path == "/wishlist") {
            return wishlistAdd(fixtures, request, *added);
        }
        // From here on the routes are POST only; another method ends in 404 even on a known path.
        if (request.method != "POST") {
            return answerJson(json{{"error", "not found"}}, 404);
        }
        const json body = json::parse(request.body.toStdString(), nullptr, false);
        const std::string query =
            body.is_object() && body.contains("query") && body["query"].is_string()
                ? body["query"].get<std::string>()
                : std::string();
        if (path == "/share/search") {
            return search(fixtures, "search", query, base);
        }
        if (path == "/share/catalog/search") {
            return search(fixtures, "catalogSearch", query, base);
        }
        // These lists are absent from the defaults, so they take effect only when a fixture file
        // names them. A title in none of them falls through to the fixed match answers below.
        if (path == "/share/match" || path == "/share/catalog/match") {
            const std::string title = body.is_object() ? body.value("title", std::string()) : "";
            if (listed(fixtures, "matchStall", title)) {
                return stalled();
            }
            if (listed(fixtures, "matchBusy", title)) {
                return answerJson(json{{"error", "rate limited"}}, 429);
            }
            if (listed(fixtures, "matchNone", title)) {
                return answerJson(json{{"candidate", nullptr}, {"url", nullptr}});
            }
        }
        if (path == "/share/match") {
            return answerJson(withBase(fixtures.value("match", json::object()), base));
        }
        if (path == "/share/catalog/match") {
            return answerJson(withBase(fixtures.value("catalogMatch", json::object()), base));
        }
        // The body is not looked at: these four routes give the same link whatever was sent.
        if (path == "/share/correct" || path == "/share/catalog/correct" ||
            path == "/share/resolve" || path == "/share/link") {
            return answerJson(json{{"url", fixtures.value("link", std::string())}});
        }
        return answerJson(json{{"error", "not found"}}, 404);
    };
}

} // namespace vorrata::test
