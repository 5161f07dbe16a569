/*
 * Builds a Playlist from a QVariantMap, reading each field by its key and converting it to
 * standard C++ types. Small helpers decide what a missing or unusable entry becomes: no value, an
 * empty list or a given fallback.
 */
#include "ui/library/LibraryValues.h"

#include <QStringList>

namespace vorrata {

namespace {

// Absent, invalid and null entries all give nullopt; a non-null empty string is kept as an empty
// string.
std::optional<std::string> optionalText(const QVariantMap& map, const char* name) {
    const auto found = map.constFind(QLatin1String(name));
    if (found == map.constEnd() || !found->isValid() || found->isNull()) {
        return std::nullopt;
    }
    return found->toString().toStdString();
}

std::vector<std::string> strings(const QVariant& value) {
    std::vector<std::string> list;
    for (const QString& text : value.toStringList()) {
        list.push_back(text.toStdString());
    }
    return list;
}

double number(const QVariantMap& map, const char* name, double fallback) {
    bool ok = false;
    const double value = map.value(QLatin1String(name)).toDouble(&ok);
    // The fallback covers a missing key as well as text that is no number, while a real 0 is kept.
    return ok ? value : fallback;
}

} // namespace

Playlist PlaylistValue::fromMap(const QVariantMap& map) {
    Playlist playlist{};
    playlist.id = map.value(QStringLiteral("id")).toString().toStdString();
    playlist.name = map.value(QStringLiteral("name")).toString().toStdString();
    playlist.trackCount = map.value(QStringLiteral("trackCount")).toLongLong();
    playlist.coverPath = optionalText(map, "coverPath");
    playlist.coverBgPath = optionalText(map, "coverBgPath");
    playlist.coverFont = optionalText(map, "coverFont");
    playlist.coverFontColor = optionalText(map, "coverFontColor");
    playlist.coverShadow = map.value(QStringLiteral("coverShadow")).toBool();
    const QVariantMap style = map.value(QStringLiteral("titleStyle")).toMap();
    // Starting from the standard style lets a partial map override only what it names: with just
    // "posX" given, width, line height and posY stay standard. The result is clamped before it is
    // stored.
    CoverTitleStyle title = CoverTitleStyle::standard();
    title.widthPct = number(style, "widthPct", title.widthPct);
    title.lineHeight = number(style, "lineHeight", title.lineHeight);
    title.posX = number(style, "posX", title.posX);
    title.posY = number(style, "posY", title.posY);
    // An alignment text that is not recognised leaves the standard alignment in place.
    if (const auto align = coverTitleAlignFromText(
            style.value(QStringLiteral("align")).toString().toStdString())) {
        title.align = *align;
    }
    playlist.titleStyle = title.clamped();
    playlist.description = optionalText(map, "description");
    playlist.tags = strings(map.value(QStringLiteral("tags")));
    playlist.trackArtPaths = strings(map.value(QStringLiteral("trackArtPaths")));
    // Without the key the field keeps its initial value instead of being set to 0 by the
    // conversion.
    if (map.contains(QStringLiteral("archivedAt"))) {
        playlist.archivedAt = map.value(QStringLiteral("archivedAt")).toLongLong();
    }
    return playlist;
}

} // namespace vorrata
