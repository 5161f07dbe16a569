/*
 * Converts a Playlist to a QVariantMap and back. The two directions share their key names and
 * value forms, so a field or key changed in toMap must change in fromMap as well. Optional fields
 * are left out of the map when unset, and fromMap fills gaps with empty values or the standard
 * title style.
 */
#include "ui/playlists/PlaylistVariant.h"

#include <QStringList>

namespace vorrata::PlaylistVariant {

namespace {

// Leaves the key out when there is no value, which optionalText reads back as nullopt.
void putOptional(QVariantMap& map, const char* name, const std::optional<std::string>& value) {
    if (value) {
        map.insert(QLatin1String(name), QString::fromStdString(*value));
    }
}

std::optional<std::string> optionalText(const QVariantMap& map, const char* name) {
    const auto found = map.constFind(QLatin1String(name));
    // A missing key, an invalid variant and a null one all mean "not set", so none of them turns
    // into an empty string.
    if (found == map.constEnd() || !found->isValid() || found->isNull()) {
        return std::nullopt;
    }
    return found->toString().toStdString();
}

QStringList texts(const std::vector<std::string>& values) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(values.size()));
    for (const std::string& value : values) {
        list.append(QString::fromStdString(value));
    }
    return list;
}

// An invalid variant, as a missing key gives, converts to an empty list.
std::vector<std::string> strings(const QVariant& value) {
    std::vector<std::string> list;
    for (const QString& text : value.toStringList()) {
        list.push_back(text.toStdString());
    }
    return list;
}

double number(const QVariantMap& map, const char* name, double fallback) {
    // The flag tells a real 0 from a failed conversion: a stored 0 is kept, while a missing key or
    // text such as "abc" gives the fallback.
    bool ok = false;
    const double value = map.value(QLatin1String(name)).toDouble(&ok);
    return ok ? value : fallback;
}

} // namespace

QVariantMap toMap(const Playlist& playlist) {
    QVariantMap map;
    map.insert(QStringLiteral("id"), QString::fromStdString(playlist.id));
    map.insert(QStringLiteral("name"), QString::fromStdString(playlist.name));
    map.insert(QStringLiteral("trackCount"), static_cast<qint64>(playlist.trackCount));
    putOptional(map, "coverPath", playlist.coverPath);
    putOptional(map, "coverBgPath", playlist.coverBgPath);
    putOptional(map, "coverFont", playlist.coverFont);
    putOptional(map, "coverFontColor", playlist.coverFontColor);
    map.insert(QStringLiteral("coverShadow"), playlist.coverShadow);
    const CoverTitleStyle& style = playlist.titleStyle;
    // Nested under its own key, with the alignment as text that coverTitleAlignFromText parses on
    // the way back. The text's length is passed explicitly, so it needs no terminator.
    map.insert(QStringLiteral("titleStyle"),
               QVariantMap{{QStringLiteral("widthPct"), style.widthPct},
                           {QStringLiteral("lineHeight"), style.lineHeight},
                           {QStringLiteral("align"),
                            QString::fromUtf8(
                                coverTitleAlignText(style.align).data(),
                                static_cast<qsizetype>(coverTitleAlignText(style.align).size()))},
                           {QStringLiteral("posX"), style.posX},
                           {QStringLiteral("posY"), style.posY}});
    putOptional(map, "description", playlist.description);
    map.insert(QStringLiteral("tags"), texts(playlist.tags));
    map.insert(QStringLiteral("trackArtPaths"), texts(playlist.trackArtPaths));
    // The key's presence is what marks a playlist as archived: fromMap tests contains() before it
    // reads the number.
    if (playlist.archivedAt) {
        map.insert(QStringLiteral("archivedAt"), static_cast<qint64>(*playlist.archivedAt));
    }
    return map;
}

Playlist fromMap(const QVariantMap& map) {
    Playlist playlist{};
    // A missing id or name becomes an empty string and a missing trackCount 0; no error is
    // reported.
    playlist.id = map.value(QStringLiteral("id")).toString().toStdString();
    playlist.name = map.value(QStringLiteral("name")).toString().toStdString();
    playlist.trackCount = map.value(QStringLiteral("trackCount")).toLongLong();
    playlist.coverPath = optionalText(map, "coverPath");
    playlist.coverBgPath = optionalText(map, "coverBgPath");
    playlist.coverFont = optionalText(map, "coverFont");
    playlist.coverFontColor = optionalText(map, "coverFontColor");
    playlist.coverShadow = map.value(QStringLiteral("coverShadow")).toBool();
    const QVariantMap style = map.value(QStringLiteral("titleStyle")).toMap();
    // Starting from the standard style lets each number fall back to its own default, so a map
    // with only posX changes posX alone.
    CoverTitleStyle title = CoverTitleStyle::standard();
    title.widthPct = number(style, "widthPct", title.widthPct);
    title.lineHeight = number(style, "lineHeight", title.lineHeight);
    title.posX = number(style, "posX", title.posX);
    title.posY = number(style, "posY", title.posY);
    // Missing or unrecognised text yields no alignment, and the standard one stays.
    if (const auto align = coverTitleAlignFromText(
            style.value(QStringLiteral("align")).toString().toStdString())) {
        title.align = *align;
    }
    // Clamped last, once the map's numbers are in place, so values from outside go through the
    // style's own limits before the playlist holds them.
    playlist.titleStyle = title.clamped();
    playlist.description = optionalText(map, "description");
    playlist.tags = strings(map.value(QStringLiteral("tags")));
    playlist.trackArtPaths = strings(map.value(QStringLiteral("trackArtPaths")));
    if (map.contains(QStringLiteral("archivedAt"))) {
        playlist.archivedAt = map.value(QStringLiteral("archivedAt")).toLongLong();
    }
    return playlist;
}

} // namespace vorrata::PlaylistVariant
