#pragma once

#include "library/PlaybackContext.h"
#include "library/Track.h"

#include <QPointer>
#include <QThreadPool>

#include <cstdint>
#include <functional>
#include <memory>

namespace vorrata {

class DatabaseOwner;
class LibraryModel;
class PlaybackSyncCoordinator;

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
     * Stamps through the sync store of `owner`, taken at each play, so a library that could not
     * be opened at start is tried again by the next play (a stamp that fails is logged, and the
     * play still goes on to the other devices), and reloads the recents of `library`, which
     * must outlive the recorder.
     */
    PlayRecorder(std::shared_ptr<DatabaseOwner> owner, LibraryModel& library, Clock clock);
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
    std::shared_ptr<DatabaseOwner> mOwner;
    LibraryModel& mLibrary;
    Clock mClock;
    QPointer<PlaybackSyncCoordinator> mSync;
    bool mStopped = false;
    // One thread: plays reach the library in the order they were heard.
    QThreadPool mThread;
};

} // namespace vorrata
