#pragma once

#include "library/PlaybackContext.h"
#include "library/Track.h"

#include <QPointer>
#include <QThreadPool>

#include <cstdint>
#include <functional>

namespace vorrata {

class LibraryModel;
class PlaybackSyncCoordinator;
class SyncStore;

/**
 * Records each play the player starts: stamped in the library first, then queued for the
 * account's other devices, then shown among the recents. The stamps are written on one thread
 * of their own, so plays reach the library in the order they were heard. Main thread only.
 */
class PlayRecorder {
public:
    /** Milliseconds since 1970. */
    using Clock = std::function<int64_t()>;

    /**
     * Stamps through `store` (none: the library is not writable, and nothing is recorded) and
     * reloads the recents of `library`. Both must outlive the recorder.
     */
    PlayRecorder(SyncStore* store, LibraryModel& library, Clock clock);
    ~PlayRecorder();

    PlayRecorder(const PlayRecorder&) = delete;
    PlayRecorder& operator=(const PlayRecorder&) = delete;

    /** The sync session the plays go on to, once start-up has built it (null: none). */
    void setSync(PlaybackSyncCoordinator* sync);
    /** Records the play; nothing once stopped. */
    void record(const Track& track, const PlaybackContext& context);
    /**
     * Takes no more plays and waits at most `waitMs` for the stamps under way; false when one
     * still runs. Quitting only.
     */
    bool stop(int waitMs);
    /** The stamps' one thread, which the library's other small writes of the sync store share. */
    [[nodiscard]] QThreadPool& thread() noexcept { return mThread; }

private:
    SyncStore* mStore;
    LibraryModel& mLibrary;
    Clock mClock;
    QPointer<PlaybackSyncCoordinator> mSync;
    bool mStopped = false;
    // One thread: plays reach the library in the order they were heard.
    QThreadPool mThread;
};

} // namespace vorrata
