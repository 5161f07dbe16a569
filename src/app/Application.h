#pragma once

#include "library/PlaybackContext.h"
#include "library/Track.h"
#include "media/AudioTagWriter.h"
#include "playback/LoopClock.h"
#include "ui/shell/Trash.h"
#include "ui/shell/WindowContext.h"

#include <QObject>
#include <QStringList>
#include <QThreadPool>

#include <chrono>
#include <memory>

class QQmlApplicationEngine;
class QQuickWindow;

namespace vorrata {

class AddLinkModel;
class DesktopLibraryWriter;
class LibraryModel;
class LoudnessJob;
class LyricsJob;
class NowPlayingCenter;
class PlaybackStateStore;
class Player;
class QuitSignals;
class SettingsModel;
class SpaceKeyMonitor;
class StartupSequence;

/** A temporary older than this in the image folders is left over from a killed write. */
inline constexpr std::chrono::hours kStaleImageTemporaryAge{1};

/** How long shutdown waits for running background work before it tears down anyway. */
inline constexpr std::chrono::milliseconds kShutdownWait{2000};

/**
 * Deletes the stale temporaries of killed image writes from the album-art and artist-image
 * folders (removeStaleAtomicTemporaries); nothing else there. Logs a failure; never throws
 * but bad_alloc. Start-up calls it before anything writes images.
 */
void removeStaleImageTemporaries();

/**
 * Builds every long-lived object of the program once, in a fixed order, wires them
 * together and opens the window. On quit (the Quit command, or SIGTERM, SIGINT, SIGHUP) it
 * saves the playback state, refuses new background work, stops the long jobs, waits a
 * bounded time for running work and destroys everything in reverse construction order.
 * Main thread only.
 */
class Application final : public QObject {
    Q_OBJECT

public:
    Application();
    ~Application() override;

    /** Loads the views, opens the window and starts the start-up sequence. */
    [[nodiscard]] bool start();

    /** Shows the card of each add link and raises the window. */
    void openLinks(const QStringList& links);

    /** The window `start` opened; null before. */
    [[nodiscard]] QQuickWindow* window() const;
    /** The window's selection and path; null before `start`. */
    [[nodiscard]] WindowContext* windowContext() const noexcept { return mWindowContext.get(); }
    /** True once a frame after the first finished library reload was drawn. */
    [[nodiscard]] bool isLibraryShown() const noexcept { return mLibraryShown; }

private:
    void wireModels();
    [[nodiscard]] WindowLibrary windowLibrary();
    void recordPlay(const Track& track, const PlaybackContext& context);
    void watchFirstFrames();
    void shutDown();

    // Construction order; shutDown destroys them in reverse.
    AudioTagWriter mTagWriter;
    DesktopTrash mTrash;
    SystemLoopClock mClock;
    std::unique_ptr<LibraryModel> mLibrary;
    std::unique_ptr<Player> mPlayer;
    std::unique_ptr<SettingsModel> mSettings;
    std::unique_ptr<AddLinkModel> mAddLink;
    std::unique_ptr<LoudnessJob> mLoudness;
    std::unique_ptr<LyricsJob> mLyrics;
    std::unique_ptr<DesktopLibraryWriter> mWriter;
    std::unique_ptr<NowPlayingCenter> mNowPlaying;
    std::unique_ptr<PlaybackStateStore> mPlaybackState;
    std::unique_ptr<SpaceKeyMonitor> mSpaceKeys;
    std::unique_ptr<StartupSequence> mStartup;
    std::unique_ptr<QuitSignals> mQuitSignals;
    std::unique_ptr<WindowContext> mWindowContext;
    std::unique_ptr<QQmlApplicationEngine> mEngine;
    // One thread: plays reach the library in the order they were heard.
    QThreadPool mPlayRecorder;

    bool mSaveOnQuit = false;
    bool mShutDown = false;
    bool mFirstFrameShown = false;
    bool mLibraryApplied = false;
    bool mLibraryShown = false;
};

} // namespace vorrata
