#pragma once

#include "lib/keychain/KeychainQueue.h"
#include "library/PlaybackContext.h"
#include "library/Track.h"
#include "media/AudioTagWriter.h"
#include "net/OnlineServices.h"
#include "playback/LoopClock.h"
#include "ui/devices/LanServerControl.h"
#include "ui/sharing/AddLink.h"
#include "ui/sharing/ShareLinkModel.h"
#include "ui/sharing/UrlOpener.h"
#include "ui/library/Trash.h"
#include "ui/shell/WindowContext.h"
#include "update/UpdateEngine.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QRect>
#include <QStringList>
#include <QThreadPool>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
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
class WindowCover;
class HeaderFlicker;
class LoudnessStatus;
class SettingsRulesObject;
class TerminalController;
class DatabaseOwner;
class SyncStoresAtUse;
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
class LoudnessJob;
class LyricsJob;
class FolderChooser;
class MenuCommands;
class OpenSheets;
class PlaybackProblem;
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
 * saves the playback state, refuses new background work, stops the long jobs and waits a
 * bounded time for running work; its parts then go in reverse construction order as it is
 * destroyed. Main thread only.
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
    [[nodiscard]] WindowContext* windowContext() const { return mWindow.context.get(); }
    [[nodiscard]] LibraryModel* library() const { return mLibrary.model.get(); }
    [[nodiscard]] LibraryEditChain* edits() const { return mLibrary.edits.get(); }
    [[nodiscard]] MetadataRunner* runner() const { return mLibrary.runner.get(); }
    /** The chooser through which music folders are added. */
    [[nodiscard]] FolderChooser& folderChooser() noexcept { return *mWindow.folderChooser; }
    /** The chooser through which every picture file is chosen. */
    [[nodiscard]] FolderChooser& pictureChooser() noexcept { return *mWindow.pictureChooser; }
    [[nodiscard]] SettingsModel& settings() noexcept { return *mWindow.settings; }
    /** The one player (tests start songs through it). */
    [[nodiscard]] Player& player() noexcept { return *mPlayback.player; }
    /** The mini player's state (the "Mini Player" command toggles it). */
    [[nodiscard]] MiniMode& miniMode() noexcept { return *mWindow.miniMode; }
    /** The wishlist screens' buy buttons and previews (the screenshot tool stills the clips). */
    [[nodiscard]] WishlistOutlets& wishlistOutlets() noexcept { return *mWindow.wishlistOutlets; }
    /** The software updater and its console (the screenshot tool plays a run through them). */
    [[nodiscard]] AppUpdater& updater() noexcept { return *mWindow.updater; }
    [[nodiscard]] TerminalController& updateConsole() noexcept { return *mWindow.updateConsole; }
    /** The account (the screenshot tool signs in through it). */
    [[nodiscard]] AccountModel& account() noexcept { return *mOnline.account; }
    [[nodiscard]] ProfileSection& profileSection() noexcept { return *mOnline.profile; }
    /** True once a frame after the first finished library reload was drawn. */
    [[nodiscard]] bool isLibraryShown() const noexcept { return mLibraryShown; }
    /** The sync session; null until start-up's last step built it. */
    [[nodiscard]] PlaybackSyncCoordinator* sync() const noexcept { return mNetwork.sync.get(); }
    /** The paired phones, the server's state and the pairing session. */
    [[nodiscard]] DevicesModel& devices() noexcept { return *mNetwork.devices; }
    /** "LAN sync server did not start: …" after the start-up's start failed; else empty. */
    [[nodiscard]] const QString& serverStartMessage() const noexcept { return mServerStartMessage; }

