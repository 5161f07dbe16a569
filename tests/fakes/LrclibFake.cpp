/*
 * Builds a server handler that looks up lyrics in JSON records held in memory. Each request is
 * split into path and query values, compared in lower case: "/api/get" returns one record or a
 * 404, "/api/search" returns a list, and other paths get a plain 404. The handler owns its records
 * and only reads them.
 */
#include "fakes/LrclibFake.h"

#include <QUrl>

#include <fstream>

namespace vorrata::test {

namespace {

// A value that is not a string, such as null, counts as empty text.
QString lower(const nlohmann::json& value) {
    return value.is_string() ? QString::fromStdString(value.get<std::string>()).toLower()
                             : QString();
}

// The fake decodes what the client sent; encoding is checked by the transport's own tests.
QString queryValue(const QByteArray& target, const QString& name) {
    // For "/api/get?track_name=A%20B" the query is "track_name=A%20B" and the value "A B". A "+"
    // stays a plus sign.
    const QByteArray query = target.mid(target.indexOf('?') + 1);
    for (const QByteArray& pair : query.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        if (eq > 0 && QString::fromUtf8(pair.left(eq)) == name) {
            return QUrl::fromPercentEncoding(pair.mid(eq + 1));
        }
    }
    return {};
}

} // namespace

FakeHttpServer::Handler lrclibHandler(nlohmann::json records) {
    return [records = std::move(records)](const FakeRequest& request) {
        const QByteArray path = request.target.left(request.target.indexOf('?'));
        const QString track = queryValue(request.target, QStringLiteral("track_name")).toLower();
        const QString artist = queryValue(request.target, QStringLiteral("artist_name")).toLower();
        const QString q = queryValue(request.target, QStringLiteral("q")).toLower();
        if (path == "/api/get") {
            for (const auto& record : records) {
                // Title and artist must both match in full, and the first such record wins. The
                // records are const here, so each must carry both keys.
                if (lower(record["trackName"]) == track && lower(record["artistName"]) == artist) {
                    return FakeReply::json(QByteArray::fromStdString(record.dump()));
                }
            }
            return FakeReply::json(R"({"code":404,"name":"TrackNotFound"})", 404);
        }
        if (path == "/api/search") {
            auto found = nlohmann::json::array();
            for (const auto& record : records) {
                const QString name = lower(record["trackName"]);
                const QString by = lower(record["artistName"]);
                // With `q`, the other two values are ignored and part of a title or artist is
                // enough: "lov" finds "Love Song". Without it the title must match in full, and
                // the artist too if one was given.
                const bool matches = q.isEmpty()
                                         ? name == track && (artist.isEmpty() || by == artist)
                                         : name.contains(q) || by.contains(q);
                if (matches) {
                    found.push_back(record);
                }
            }
            // A search that finds nothing is still a 200, with an empty array.
            return FakeReply::json(QByteArray::fromStdString(found.dump()));
        }
        FakeReply missing;
        missing.status = 404;
        return missing;
    };
}

// A file that cannot be opened gives no records, so lookups end in 404; malformed JSON throws from
// parse().
nlohmann::json loadLrclibFixtures(const std::filesystem::path& fixtures) {
    std::ifstream in(fixtures / "lrclib.json");
    if (!in) {
        return nlohmann::json::array();
    }
    return nlohmann::json::parse(in);
}

} // namespace vorrata::test
