/*
 * Saves the play queue as one JSON file and, on the way back, matches the stored ids with the
 * library's tracks. restore() chains load() and resolve(); the latter uses no state of the store,
 * so a value loaded earlier can be resolved once the library is available. An unreadable file or a
 * queue without matches gives nullopt.
 */
#include "playback/PlaybackStateStore.h"

#include "base/AtomicFile.h"
#include "base/Log.h"

#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>

namespace vorrata {

PlaybackStateStore::PlaybackStateStore(const std::filesystem::path& databaseFile)
    : mPath(databaseFile.parent_path() / "playback_state.json") {}

void PlaybackStateStore::save(const StoredPlayback& value) noexcept {
    if (value.songIds.empty()) {
        clear();
        return;
    }
    try {
        writeFileAtomically(mPath, value.toJson());
    } catch (const std::exception& e) {
        log("PlaybackStateStore", std::string("save failed: ") + e.what());
    }
}

void PlaybackStateStore::clear() noexcept {
    // The overload with an error code reports failures through it instead of throwing, which this
    // noexcept method needs.
    std::error_code ignored;
    std::filesystem::remove(mPath, ignored);
}

std::optional<StoredPlayback> PlaybackStateStore::load() const noexcept {
    try {
        std::ifstream in(mPath, std::ios::binary);
        if (!in) {
            return std::nullopt;
        }
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) {
            return std::nullopt;
        }
        return StoredPlayback::fromJson(text);
    } catch (const std::exception&) {
        // Starting without the last playback beats not starting.
        logCaught("PlaybackStateStore", "reading the stored playback failed");
        return std::nullopt;
    }
}

std::optional<RestoredPlayback>
PlaybackStateStore::restore(const std::vector<Track>& libraryTracks) const {
    auto saved = load();
    if (!saved) {
        return std::nullopt;
    }
    return resolve(*saved, libraryTracks);
}

std::optional<RestoredPlayback>
PlaybackStateStore::resolve(const StoredPlayback& saved, const std::vector<Track>& libraryTracks) {
    if (saved.songIds.empty()) {
        return std::nullopt;
    }
    // The keys are views into the ids of libraryTracks and the values point at its elements, so
    // the map is valid only while that vector is unchanged.
    std::unordered_map<std::string_view, const Track*> byId;
    byId.reserve(libraryTracks.size());
    for (const auto& track : libraryTracks) {
        byId.emplace(track.id, &track); // the first track of an id wins
    }
    RestoredPlayback restored;
    for (const auto& id : saved.songIds) {
        // Missing ids are skipped without leaving a gap, while repeated ids are kept.
        if (auto it = byId.find(id); it != byId.end()) {
            restored.tracks.push_back(*it->second);
        }
    }
    if (restored.tracks.empty()) {
        return std::nullopt;
    }
    const auto count = static_cast<int64_t>(saved.songIds.size());
    if (saved.index >= 0 && saved.index < count) {
        // Looked up by id because dropped tracks shift the positions: with a, b, c saved, index 2
        // and b gone, c is found at position 1. If the current track itself is gone, the position
        // stays 0.
        const std::string& current = saved.songIds[static_cast<size_t>(saved.index)];
        for (size_t p = 0; p < restored.tracks.size(); ++p) {
            if (restored.tracks[p].id == current) {
                restored.position = static_cast<int64_t>(p);
                break;
            }
        }
    }
    restored.shuffle = saved.shuffle;
    restored.repeat = repeatModeFromStored(saved.repeatMode);
    restored.context = PlaybackContext::fromStored(saved.contextType, saved.contextId);
    restored.positionSec = saved.positionSec;
    return restored;
}

} // namespace vorrata
