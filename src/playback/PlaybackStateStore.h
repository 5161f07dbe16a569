#pragma once

#include "library/PlaybackContext.h"
#include "library/Track.h"
#include "playback/RepeatMode.h"
#include "playback/StoredPlayback.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace vorrata {

/** What the saved state puts back into the player (playback does not start). */
struct RestoredPlayback {
    std::vector<Track> tracks; // the play order, ids the library no longer has dropped
    int64_t position = 0;      // of the saved current track (its first occurrence), else 0
    bool shuffle = false;
    RepeatMode repeat = RepeatMode::Off;
    PlaybackContext context = PlaybackContext::songs();
    double positionSec = 0;
};

/**
 * Keeps the player's queue across restarts in "playback_state.json", beside the library
 * database file. Writes replace the file in one step, so a reader never sees half of one.
 * Main thread; nothing here throws.
 */
class PlaybackStateStore {
public:
    /** A store for the folder that holds `databaseFile`. The store never creates it. */
    explicit PlaybackStateStore(const std::filesystem::path& databaseFile);

    /** The file's path. */
    [[nodiscard]] const std::filesystem::path& path() const noexcept { return mPath; }

    /**
     * Writes `value`, or removes the file when its queue is empty. A failure is logged
     * ("[PlaybackStateStore] save failed: ...") and leaves the earlier file as it was.
     */
    void save(const StoredPlayback& value) noexcept;

    /** Removes the file; a missing file or any failure is ignored silently. */
    void clear() noexcept;

    /** The saved value, or none when the file is missing, unreadable or malformed (no log). */
    [[nodiscard]] std::optional<StoredPlayback> load() const noexcept;

    /**
     * The saved queue resolved against `libraryTracks` (the first track of an id wins), or
     * none when nothing is saved or no saved id is in the library.
     */
    [[nodiscard]] std::optional<RestoredPlayback>
    restore(const std::vector<Track>& libraryTracks) const;

    /** `restore` of an already loaded value. */
    [[nodiscard]] static std::optional<RestoredPlayback>
    resolve(const StoredPlayback& saved, const std::vector<Track>& libraryTracks);

private:
    std::filesystem::path mPath;
};

} // namespace vorrata
