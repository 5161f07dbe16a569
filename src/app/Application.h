#pragma once

#include "lib/keychain/KeychainQueue.h"
#include "library/PlaybackContext.h"
#include "library/Track.h"
#include "media/AudioTagWriter.h"
#include "net/OnlineServices.h"
#include "playback/LoopClock.h"
#include "ui/devices/LanServerControl.h"
#include "ui/sharing/UrlOpener.h"
#include "ui/library/Trash.h"
#include "ui/shell/WindowContext.h"
#include "update/UpdateEngine.h"

#include <QObject>
#include <QStringList>
#include <QThreadPool>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QQmlApplicationEngine;
class QQuickWindow;

namespace vorrata {

class AccountModel;
class AddLinkModel;
class ProfileSection;
class QtHttpTransport;
class SignInForm;
class AppUpdater;
class CellActions;
class HeldEffects;
class HeaderFlicker;
class LoudnessStatus;
class SettingsRulesObject;
class TerminalController;
class DeviceStore;
class EditLogStore;
class LibraryDatabase;
class SyncStore;
class LanServerHost;
class HttpTransport;
class WishlistOutlets;
class WishlistRemoteClient;
class RemoteImageCache;
class LibraryEditChain;
class LibraryModel;
class LibraryWishlist;
class MetadataRunner;
class PlayRecorder;
struct RunnerStores;
class LoudnessJob;
class LyricsJob;
class FolderChooser;
class MenuCommands;
class MiniMode;
class MiniModeController;
class QuickWindowOps;
class NowPlayingCenter;
class PlaybackStateStore;
class Player;
class QuitSignals;
class DevicesModel;
class SidebarModel;
class SidebarOrderStore;
class LibraryRefresh;
class SettingsModel;
class SpaceKeyMonitor;
class StartupSequence;
class BootLoopClock;
class CoordinatorPickupOffers;
class PlaybackSyncCoordinator;
class QtSyncSocket;

/** A temporary older than this in the image folders is left over from a killed write. */
inline constexpr std::chrono::hours kStaleImageTemporaryAge{1};

/** How long shutdown waits for running background work before it tears down anyway. */
inline constexpr std::chrono::milliseconds kShutdownWait{2000};

/**
 * Deletes the stale temporaries of killed image writes from the album-art and artist-image
 * folders (removeStaleAtomicTemporaries); nothing else there, and no temporary a write under
 * way still uses. Logs a failure; never throws but bad_alloc. Start-up calls it once the window
 * shows.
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
    /** Where the online services are, how the sign-in is kept and which update engine runs
     * (tools point them at fakes or script them). */
    struct Options {
        Options();
        OnlineServices services;
        /** The sign-in in memory only, never in the keyring. */
        bool memoryKeyStore = false;
        /**
         * Sent as the signed-in user's token by the share, wishlist and sync requests in place
         * of the account's (tools against a fake service).
         */
        std::optional<std::string> accessToken;
        /** Replaces the updater's own engine when set. */
        std::unique_ptr<UpdateEngine> updateEngine;
        /** Stands in for the LAN server when set (the screenshot tool scripts one). */
        std::unique_ptr<LanServerControl> lanServer;
        /** Replaces the machine's LAN addresses for pair links when set. */
        std::function<std::vector<std::string>()> lanAddresses;
        /** The LAN server's port when set (0: any free one), so several copies can run. */
        std::optional<uint16_t> lanServerPort;
    };

    explicit Application(Options options = Options());
    ~Application() override;

    /** Loads the views, opens the window and starts the start-up sequence. */
    [[nodiscard]] bool start();

    /** Shows the card of each add link and raises the window. */
    void openLinks(const QStringList& links);

