#pragma once

#include "library/Track.h"

#include <filesystem>
#include <string>

namespace vorrata::test {

/** A track of album "album" that plays `file`; tests change the fields they care about. */
inline Track playableTrack(const std::string& id, const std::filesystem::path& file) {
    Track track{};
    track.id = id;
    track.title = "Title " + id;
    track.artistName = "Artist";
    track.albumName = "Album";
    track.albumId = "album";
    track.artistId = "artist";
    track.durationMs = 2000;
    track.filePath = file.string();
    track.isFavorite = false;
    return track;
}

} // namespace vorrata::test