private:
    void wireModels();
    /** The window's size and place of the last run, set on the views before they show. */
    void restoreWindowPlacement();
    /** Keeps the full window's geometry in mFullWindowGeometry from now on. */
    void followWindowPlacement();
    /** Stores the window's size and place for the next run (at quit). */
    void storeWindowPlacement();
    /** The sidebar's ties to the library, the devices and the playlist edits. */
    void wireSidebar();
    /** Starts the LAN server through the devices model; the first start that can builds it. */
    void bringUpServer();
    /** The LAN server, built over the library's owner at the first call that can open it. */
    LibraryServer& lanServer();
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

    /** What every online request goes through, and the account; outlives every other part. */
    struct OnlineParts {
        OnlineParts();
        ~OnlineParts();
        OnlineServices services;
        std::optional<std::string> accessToken;
        // The account's, the wishlist's and the sync's requests share one transport.
        std::unique_ptr<QtHttpTransport> transport;
        // The online cover lookup of the editing sheets; outlives the library model's tasks.
        std::unique_ptr<HttpTransport> artTransport;
        // Catalogue and wishlist artwork for the thumbnails of every screen.
        std::unique_ptr<HttpTransport> imageTransport;
        std::unique_ptr<AccountModel> account;
        std::unique_ptr<SignInForm> signIn;
        std::unique_ptr<ProfileSection> profile;
    };

    /** The library the screens read and edit, its database and the jobs over its files. */
    struct LibraryParts {
        LibraryParts();
        ~LibraryParts();
        // The one owner of the library file: its writer and readers. Shared with the jobs that
        // write from threads of their own, so it goes after the last of them.
        std::shared_ptr<DatabaseOwner> owner;
        std::unique_ptr<LibraryModel> model;
        std::unique_ptr<LibraryEditChain> edits;
        std::unique_ptr<LibraryWishlist> wishlist;
        // The outbox, wishlist and relayed edits of the sync, taken from the owner at each call.
        std::unique_ptr<SyncStoresAtUse> syncStores;
        std::unique_ptr<MetadataRunner> runner;
        std::unique_ptr<LoudnessJob> loudness;
        std::unique_ptr<LyricsJob> lyrics;
        // The refresh of the library's files: scan, online art, loudness, lyrics.
        std::unique_ptr<LibraryRefresh> refresh;
    };

    /** The one player and what follows it: the desktop's now-playing entry, its saved state,
     * the Space key and the plays it records. */
    struct PlaybackParts {
        PlaybackParts();
        ~PlaybackParts();
        std::unique_ptr<Player> player;
        std::unique_ptr<NowPlayingCenter> nowPlaying;
        std::unique_ptr<PlaybackStateStore> state;
        std::unique_ptr<SpaceKeyMonitor> spaceKeys;
        std::unique_ptr<PlayRecorder> recorder;
    };

    /** The paired phones, and what start-up's last step builds: the sync session first, then
     * the LAN server. */
    struct NetworkParts {
        NetworkParts();
        ~NetworkParts();
        std::unique_ptr<DevicesModel> devices;
        QString syncBase;
        bool syncLoopback = false;
        std::unique_ptr<BootLoopClock> syncClock;
        std::unique_ptr<QtSyncSocket> syncSocket;
        std::unique_ptr<PlaybackSyncCoordinator> sync;
        std::unique_ptr<LanServerHost> server;
        std::unique_ptr<LanServerControl> serverControl;
    };

    /** Waits, as it goes, for the pictures the views left being drawn on the shared pools:
     * they must end before what drawing uses is freed. */
    struct PendingDrawings {
        ~PendingDrawings();
        QDeadlineTimer deadline;
    };

    /** The models the views alone use, and the views. */
    struct WindowParts {
        WindowParts();
        ~WindowParts();
        std::unique_ptr<RemoteImageCache> remoteImages;
        // Where the wishlist screens' buy buttons and previews go.
        std::unique_ptr<WishlistOutlets> wishlistOutlets;
        std::unique_ptr<SettingsModel> settings;
        std::unique_ptr<AppUpdater> updater;
        std::unique_ptr<TerminalController> updateConsole;
        std::unique_ptr<HeaderFlicker> updateHeader;
        std::unique_ptr<LoudnessStatus> loudnessStatus;
        std::unique_ptr<SettingsRulesObject> settingsRules;
        std::unique_ptr<AddLinkModel> addLink;
        std::unique_ptr<MiniMode> miniMode;
        std::unique_ptr<WindowContext> context;
        std::unique_ptr<CellActions> cellActions;
        std::unique_ptr<MiniModeController> miniController;
        // The sheets the views open; outlives the engine, whose sheets leave it as they go.
        std::unique_ptr<OpenSheets> sheets;
        std::unique_ptr<MenuCommands> menuCommands;
        std::unique_ptr<PlaybackProblem> playbackProblem;
        std::unique_ptr<FolderChooser> folderChooser;
        std::unique_ptr<FolderChooser> pictureChooser;
        std::unique_ptr<SidebarOrderStore> playlistOrder;
        std::unique_ptr<SidebarModel> sidebar;
        // Outlives the window it was made for: its queued moves run in the window's context.
        std::unique_ptr<QuickWindowOps> ops;
        PendingDrawings drawings;
        // The now-playing panel's offers; the coordinator joins once start-up has built it.
        std::unique_ptr<CoordinatorPickupOffers> pickupOffers;
        std::unique_ptr<QQmlApplicationEngine> engine;
        // The views' effects wait for the window's first frame; goes before the engine.
        std::unique_ptr<HeldEffects> heldEffects;
        std::unique_ptr<WindowCover> cover;
    };

    void buildOnline(Options& options);
    void buildLibrary(const std::filesystem::path& databaseFile);
    void buildPlayback(const std::filesystem::path& databaseFile);
    void buildNetwork(Options& options);
    /** The start-up task's steps and the quit signals. */
    void buildProcess();
    void buildWindow(Options& options);
    /** The models the window alone uses, and their ties to the library and the player. */
    void wireWindow();
    /** Each share card asks the account service's share service, as the signed-in user. */
    [[nodiscard]] ShareLinkModel::CardFactory shareCards();
    /** Each add-link card looks its song up as the signed-in user and adds it to the
     * wishlist. */
    [[nodiscard]] AddLinkModel::CardFactory addLinkCards();
    /** The views' singletons, each with the name the views know it by. */
    [[nodiscard]] std::vector<std::pair<const char*, QObject*>> exposedModels() const;

    // The state below is declared ahead of the parts, so the work a part's teardown lets
    // finish (a device call resuming its waiter) still finds it.
    // The keyring's jobs (the saved sign-in's read first) wait for the first frame; shutDown
    // lets them go before anything that waits for them is destroyed.
    KeychainHold mKeyringHold;
    AudioTagWriter mTagWriter;
    DesktopTrash mTrash;
    SystemLoopClock mClock;
    SystemClipboard mClipboard;
    DesktopUrlOpener mUrlOpener;
    std::deque<std::string> mRegistrations;
    bool mTakingRegistrations = false;
    // applyOutsideEdits: a reading under way, and edits stored since it began (some a phone's).
    bool mReadingOutsideEdits = false;
    bool mOutsideEditsWaiting = false;
    bool mOutsideEditsFromServer = false;
    QThreadPool mScopeFold;
    QString mServerStartMessage;

    bool mSaveOnQuit = false;
    /** The full window's content geometry when last seen (none offscreen). */
    std::optional<QRect> mFullWindowGeometry;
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

    // The parts in build order; each goes, with its members, in reverse of it.
    OnlineParts mOnline;
    LibraryParts mLibrary;
    PlaybackParts mPlayback;
    NetworkParts mNetwork;
    std::unique_ptr<StartupSequence> mStartup;
    std::unique_ptr<QuitSignals> mQuitSignals;
    WindowParts mWindow;
};

} // namespace vorrata
