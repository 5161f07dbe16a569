/*
 * Translates between the local player and the sync coordinator in both directions. Outward, the
 * player's queue and modes become a snapshot with text values; inward, a taken offer's text values
 * become the player's enums and context. wirePlayer installs these translations as the
 * coordinator's callbacks, which do their work only when called.
 */
#include "app/SyncWiring.h"

#include "playback/Player.h"
#include "sync/PlaybackSyncCoordinator.h"

#include <unordered_set>

namespace vorrata {

std::optional<PlaybackSessionSnapshot> sessionSnapshot(const Player& player,
                                                       const std::vector<Playlist>& playlists) {
    const auto& queue = player.queue();
    if (queue.empty() || player.currentIndex() < 0) {
        return std::nullopt;
    }
    PlaybackSessionSnapshot snapshot;
    snapshot.queueIds.reserve(queue.size());
    // Order and duplicates are kept, so the player's current index points at the same entry in
    // queueIds.
    for (const Track& track : queue) {
        snapshot.queueIds.push_back(track.id);
    }
    snapshot.index = player.currentIndex();
    snapshot.isPlaying = player.isPlaying();
    snapshot.shuffle = player.shuffleEnabled();
    switch (player.repeatMode()) {
    case RepeatMode::All:
        snapshot.repeatMode = "ALL";
        break;
    case RepeatMode::One:
        snapshot.repeatMode = "ONE";
        break;
    case RepeatMode::Off:
        snapshot.repeatMode = "OFF";
        break;
    }
    // Seconds become whole milliseconds with the fraction cut off: 12.3456 s gives 12345.
    snapshot.positionMs = static_cast<int64_t>(player.positionSec() * 1000.0);
    const auto& context = player.activeContext();
    // A playlist id that is not in the list is still reported, just without a name being filled in
    // here.
    if (const auto playlistId = context ? context->playlistId() : std::nullopt) {
        snapshot.contextType = "PLAYLIST";
        snapshot.contextId = playlistId;
        for (const Playlist& playlist : playlists) {
            if (playlist.id == *playlistId) {
                snapshot.contextName = playlist.name;
                break;
            }
        }
    }
    return snapshot;
}

SongsById songsById(const std::vector<Track>& tracks, const std::vector<std::string>& ids) {
    // The set folds repeated ids together, so its size is the number of distinct songs to find;
    // counting the raw list could keep the walk going to the end.
    const std::unordered_set<std::string> wanted(ids.begin(), ids.end());
    SongsById found;
    found.reserve(wanted.size());
    for (const Track& track : tracks) {
        // The walk ends once every id has its first song.
        if (found.size() == wanted.size()) {
            break;
        }
        if (wanted.count(track.id) > 0) {
            found.emplace(track.id, track);
        }
    }
    return found;
}

void resumeSession(Player& player, const ResumePlan& plan, const PlaybackSessionDto& session) {
    if (plan.tracks.empty()) {
        return;
    }
    // A session marked as a playlist but carrying no id falls back to plain songs, and an unknown
    // repeat text falls back to Off.
    const PlaybackContext context = session.contextType == "PLAYLIST" && session.contextId
                                        ? PlaybackContext::playlist(*session.contextId)
                                        : PlaybackContext::songs();
    const RepeatMode repeat = session.repeatMode == "ALL"   ? RepeatMode::All
                              : session.repeatMode == "ONE" ? RepeatMode::One
                                                            : RepeatMode::Off;
    player.restore(plan.tracks, plan.index, session.shuffle, repeat, context,
                   static_cast<double>(plan.positionMs) / 1000.0);
    // This toggles rather than plays, so it relies on restore having left the player paused; on a
    // playing one it would pause.
    player.togglePlayPause();
}

void wirePlayer(PlaybackSyncCoordinator& sync, Player& player,
                std::function<const std::vector<Track>&()> tracks,
                std::function<const std::vector<Playlist>&()> playlists) {
    // The lists are fetched inside the callbacks, so each call sees the library as it is then, not
    // as it was at wiring time.
    sync.snapshotProvider = [&player, playlists = std::move(playlists)] {
        return sessionSnapshot(player, playlists());
    };
    sync.songsById = [tracks = std::move(tracks)](const std::vector<std::string>& ids) {
        return songsById(tracks(), ids);
    };
    sync.onRemotePause = [&player] { player.pause(); };
    sync.onResumeSession = [&player](const ResumePlan& plan, const PlaybackSessionDto& session) {
        resumeSession(player, plan, session);
    };
}

} // namespace vorrata