    /** The window `start` opened; null before. */
    [[nodiscard]] QQuickWindow* window() const;
    /** The window's selection and path (the screenshot tool opens screens through it). */
    [[nodiscard]] WindowContext* windowContext() const { return mWindowContext.get(); }
    [[nodiscard]] LibraryModel* library() const { return mLibrary.get(); }
    [[nodiscard]] LibraryEditChain* edits() const { return mEdits.get(); }
    [[nodiscard]] MetadataRunner* runner() const { return mRunner.get(); }
    /** The chooser through which music folders are added. */
    [[nodiscard]] FolderChooser& folderChooser() noexcept { return *mFolderChooser; }
    [[nodiscard]] SettingsModel& settings() noexcept { return *mSettings; }
    /** The one player (tests start songs through it). */
    [[nodiscard]] Player& player() noexcept { return *mPlayer; }
    /** The mini player's state (the "Mini Player" command toggles it). */
    [[nodiscard]] MiniMode& miniMode() noexcept { return *mMiniMode; }
    /** The wishlist screens' buy buttons and previews (the screenshot tool stills the clips). */
    [[nodiscard]] WishlistOutlets& wishlistOutlets() noexcept { return *mWishlistOutlets; }
    /** The software updater and its console (the screenshot tool plays a run through them). */
    [[nodiscard]] AppUpdater& updater() noexcept { return *mUpdater; }
    [[nodiscard]] TerminalController& updateConsole() noexcept { return *mUpdateConsole; }
    /** The account (the screenshot tool signs in through it). */
    [[nodiscard]] AccountModel& account() noexcept { return *mAccount; }
    [[nodiscard]] ProfileSection& profileSection() noexcept { return *mProfile; }
    /** True once a frame after the first finished library reload was drawn. */
    [[nodiscard]] bool isLibraryShown() const noexcept { return mLibraryShown; }
    /** The sync session; null until start-up's last step built it (and without a writer). */
    [[nodiscard]] PlaybackSyncCoordinator* sync() const noexcept { return mSync.get(); }
    /** The paired phones, the server's state and the pairing session. */
    [[nodiscard]] DevicesModel& devices() noexcept { return *mDevices; }
    /** "LAN sync server did not start: …" after the start-up's start failed; else empty. */
    [[nodiscard]] const QString& serverStartMessage() const noexcept { return mServerStartMessage; }

private:
    void wireModels();
    /** The sidebar's model over the playlists' order store and the devices' source. */
    void makeSidebar();
    /** Builds the LAN server over its own read-only connection; starting it is not done here. */
    void bringUpServer();
    /** The signed-in user's token for the account's services: the account's, or the set one. */
    [[nodiscard]] std::function<QCoro::Task<std::optional<std::string>>()> tokenSource() const;
    enum class EditsFrom { LanServer, Relay };
    /** Reads the library again after edits made elsewhere were stored, then tells the device
     * pages; a phone's edits are then sent on to the relay. Edits stored during a reading are
     * read by one more after it. */
    QCoro::Task<> applyOutsideEdits(EditsFrom source);
    /** Refreshes the device list, then starts the server through the devices model. */
    QCoro::Task<> startServer();
    /** Takes the queued registrations one at a time, each after its refresh. */
    QCoro::Task<> takeRegistrations();
    /** Folds the scope picker's items off the GUI thread after a library load. */
    QCoro::Task<> foldScopeLibrary();
    // The sync session: built once by start-up's last step, wired to the models both ways.
    void bringUpSyncCoordinator();
    /** Pushes local edits to the relay while the coordinator exists. */
    void flushSyncEdits();
    /** Awaits the coordinator's stop for at most `waitMs`; quitting only. */
    void stopSync(int waitMs);
    void watchFirstFrames();
    /** Runs the work that waited for the window's first frame (main thread). */
    void firstFrameShown();
    /** Runs `work` once the window's first frame is on screen (at once after it): what the
     * first frame does not show waits for it. */
    void afterFirstFrame(std::function<void()> work);
    /** Runs `work` once a frame showing the library (or its failure to load) is on screen. */
    void afterLibraryShown(std::function<void()> work);
    /** Runs the work that waited for the library's first showing (main thread). */
    void libraryShown();
    /** The library's reload, awaited after a refresh stored its scan; nothing once quitting. */
    [[nodiscard]] std::function<QCoro::Task<>()> reloadAfterScan();
    void shutDown();

