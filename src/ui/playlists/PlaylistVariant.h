#pragma once

#include "library/Playlist.h"

#include <QVariantMap>

namespace vorrata {

/**
 * A playlist as the views hold it: a map with the value's field names ("id", "name",
 * "coverBgPath", "titleStyle" as a map with "align" as its text, "trackArtPaths" ...). An
 * absent optional has no entry, so an empty custom background stays a custom background.
 * Any thread.
 */
namespace PlaylistVariant {

[[nodiscard]] QVariantMap toMap(const Playlist& playlist);

/** The playlist a map holds; missing or ill-typed entries read as empty or standard. */
[[nodiscard]] Playlist fromMap(const QVariantMap& map);

} // namespace PlaylistVariant
} // namespace vorrata
