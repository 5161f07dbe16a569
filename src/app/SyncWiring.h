#pragma once

#include "library/Playlist.h"
#include "library/Track.h"
#include "sync/HandoffPolicy.h"
#include "sync/SessionBroadcaster.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

class PlaybackSyncCoordinator;
class Player;

/**
 * The player's session as other devices see it; none with an empty queue or no current song.
 * A playlist queue names its playlist (the first of `playlists` with that id); every other
 * queue reports no context. Main thread.
 */
[[nodiscard]] std::optional<PlaybackSessionSnapshot>
sessionSnapshot(const Player& player, const std::vector<Playlist>& playlists);

/** The library's songs for `ids`; with two songs of one id, the first in `tracks` stays. */
[[nodiscard]] SongsById songsById(const std::vector<Track>& tracks,
                                  const std::vector<std::string>& ids);

/**
 * Plays a taken offer here: the plan's songs from its index and position, with the session's
 * shuffle, repeat mode and playlist (else plain songs). Nothing for an empty plan. Main thread.
 */
void resumeSession(Player& player, const ResumePlan& plan, const PlaybackSessionDto& session);

/**
 * Hands the coordinator the player's side: its session, the library's songs, a pause when
 * another device takes over, and the start of a taken offer. `tracks` and `playlists` give the
 * library's current lists at each call; the player and both callables outlive the coordinator.
 */
void wirePlayer(PlaybackSyncCoordinator& sync, Player& player,
                std::function<const std::vector<Track>&()> tracks,
                std::function<const std::vector<Playlist>&()> playlists);

} // namespace vorrata
