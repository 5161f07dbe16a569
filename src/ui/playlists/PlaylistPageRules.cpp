/*
 * Works out the page's texts and song lists from the values passed in and keeps nothing between
 * calls. Both list builders index songs by id in a map whose keys and pointers lead into the
 * caller's vectors, then copy the hits into a new list, so the results do not depend on those
 * vectors afterwards.
 */
#include "ui/playlists/PlaylistPageRules.h"

#include <unordered_map>

namespace vorrata::PlaylistPage {

std::string trackCountText(int64_t count) {
    return std::to_string(count) + (count == 1 ? " track" : " tracks");
}

std::string runningTime(const std::vector<Track>& tracks) {
    int64_t seconds = 0;
    bool heard = false;
    for (const Track& track : tracks) {
        // A negative length from a damaged file adds nothing.
        if (track.durationMs > 0) {
            // Cut per song before summing: two songs of 1,900 ms add 1 second each and give 2, not
            // 3.
            seconds += track.durationMs / 1000;
            heard = true;
        }
    }
    // Songs that play for less than a minute in all are not nothing.
    if (heard && seconds < 60) {
        return "<1m";
    }
    // For 3,900 seconds this is 300 / 60 = 5, and the last line makes it "1h 5m".
    const int64_t minutes = (seconds % 3600) / 60;
    if (seconds < 3600) {
        return std::to_string(minutes) + "m";
    }
    return std::to_string(seconds / 3600) + "h " + std::to_string(minutes) + "m";
}

std::string subtitle(int64_t storedCount, const std::vector<Track>* loaded) {
    if (loaded == nullptr) {
        return trackCountText(storedCount);
    }
    return trackCountText(static_cast<int64_t>(loaded->size())) + " - " + runningTime(*loaded);
}

std::string_view emptyText(std::string_view playlistId) noexcept {
    if (playlistId == "auto_favorites") {
        return "No favorites yet. Heart a song in Now Playing, or right-click it and choose "
               "Favorite.";
    }
    return "This playlist is empty. Right-click any song and choose Add to Playlist.";
}

bool isSystem(std::string_view playlistId) noexcept {
    // substr() clips at the end of a shorter id and throws only for a start past the end, so an
    // empty id simply compares unequal.
    return playlistId.substr(0, 5) == "auto_";
}

std::vector<Track> reordered(const std::vector<Track>& loaded,
                             const std::vector<std::string>& ids) {
    std::unordered_map<std::string_view, const Track*> byId;
    for (const Track& track : loaded) {
        // emplace() leaves an existing entry alone, which is what makes the first song win for a
        // repeated id.
        byId.emplace(track.id, &track);
    }
    std::vector<Track> list;
    list.reserve(ids.size());
    for (const std::string& id : ids) {
        const auto found = byId.find(id);
        if (found != byId.end()) {
            list.push_back(*found->second);
        }
    }
    return list;
}

ShownSongs withUnsaved(const std::vector<Track>& read, const std::string& playlistId,
                       const std::vector<LibraryEdit>& unsaved,
                       const std::function<const Track*(const std::string&)>& track) {
    ShownSongs shown;
    std::vector<std::string> ids;
    ids.reserve(read.size());
    for (const Track& song : read) {
        ids.push_back(song.id);
    }
    const std::vector<std::string> after = playlistMembersAfter(ids, playlistId, unsaved);
    // With no change the read is returned as it stands, so entries that repeat an id are kept,
    // where the map below would give the first one for each.
    if (after == ids) {
        shown.tracks = read;
        return shown;
    }
    std::unordered_map<std::string_view, const Track*> byId;
    for (const Track& song : read) {
        byId.emplace(song.id, &song);
    }
    shown.tracks.reserve(after.size());
    for (const std::string& id : after) {
        if (const auto found = byId.find(id); found != byId.end()) {
            shown.tracks.push_back(*found->second);
        } else if (const Track* added = track(id)) {
            // Only a song missing from the read is marked unsaved; one that an edit merely moved
            // is found above and stays unmarked.
            shown.tracks.push_back(*added);
            shown.unsaved.insert(id);
        }
    }
    return shown;
}

// Returns a reference to one of its arguments, so neither may be a temporary if the result is
// kept.
const Playlist& current(const std::vector<Playlist>& playlists, const Playlist& fallback) noexcept {
    for (const Playlist& playlist : playlists) {
        if (playlist.id == fallback.id) {
            return playlist;
        }
    }
    return fallback;
}

} // namespace vorrata::PlaylistPage