    // The keyring's jobs (the saved sign-in's read first) wait for the first frame; shutDown
    // lets them go before anything that waits for them is destroyed.
    KeychainHold mKeyringHold;
    // Construction order; shutDown destroys them in reverse.
    AudioTagWriter mTagWriter;
    DesktopTrash mTrash;
    SystemLoopClock mClock;
    SystemClipboard mClipboard;
    DesktopUrlOpener mUrlOpener;
    std::unique_ptr<QtHttpTransport> mTransport;
    OnlineServices mServices;
    std::optional<std::string> mAccessToken;
    std::unique_ptr<AccountModel> mAccount;
    std::unique_ptr<SignInForm> mSignIn;
    std::unique_ptr<ProfileSection> mProfile;
    // The online cover lookup of the editing sheets; outlives the library model's tasks.
    std::unique_ptr<HttpTransport> mArtTransport;
    // Catalogue and wishlist artwork for the thumbnails of every screen.
    std::unique_ptr<HttpTransport> mImageTransport;
    std::unique_ptr<RemoteImageCache> mRemoteImages;
    std::unique_ptr<LibraryModel> mLibrary;
    std::unique_ptr<LibraryEditChain> mEdits;
    std::unique_ptr<LibraryWishlist> mWishlist;
    std::unique_ptr<Player> mPlayer;
    // Where the wishlist screens' buy buttons and previews go.
    std::unique_ptr<WishlistOutlets> mWishlistOutlets;
    std::unique_ptr<DevicesModel> mDevices;
    std::unique_ptr<LibraryRefresh> mLibraryRefresh;
    std::unique_ptr<SettingsModel> mSettings;
    std::unique_ptr<AddLinkModel> mAddLink;
    std::unique_ptr<MiniMode> mMiniMode;
    std::unique_ptr<LoudnessJob> mLoudness;
    std::unique_ptr<LyricsJob> mLyrics;
    std::unique_ptr<LibraryDatabase> mDatabase;
    // The stores over mDatabase that are handed out: plays, outbox and wishlist to the play
    // recorder and the sync, pairing and edits to the LAN server and the relay.
    std::unique_ptr<SyncStore> mSyncStore;
    std::unique_ptr<DeviceStore> mDeviceStore;
    std::unique_ptr<EditLogStore> mEditLog;
    // The metadata runner and its stores over mDatabase (no stores without a database).
    std::unique_ptr<RunnerStores> mRunnerStores;
    std::unique_ptr<MetadataRunner> mRunner;
    std::unique_ptr<PlayRecorder> mPlayRecorder;
    std::unique_ptr<NowPlayingCenter> mNowPlaying;
    std::unique_ptr<PlaybackStateStore> mPlaybackState;
    std::unique_ptr<SpaceKeyMonitor> mSpaceKeys;
    std::unique_ptr<StartupSequence> mStartup;
    std::unique_ptr<QuitSignals> mQuitSignals;
    std::unique_ptr<WindowContext> mWindowContext;
    std::unique_ptr<CellActions> mCellActions;
    std::unique_ptr<AppUpdater> mUpdater;
    std::unique_ptr<TerminalController> mUpdateConsole;
    std::unique_ptr<HeaderFlicker> mUpdateHeader;
    std::unique_ptr<LoudnessStatus> mLoudnessStatus;
    std::unique_ptr<SettingsRulesObject> mSettingsRules;
    std::unique_ptr<SidebarOrderStore> mPlaylistOrder;
    std::unique_ptr<SidebarModel> mSidebar;
    std::unique_ptr<MiniModeController> mMiniController;
    std::unique_ptr<MenuCommands> mMenuCommands;
    std::unique_ptr<FolderChooser> mFolderChooser;
    // Outlives the window it was made for: its queued moves run in the window's context.
    std::unique_ptr<QuickWindowOps> mWindowOps;
    // The now-playing panel's offers; the coordinator joins once start-up has built it.
    std::unique_ptr<CoordinatorPickupOffers> mPickupOffers;
    std::unique_ptr<QQmlApplicationEngine> mEngine;
    // The views' effects wait for the window's first frame; goes before the engine.
    std::unique_ptr<HeldEffects> mHeldEffects;
    // Built by the start-up sequence's last step, after everything above: the sync session
    // first, then the server.
    QString mSyncBase;
    bool mSyncLoopback = false;
    std::unique_ptr<BootLoopClock> mSyncClock;
    std::unique_ptr<QtSyncSocket> mSyncSocket;
    std::unique_ptr<PlaybackSyncCoordinator> mSync;
    std::unique_ptr<LanServerHost> mServer;
    std::unique_ptr<LanServerControl> mServerControl;
    std::deque<std::string> mRegistrations;
    bool mTakingRegistrations = false;
    // applyOutsideEdits: a reading under way, and edits stored since it began (some a phone's).
    bool mReadingOutsideEdits = false;
    bool mOutsideEditsWaiting = false;
    bool mOutsideEditsFromServer = false;
    QThreadPool mScopeFold;
    QString mServerStartMessage;

    bool mSaveOnQuit = false;
    bool mShutDown = false;
    bool mFirstFrameShown = false;
    std::vector<std::function<void()>> mAfterFirstFrame;
    std::vector<std::function<void()>> mAfterLibraryShown;
    // Written on the main thread, read where the render loop synchronises a frame.
    std::atomic<bool> mLibraryApplied = false;
    // Where the render loop swaps frames (its own thread, or the main one).
    std::atomic<bool> mFrameHasLibrary = false;
    std::atomic<bool> mFirstFrameSwapped = false;
    std::atomic<bool> mLibraryShownLogged = false;
    bool mLibraryShown = false;
};

} // namespace vorrata
