#include "app/Application.h"

#include "app/LanServerHost.h"
#include "app/LanServerOnDemand.h"
#include "app/PlayRecorder.h"
#include "app/StartupTrace.h"
#include "app/SyncWiring.h"
#include "sync/BootLoopClock.h"
#include "sync/DeviceIdentity.h"
#include "sync/PlaybackSyncCoordinator.h"
#include "sync/QtSyncSocket.h"
#include "sync/SyncConfig.h"

#include "audio/LoudnessJob.h"
#include "audio/PulseOutput.h"
#include "base/AtomicFile.h"
#include "base/Clock.h"
#include "base/Detached.h"
#include "base/Log.h"
#include "base/SecureRandom.h"
#include "base/UserDefaults.h"
#include "database/DatabaseOwner.h"
#include "database/LibraryDatabase.h"
#include "database/SyncStoresAtUse.h"
#include "database/LibraryPaths.h"
#include "library/RandomSource.h"
#include "lyrics/LyricsJob.h"
#include "lyrics/ITunesArtClient.h"
#include "media/MusicFolders.h"
#include "net/OnlineServices.h"
#include "net/QtHttpTransport.h"
#include "account/AccountModel.h"
#include "sharing/WishlistRemoteClient.h"
#include "ui/kit/RemoteImageCache.h"
#include "lib/image/AvatarJPEG.h"
#include "lib/keychain/KeychainJobs.h"
#include "lib/xcb/WindowCover.h"
#include "ui/settings/AccountForms.h"
#include <QDesktopServices>
#include "playback/NowPlayingCenter.h"
#include "playback/PlaybackStateStore.h"
#include "playback/Player.h"
#include "ui/browse/CellActions.h"
#include "ui/kit/NeonContextMenuModel.h"
#include "ui/kit/PopupPressGuard.h"
#include "ui/nowplaying/CoordinatorPickupOffers.h"
#include "ui/browse/SidebarDeviceSource.h"
#include "ui/devices/DevicesModel.h"
#include "ui/devices/PairingCodeImageProvider.h"
#include "ui/devices/ScopeRows.h"
#include "server/LanAddresses.h"
#include "server/qt/KeychainServerTLSKeyStore.h"
#include "server/qt/QueuedLibraryServerEvents.h"
#include "base/UserDefaults.h"
#include "ui/browse/SidebarModel.h"
#include "ui/browse/SidebarOrderStore.h"
#include "ui/kit/FontRegistry.h"
#include "ui/kit/HeldEffects.h"
#include "ui/kit/ImageFileChooser.h"
#include "ui/kit/Env.h"
#include "ui/sharing/AddLink.h"
#include "ui/sharing/AddLinkOperations.h"
#include "ui/sharing/ShareLinkCardModel.h"
#include "ui/kit/Background.h"
#include "ui/library/LibraryEditChain.h"
#include "ui/library/LibraryRefresh.h"
#include "ui/shell/PlaybackProblem.h"
#include "ui/library/LibraryModel.h"
#include "ui/library/LibraryWishlist.h"
#include "ui/library/MetadataRunner.h"
#include "ui/shell/FolderChooser.h"
#include "ui/shell/MenuCommands.h"
#include "ui/shell/OpenSheets.h"
#include "ui/shell/MiniMode.h"
#include "ui/shell/MiniModeController.h"
#include "app/QuitSignals.h"
#include "ui/shell/SceneTeardown.h"
#include "ui/shell/SettingsModel.h"
#include "app/Relaunch.h"
#include "ui/playlists/PlaylistCoverImage.h"
#include "ui/settings/AppUpdater.h"
#include "ui/settings/SettingsRules.h"
#include "ui/settings/TerminalController.h"
#include "update/PrefixUpdateEngine.h"
#include "ui/shell/SpaceKeyMonitor.h"
#include "app/StartupSequence.h"
#include "ui/shell/WindowContext.h"
#include "ui/shell/WindowOps.h"
#include "ui/shell/WindowPlacement.h"
#include "ui/wishlist/WishlistOutlets.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QIcon>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QSysInfo>
#include <QTimer>
#include <QQuickWindow>
#include <QUrl>
#include <QWindow>
#include <QtQml>

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace vorrata {

namespace {

constexpr std::string_view kComponent = "Application";
// What the log says of a background task that threw.
constexpr const char* kTaskFailed = "background task failed";

// Long enough for a keyring that answers to store what it was given.
constexpr std::chrono::milliseconds kKeyringGraceAtQuit{200};
// A window that is never drawn (started on a hidden desktop), or a library that never comes,
// must not keep the account from being restored or the effects from being drawn.
constexpr std::chrono::milliseconds kHeldAtMost{3000};

} // namespace

void removeStaleImageTemporaries() {
    try {
        for (const auto& folder :
             {LibraryPaths::artDirectory(), LibraryPaths::artistImagesDirectory()}) {
            removeStaleAtomicTemporaries(folder, kStaleImageTemporaryAge);
        }
    } catch (const std::exception& error) {
        log("Application", std::string("image folders not swept: ") + error.what());
    }
}

namespace {

// The album cover of the editing sheets' "Get Album Art", as the catalogue gives it.
QCoro::Task<std::optional<std::string>> fetchCover(HttpTransport* transport,
                                                   OnlineServices services, std::string artist,
                                                   std::string album) {
    auto fetched = ITunesArtClient::fetchAlbumArt(*transport, services, std::move(artist),
                                                  std::move(album), {});
    const std::optional<QByteArray> bytes = co_await std::move(fetched);
    co_return bytes ? std::optional<std::string>(bytes->toStdString()) : std::nullopt;
}

} // namespace

Application::Options::Options() : services(OnlineServices::defaults()) {}

Application::OnlineParts::OnlineParts() = default;
Application::OnlineParts::~OnlineParts() = default;
Application::LibraryParts::LibraryParts() = default;
Application::LibraryParts::~LibraryParts() = default;
Application::PlaybackParts::PlaybackParts() = default;
Application::PlaybackParts::~PlaybackParts() = default;
Application::NetworkParts::NetworkParts() = default;
Application::NetworkParts::~NetworkParts() = default;
Application::WindowParts::WindowParts() = default;
Application::WindowParts::~WindowParts() = default;

Application::PendingDrawings::~PendingDrawings() {
    const int wait = static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1000));
    if (!PlaylistCoverImage::waitForRenders(wait) ||
        !QThreadPool::globalInstance()->waitForDone(wait)) {
        log("Application", "a picture is still being drawn at quit");
    }
}

namespace {

// The new version starts once this one has shut down in order.
void relaunchInto(const std::filesystem::path& program) {
    RelaunchOnExit::request(program);
    QCoreApplication::quit();
}

// The given engine, or the one that installs into the update prefix and relaunches from it.
std::unique_ptr<UpdateEngine> updateEngine(std::unique_ptr<UpdateEngine> given) {
    if (given) {
        return given;
    }
    const UpdateSettings updates = UpdateSettings::load();
    auto engine = std::make_unique<PrefixUpdateEngine>(
        updates, RunningBuild::current(QCoreApplication::applicationVersion().toStdString()));
    engine->onRelaunch = [program = updates.prefix / "current" / "bin" / "vorrata"] {
        relaunchInto(program);
    };
    return engine;
}

} // namespace

// Built in the order the program starts in: the online access and the account that later
// parts ask through, the library and its writer, the player, the paired phones, the start-up
// task, then what only the window uses. The start-up task runs once the window is open (start)
// and builds the sync session and the server last.
Application::Application(Options options) {
    const auto databaseFile = LibraryPaths::databaseFile();
    buildOnline(options);
    buildLibrary(databaseFile);
    buildPlayback(databaseFile);
    buildNetwork(options);
    buildProcess();
    buildWindow(options);
    wireWindow();
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            &Application::shutDown);
}

void Application::buildOnline(Options& options) {
    // The account's requests share one transport on this thread; the base is checked once.
    if (!isAccountBase(options.services.accountBase, options.services.allowLoopbackHttp)) {
        qFatal("the account service's base is not an https origin: %s",
               qPrintable(options.services.accountBase.toString()));
    }
    mOnline.services = options.services;
    mOnline.accessToken = options.accessToken;
    mOnline.transport = std::make_unique<QtHttpTransport>(options.services);
    mOnline.artTransport = std::make_unique<QtHttpTransport>(mOnline.services);
    mOnline.imageTransport = std::make_unique<QtHttpTransport>(mOnline.services);
    mOnline.account = std::make_unique<AccountModel>(
        AuthClient(options.services.accountBase, *mOnline.transport),
        options.memoryKeyStore ? AccountModel::memoryPersistence()
                               : AccountModel::keyringPersistence(),
        [] { return nowMillis() / 1000; });
    mOnline.signIn = std::make_unique<SignInForm>(
        *mOnline.account, [](const QUrl& page) { QDesktopServices::openUrl(page); });
    mOnline.profile = std::make_unique<ProfileSection>(
        *mOnline.account, mClock, ProfileSection::ChooseFile(),
        [](const QByteArray& bytes) { return AvatarJPEG::prepare(bytes, 0.85); },
        ProfileSection::fetchWith(*mOnline.transport));
}

void Application::buildLibrary(const std::filesystem::path& databaseFile) {
    LibraryParts& library = mLibrary;
    // On a fresh machine this makes the library file, so the first reload finds a library; an
    // older file is brought to this program's layout before anything else opens it. A file that
    // cannot be opened now is tried again by each part at its next use.
    library.owner = std::make_shared<DatabaseOwner>(databaseFile);
    try {
        (void)library.owner->database().migrate();
    } catch (const std::exception& error) {
        log("Application", std::string("library not writable for now: ") + error.what());
    }
    library.syncStores = std::make_unique<SyncStoresAtUse>(library.owner);
    library.model = std::make_unique<LibraryModel>(library.owner);
    library.edits = std::make_unique<LibraryEditChain>(library.owner, *library.model,
                                                       [] { return nowMillis(); });
    library.wishlist = std::make_unique<LibraryWishlist>(*library.model);
    library.runner = std::make_unique<MetadataRunner>(library.owner, *library.model, mTagWriter,
                                                      mTrash, [] { return nowMillis(); });
    library.runner->albumArtFetch = [transport = mOnline.artTransport.get(),
                                     services = mOnline.services](std::string artist,
                                                                  std::string album) {
        return fetchCover(transport, services, std::move(artist), std::move(album));
    };
    library.loudness = std::make_unique<LoudnessJob>(
        library.owner, [self = QPointer<Application>(this)](std::function<void()> task) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, task = std::move(task)] {
                    if (self && !self->mShutDown) {
                        task();
                    }
                },
                Qt::QueuedConnection);
        });
    // Every online client asks the services the program was given (tools point them at fakes).
    LyricsJobEnvironment lyricsEnvironment = LyricsJobEnvironment::forLibrary(library.owner);
    lyricsEnvironment.services = mOnline.services;
    library.lyrics = std::make_unique<LyricsJob>(std::move(lyricsEnvironment));
    LibraryRefreshSteps refreshSteps =
        LibraryRefreshSteps::forLibrary(library.owner, LibraryPaths::artDirectory());
    refreshSteps.enrich = LibraryRefreshSteps::onlineEnrichment(library.owner, mOnline.services);
    library.refresh = std::make_unique<LibraryRefresh>(std::move(refreshSteps));
}

void Application::buildPlayback(const std::filesystem::path& databaseFile) {
    PlaybackParts& playback = mPlayback;
    playback.player = std::make_unique<Player>(std::make_unique<PulseOutput>(), mClock);
    playback.nowPlaying = std::make_unique<NowPlayingCenter>();
    playback.state = std::make_unique<PlaybackStateStore>(databaseFile);
    playback.spaceKeys =
        std::make_unique<SpaceKeyMonitor>([this] { return mPlayback.player->togglePlayPause(); });
    playback.recorder = std::make_unique<PlayRecorder>(mLibrary.owner, *mLibrary.model,
                                                       [] { return nowMillis(); });
}

void Application::buildNetwork(Options& options) {
    DevicesModel::Options devicesOptions;
    devicesOptions.library = mLibrary.owner;
    devicesOptions.lanAddresses = options.lanAddresses ? std::move(options.lanAddresses)
                                                       : [] { return LanAddresses::current(); };
    if (options.lanServerPort) {
        devicesOptions.serverPort = *options.lanServerPort;
    }
    devicesOptions.watchAddresses = true;
    devicesOptions.keyringService = QString::fromLatin1(KeychainServerTLSKeyStore::kDefaultService);
    mNetwork.devices =
        std::make_unique<DevicesModel>(UserDefaults::standard(), mClock, std::move(devicesOptions));
    mNetwork.devices->setAccount(mOnline.account.get());
    mNetwork.syncBase =
        SyncConfig::relayBase(options.services.accountBase).value_or(QString());
    mNetwork.syncLoopback = options.services.allowLoopbackHttp;
    mNetwork.serverControl = std::move(options.lanServer);
    mScopeFold.setMaxThreadCount(1);
}

void Application::buildProcess() {
    StartupSteps steps;
    steps.installSpaceMonitor = [this] { mPlayback.spaceKeys->install(); };
    // Taking the desktop's media-player name is a round trip on the session bus (or its
    // launch, where none runs): the window's first frame does not wait for it.
    steps.installNowPlaying = [this] {
        afterFirstFrame([this] {
            mPlayback.nowPlaying->setPlayer(mPlayback.player.get());
            mPlayback.nowPlaying->install();
            mPlayback.nowPlaying->update();
        });
    };
    steps.wireModels = [this] { wireModels(); };
    steps.reloadLibrary = [this] { return mLibrary.wishlist->loadWithLibrary(); };
    steps.restorePlayback = [this] {
        restoreSavedPlayback(*mPlayback.state, mLibrary.model->tracks(),
                             [this](const RestoredPlayback& r) {
                                 mPlayback.player->restore(r.tracks, r.position, r.shuffle,
                                                           r.repeat, r.context, r.positionSec);
                             });
    };
    steps.registerSaveOnQuit = [this] { mSaveOnQuit = true; };
    steps.loadSettings = [this] { return mWindow.settings->load(); };
    // A quit may come while start-up awaits the keyring; what it would start then is not begun.
    steps.startFirstScan = [this] {
        if (mShutDown) {
            return;
        }
        mWindow.settings->refreshLibrary(reloadAfterScan());
        // Edits an earlier run could not put into its files go in now the files may take them:
        // once the scan that starts here is stored (as after every scan), or now if none does.
        if (!mWindow.settings->isScanning()) {
            mLibrary.runner->startWritingWaitingTags();
        }
        mWindow.updater->checkInBackground();
    };
    steps.restoreSession = [this] { return mOnline.account->restoreSession(); };
    steps.bringUpSync = [this]() -> QCoro::Task<> {
        if (mShutDown) {
            co_return;
        }
        bringUpSyncCoordinator();
        mLibrary.wishlist->useAccount(
            std::make_shared<WishlistRemoteClient>(*mOnline.transport, mOnline.services.accountBase,
                                                   tokenSource()),
            *mLibrary.syncStores, mPlayback.recorder->thread());
        bringUpServer();
        co_return;
    };
    mStartup = std::make_unique<StartupSequence>(std::move(steps));

    mQuitSignals = std::make_unique<QuitSignals>();
    connect(mQuitSignals.get(), &QuitSignals::received, this, [](int signalNumber) {
        log("Application", "quit on signal " + std::to_string(signalNumber));
        QCoreApplication::quit();
    });
}

void Application::buildWindow(Options& options) {
    WindowParts& window = mWindow;
    window.remoteImages = std::make_unique<RemoteImageCache>(*mOnline.imageTransport,
                                                             mOnline.services.allowLoopbackHttp);
    // The wishlist screens' buy buttons open nothing once quitting began.
    window.wishlistOutlets = std::make_unique<WishlistOutlets>(
        WishlistOutlets::onlineShop(*mOnline.transport, mOnline.services,
                                    [self = QPointer<Application>(this)](const QUrl& url) {
                                        if (self && !self->mShutDown) {
                                            openWebLink(self->mUrlOpener, url);
                                        }
                                    }),
        WishlistOutlets::catalogPreviews(*mOnline.transport, mOnline.services,
                                         mPlayback.player.get()));
    window.settings = std::make_unique<SettingsModel>(SettingsBackend::forLibrary(mLibrary.owner),
                                                      *mLibrary.refresh, &mClock);
    window.updater =
        std::make_unique<AppUpdater>(updateEngine(std::move(options.updateEngine)), mClock);
    window.updateConsole = std::make_unique<TerminalController>(mClock);
    window.updateHeader = std::make_unique<HeaderFlicker>(mClock);
    window.loudnessStatus = std::make_unique<LoudnessStatus>();
    window.settingsRules = std::make_unique<SettingsRulesObject>();
    // The account web site's host; its links open the same cards as the custom scheme.
    window.addLink = std::make_unique<AddLinkModel>(options.services.accountBase.host());
    window.addLink->setCardFactory(addLinkCards());
    window.miniMode = std::make_unique<MiniMode>();
    window.context = std::make_unique<WindowContext>(WindowLibrary::over(*mLibrary.model));
    window.context->shareLink()->setCardFactory(shareCards());
    window.cellActions = std::make_unique<CellActions>(
        *mLibrary.model, *mLibrary.edits, *mLibrary.runner, *mPlayback.player,
        *window.context->removal(), *window.context->albumInfo(), *window.context->shareLink());
    window.miniController = std::make_unique<MiniModeController>(*window.miniMode);
    window.sheets = std::make_unique<OpenSheets>();
    window.menuCommands = std::make_unique<MenuCommands>(MenuCommands::Models{*window.miniMode,
                                                                              *mPlayback.player,
                                                                              *window.settings,
                                                                              *window.context,
                                                                              reloadAfterScan(),
                                                                              mLibrary.edits.get(),
                                                                              window.sheets.get(),
                                                                              {}});
    window.playbackProblem = std::make_unique<PlaybackProblem>(*mPlayback.player);
    window.playbackProblem->awayFolderOf =
        [settings = window.settings.get()](const std::string& path) {
        // A folder listed inside another, or a disk the last scan found unmounted in one.
        std::vector<std::string> folders = settings->folderPaths();
        const std::vector<std::string> away = settings->awayFolders();
        folders.insert(folders.end(), away.begin(), away.end());
        return MusicFolders::awayFolderHolding(folders, path);
    };
    window.playbackProblem->onRefresh = [this](const Track& failed) {
        // The reload after a scan runs again once its picture lookups store one; the song is
        // played on from only once.
        mWindow.settings->refreshLibrary(
            [self = QPointer<Application>(this), id = failed.id,
             once = std::make_shared<bool>(false)]() -> QCoro::Task<> {
                if (!self || self->mShutDown) {
                    co_return;
                }
                auto reloaded = self->mLibrary.model->reload();
                co_await std::move(reloaded);
                if (!self || *once) {
                    co_return;
                }
                *once = true;
                Player& player = *self->mPlayback.player;
                // Whatever plays now was chosen since; it is not cut short.
                if (player.isPlaying()) {
                    co_return;
                }
                if (auto renewed = renewedQueue(player.queue(), self->mLibrary.model->tracks(), id)) {
                    player.play(renewed->tracks, renewed->index, false, player.activeContext());
                }
            });
    };
    window.folderChooser = std::make_unique<FolderChooser>();
    FolderChooser::Options pictures;
    pictures.pictures = true;
    window.pictureChooser = std::make_unique<FolderChooser>(std::move(pictures));
    // One defaults store per process serves the playlists' order and, later, the devices'.
    window.playlistOrder.reset(SidebarOrderStore::makePlaylistStore(UserDefaults::standard()));
    window.sidebar = std::make_unique<SidebarModel>(*window.playlistOrder, *mNetwork.devices);
    window.pickupOffers = std::make_unique<CoordinatorPickupOffers>();
}

ShareLinkModel::CardFactory Application::shareCards() {
    return [this, services = mOnline.services](const ShareTarget& target) {
        ShareLinkClient client(*mOnline.transport, services.accountBase, tokenSource());
        return new ShareLinkCardModel(target, std::move(client), mClipboard, mUrlOpener, mClock,
                                      services.allowLoopbackHttp);
    };
}

AddLinkModel::CardFactory Application::addLinkCards() {
    return [this, services = mOnline.services](const AddLinkTarget& target) {
        return AddLinkOperations::makeCard(
            AddLinkOperations::Wiring{*mOnline.transport, services.accountBase, tokenSource(),
                                      *mLibrary.wishlist, *mPlayback.player, *mWindow.addLink,
                                      mUrlOpener, mClock, services.allowLoopbackHttp},
            target);
    };
}

void Application::wireWindow() {
    WindowParts& window = mWindow;
    connect(mLibrary.model.get(), &LibraryModel::reloadTokenChanged, window.context.get(),
            &WindowContext::libraryChanged);
    connect(mLibrary.model.get(), &LibraryModel::loadErrorChanged, window.context.get(),
            &WindowContext::libraryChanged);
    // A library that could not be read (at start, or since) and now reads again, as after
    // "Retry": its stored settings (the accent, the glow…) apply as at a normal start.
    connect(mLibrary.model.get(), &LibraryModel::loadErrorChanged, this, [this] {
        if (!mShutDown && !mLibrary.model->loadError()) {
            runDetached(mWindow.settings->load(), kComponent, kTaskFailed);
        }
    });
    connect(window.addLink.get(), &AddLinkModel::pendingChanged, window.context.get(),
            [this] { mWindow.context->setAddLinkCardShown(mWindow.addLink->hasPending()); });
    // The cards show over the browse column, which the mini window has not: the full window
    // comes back to show one, rather than the panel going dead under a card nobody sees.
    connect(window.context.get(), &WindowContext::isCardShownChanged, window.miniMode.get(),
            [this] {
                if (mWindow.context->isCardShown()) {
                    mWindow.miniMode->setOn(false);
                }
            });
    window.folderChooser->onChosen = [settings = window.settings.get()](const QString& folder) {
        settings->addFolder(folder);
    };
    window.folderChooser->listedText = [settings = window.settings.get()](const QString& folder) {
        return settings->alreadyListedText(folder);
    };
    window.context->onDeletePlaylist = [this](const std::string& id) {
        mLibrary.edits->startDeletePlaylist(QString::fromStdString(id));
    };
    wireSidebar();
    window.context->removal()->onRemove = [runner = mLibrary.runner.get()](auto step) {
        runDetached(runner->removeFromLibrary(std::move(step)), kComponent, kTaskFailed);
    };
    connect(mLibrary.runner.get(), &MetadataRunner::trashUnavailable, window.context->removal(),
            &RemovalModel::setTrashProblem);
}

void Application::wireSidebar() {
    mWindow.sidebar->drag()->addSong = [edits = mLibrary.edits.get()](
                                           const std::string& playlistId,
                                           const std::string& songId) {
        edits->startAddToPlaylist(QString::fromStdString(songId),
                                  QString::fromStdString(playlistId));
    };
    for (const auto changed : {&DevicesModel::devicesChanged, &DevicesModel::serverStateChanged}) {
        connect(mNetwork.devices.get(), changed, mWindow.sidebar.get(),
                [this] { mWindow.sidebar->refreshDevices(); });
    }
    connect(mLibrary.model.get(), &LibraryModel::reloadTokenChanged, mNetwork.devices.get(),
            [this] { runDetached(foldScopeLibrary(), kComponent, kTaskFailed); });
    connect(mLibrary.model.get(), &LibraryModel::playlistsChanged, mWindow.sidebar.get(),
            [this] { mWindow.sidebar->setPlaylists(mLibrary.model->playlists()); });
    mWindow.sidebar->setPlaylists(mLibrary.model->playlists());
    SidebarPlaylistEditor& editor = *mWindow.sidebar->editor();
    editor.onCreatePlaylist = [this](const std::string& name, auto answer) {
        mLibrary.edits->startCreatePlaylist(name, std::move(answer));
    };
    editor.onRenamePlaylist = [this](const std::string& id, const std::string& name) {
        mLibrary.edits->startRenamePlaylist(id, name);
    };
    editor.onDeletePlaylist = [this](const std::string& id) {
        mWindow.context->deletePlaylist(QString::fromStdString(id));
    };
    editor.onSelectPlaylist = [this](const std::string& id) {
        mWindow.context->select({SidebarItem::Kind::Playlist, id});
    };
}

Application::~Application() {
    shutDown();
}

std::function<QCoro::Task<>()> Application::reloadAfterScan() {
    return [self = QPointer<Application>(this)]() -> QCoro::Task<> {
        if (self && !self->mShutDown) {
            auto reloaded = self->mLibrary.model->reload();
            co_await std::move(reloaded);
        }
    };
}

void Application::wireModels() {
    Player* player = mPlayback.player.get();
    mPlayback.player->setOnStateChange([this, player] {
        mPlayback.nowPlaying->update();
        if (mSaveOnQuit) {
            savePlaybackState(*mPlayback.state, player->snapshot());
        }
    });
    mPlayback.player->setOnPositionTick([this] { mPlayback.nowPlaying->updateElapsed(); });
    mPlayback.player->setFavoritesForShuffle([this]() -> std::optional<Player::FavoriteIds> {
        if (!mWindow.settings->weightedShuffle()) {
            return std::nullopt;
        }
        return mLibrary.model->favoriteIds();
    });
    mPlayback.player->setNormalizationEnabled(
        [this] { return mWindow.settings->volumeNormalization(); });
    mPlayback.player->setLoudnessLookup(
        [this](const std::string& songId) { return mLibrary.model->currentLoudness(songId); });
    mWindow.settings->onVolumeNormalizationChange = [player] { player->refreshNormalization(); };
    mPlayback.player->setOnLyricsPriority([this](const std::vector<std::string>& ids) {
        QMetaObject::invokeMethod(
            this, [this, ids] { mLibrary.lyrics->prioritize(ids); }, Qt::QueuedConnection);
    });
    mPlayback.player->setOnPlay([this](const Track& track, const PlaybackContext& context) {
        mPlayback.recorder->record(track, context);
    });
    mWindow.settings->onEditsApplied = [this] { flushSyncEdits(); };
    mLibrary.edits->onEditsApplied = [this] { flushSyncEdits(); };
    mNetwork.devices->onEditsApplied = [this] { flushSyncEdits(); };
    mWindow.settings->onStartLoudness = [this] { mLibrary.loudness->start(); };
    mWindow.settings->onStartLyrics = [this] { mLibrary.lyrics->start(); };
    mLibrary.refresh->onStored = [this] {
        flushSyncEdits();
        // A disk back, a file unlocked: the scan found the files that waited for their tags.
        mLibrary.runner->startWritingWaitingTags();
    };
    mLibrary.refresh->onStartLoudness = mWindow.settings->onStartLoudness;
    mLibrary.refresh->onStartLyrics = mWindow.settings->onStartLyrics;
    mWindow.settings->onCancelLyrics = [this] { mLibrary.lyrics->cancel(); };
    // Wayland desktops may keep showing the desktop file's icon for the taskbar.
    mWindow.settings->onApplyAppIcon = [](const QString& icon) {
        const QIcon picture(QStringLiteral(":/icons/vorrata-%1.png").arg(icon));
        QGuiApplication::setWindowIcon(picture);
        // The window manager keeps the icon a window was shown with until the window is given
        // another.
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            window->setIcon(picture);
        }
    };
    mWindow.settings->onRefreshLoudnessCounts = [this] { mLibrary.loudness->refreshCounts(); };
    // A removal changes what the library holds as a scan does; the refresh's result and the
    // loudness counts follow the songs list.
    connect(mLibrary.model.get(), &LibraryModel::tracksChanged, this, [this] {
        mWindow.settings->libraryHolds(static_cast<int64_t>(mLibrary.model->tracks().size()));
    });
    mLibrary.loudness->setOnChanged([this] {
        mWindow.loudnessStatus->update(mLibrary.loudness->isRunning(), mLibrary.loudness->done(),
                                       mLibrary.loudness->total(), mLibrary.loudness->pending(),
                                       mLibrary.loudness->measured());
    });
    mWindow.loudnessStatus->onStart = [this] { mWindow.settings->startLoudnessMeasurement(); };
    mWindow.settings->afterRefresh = reloadAfterScan();
    mWindow.settings->afterFavoritesPlaylist = mWindow.settings->afterRefresh;
    mWindow.loudnessStatus->onStop = [this] { mLibrary.loudness->cancel(); };
}

namespace {

QCoro::Task<std::optional<std::string>> askAccount(QPointer<AccountModel> account) {
    if (!account) {
        co_return std::nullopt;
    }
    auto asking = account->tokenProvider();
    co_return co_await std::move(asking);
}

QCoro::Task<std::optional<std::string>> givenToken(std::string token) {
    co_return token;
}

} // namespace

std::function<QCoro::Task<std::optional<std::string>>()> Application::tokenSource() const {
    if (mOnline.accessToken) {
        return [token = *mOnline.accessToken] { return givenToken(token); };
    }
    return
        [account = QPointer<AccountModel>(mOnline.account.get())] { return askAccount(account); };
}

void Application::bringUpServer() {
    // A stand-in server, when one was given, starts like the real one.
    if (!mNetwork.serverControl) {
        mNetwork.serverControl =
            std::make_unique<LanServerOnDemand>([this]() -> LibraryServer& { return lanServer(); });
    }
    runDetached(startServer(), kComponent, kTaskFailed);
}

LibraryServer& Application::lanServer() {
    if (mNetwork.server) {
        return mNetwork.server->server();
    }
    // Throws while the library cannot be opened: that start fails, and the next one (Try Again,
    // a pairing) builds the server again.
    mNetwork.server = std::make_unique<LanServerHost>(*mLibrary.owner, [self = QPointer<Application>(
                                                                            this)] {
        if (self) {
            runDetached(self->applyOutsideEdits(EditsFrom::LanServer), kComponent, kTaskFailed);
        }
    });
    connect(&mNetwork.server->events(), &QueuedLibraryServerEvents::registered, this,
            [this](const QString& deviceId, bool) {
                mRegistrations.push_back(deviceId.toStdString());
                if (!mTakingRegistrations) {
                    runDetached(takeRegistrations(), kComponent, kTaskFailed);
                }
            });
    return mNetwork.server->server();
}

QCoro::Task<> Application::startServer() {
    const QPointer<Application> self(this);
    auto refreshing = mNetwork.devices->refresh();
    co_await std::move(refreshing);
    if (!self || mShutDown || !mNetwork.serverControl) {
        co_return;
    }
    try {
        auto starting = mNetwork.devices->startServer(*mNetwork.serverControl);
        co_await std::move(starting);
    } catch (const std::exception&) {
        const std::string message = DevicesModel::startFailureText(std::current_exception());
        log("Application", message);
        if (self) {
            mServerStartMessage = QString::fromStdString(message);
        }
    }
}

QCoro::Task<> Application::takeRegistrations() {
    const QPointer<Application> self(this);
    mTakingRegistrations = true;
    while (self && !mShutDown && !mRegistrations.empty()) {
        std::string deviceId = std::move(mRegistrations.front());
        mRegistrations.pop_front();
        auto registering = mNetwork.devices->registered(std::move(deviceId));
        co_await std::move(registering);
    }
    if (self) {
        mTakingRegistrations = false;
    }
}

QCoro::Task<> Application::foldScopeLibrary() {
    const QPointer<Application> self(this);
    const int64_t token = mLibrary.model->reloadToken();
    auto folding = Background::run(&mScopeFold, [playlists = mLibrary.model->sharedPlaylists(),
                                                 artists = mLibrary.model->sharedArtists(),
                                                 albums = mLibrary.model->sharedAlbums(),
                                                 tracks = mLibrary.model->sharedTracks()] {
        return std::make_shared<const ScopeLibrary>(
            makeScopeLibrary(*playlists, *artists, *albums, *tracks));
    });
    auto folded = co_await std::move(folding);
    // A later load folds its own lists.
    if (self && !mShutDown && mLibrary.model->reloadToken() == token) {
        mNetwork.devices->setScopeLibrary(std::move(folded));
    }
}

QCoro::Task<> Application::applyOutsideEdits(EditsFrom source) {
    // Edits from a phone or the relay are already stored; the window shows them once the
    // library reads again, and an open device page loads its settings again.
    if (mShutDown) {
        co_return;
    }
    // Edits stored while the library reads are shown by one more reading after it, not one
    // reading of the whole library each: a relay catching up stores dozens of pages a second.
    mOutsideEditsWaiting = true;
    mOutsideEditsFromServer = mOutsideEditsFromServer || source == EditsFrom::LanServer;
    if (mReadingOutsideEdits) {
        co_return;
    }
    mReadingOutsideEdits = true;
    const QPointer<Application> self(this);
    while (mOutsideEditsWaiting && !mShutDown) {
        mOutsideEditsWaiting = false;
        const bool fromServer = std::exchange(mOutsideEditsFromServer, false);
        auto reloaded = mLibrary.model->reload();
        co_await std::move(reloaded);
        if (!self) {
            co_return;
        }
        if (!mShutDown) {
            mNetwork.devices->bumpSettingsRevision();
            // A phone's edits go on to the account's other devices; the relay's came from there.
            if (fromServer) {
                flushSyncEdits();
            }
        }
    }
    mReadingOutsideEdits = false;
}

void Application::bringUpSyncCoordinator() {
    if (mNetwork.sync) {
        return;
    }
    DeviceIdentity identity = DeviceIdentity::loadForUser([] {
        return defaultDeviceName(QStringLiteral("/etc/machine-info"), QSysInfo::machineHostName());
    });
    mNetwork.syncClock = std::make_unique<BootLoopClock>();
    QtSyncSocket::Options socketOptions;
    socketOptions.allowLoopbackWs = mNetwork.syncLoopback;
    mNetwork.syncSocket = std::make_unique<QtSyncSocket>(socketOptions);
    PlaybackSyncCoordinator::Settings syncSettings;
    syncSettings.baseUrl = mNetwork.syncBase;
    syncSettings.allowLoopbackWs = mNetwork.syncLoopback;
    // The wishlist pull shares the account's transport and its address rules.
    syncSettings.http = mOnline.transport.get();
    const auto makeId = [] { return randomUuid(UuidCase::Upper); };
    mNetwork.sync = std::make_unique<PlaybackSyncCoordinator>(
        *mLibrary.syncStores, std::move(identity), *mNetwork.syncSocket, tokenSource(), syncSettings,
        *mNetwork.syncClock, [] { return nowMillis(); }, makeId, makeId);
    PlaybackSyncCoordinator& sync = *mNetwork.sync;
    sync.onRecencyChanged = [library = QPointer<LibraryModel>(mLibrary.model.get())] {
        if (library) {
            runDetached(library->reloadRecents(), kComponent, kTaskFailed);
        }
    };
    sync.onWishlistChanged = [library = QPointer<LibraryModel>(mLibrary.model.get())] {
        if (library) {
            runDetached(library->reloadWishlist(), kComponent, kTaskFailed);
        }
    };
    sync.editStore = mLibrary.syncStores.get();
    sync.onLibraryEdited = [self = QPointer<Application>(this)] {
        if (self) {
            runDetached(self->applyOutsideEdits(EditsFrom::Relay), kComponent, kTaskFailed);
        }
    };
    mOnline.account->setOnSignOut([coordinator = QPointer<PlaybackSyncCoordinator>(
                                       mNetwork.sync.get())]() -> QCoro::Task<void> {
        if (coordinator) {
            auto reset = coordinator->disconnectAndReset();
            co_await std::move(reset);
        }
    });
    wirePlayer(
        sync, *mPlayback.player,
        [library = mLibrary.model.get()]() -> const std::vector<Track>& {
            return library->tracks();
        },
        [library = mLibrary.model.get()]() -> const std::vector<Playlist>& {
            return library->playlists();
        });
    mPlayback.recorder->setSync(&sync);
    sync.start();
    if (mWindow.pickupOffers) {
        mWindow.pickupOffers->setCoordinator(mNetwork.sync.get());
    }
}

void Application::flushSyncEdits() {
    if (mNetwork.sync && !mShutDown) {
        runDetached(mNetwork.sync->flushEdits(), kComponent, kTaskFailed);
    }
}

void Application::stopSync(int waitMs) {
    if (!mNetwork.sync) {
        return;
    }
    bool stopped = false;
    auto stopping = [](PlaybackSyncCoordinator* sync, bool& done) -> QCoro::Task<> {
        auto stop = sync->stop();
        co_await std::move(stop);
        done = true;
    }(mNetwork.sync.get(), stopped);
    const QDeadlineTimer deadline(waitMs);
    while (!stopped && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (!stopped) {
        log("Application", "the sync session still ends at quit");
    }
}

void Application::afterFirstFrame(std::function<void()> work) {
    if (mFirstFrameShown) {
        work();
    } else {
        mAfterFirstFrame.push_back(std::move(work));
    }
}

void Application::afterLibraryShown(std::function<void()> work) {
    if (mLibraryShown) {
        work();
    } else {
        mAfterLibraryShown.push_back(std::move(work));
    }
}

void Application::libraryShown() {
    mLibraryShown = true;
    for (auto& work : std::exchange(mAfterLibraryShown, {})) {
        if (!mShutDown) {
            work();
        }
    }
}

void Application::watchFirstFrames() {
    auto* window = qobject_cast<QQuickWindow*>(mWindow.engine->rootObjects().constFirst());
    if (window == nullptr) {
        mFirstFrameShown = true;
        for (auto& work : std::exchange(mAfterFirstFrame, {})) {
            work();
        }
        libraryShown();
        return;
    }
    connect(mLibrary.model.get(), &LibraryModel::reloadTokenChanged, this,
            [this] { mLibraryApplied = true; });
    connect(mLibrary.model.get(), &LibraryModel::loadErrorChanged, this,
            [this] { mLibraryApplied = true; });
    // A frame shows the library when it was synchronised after the library was applied; the
    // main thread waits while a frame synchronises, so the flag read here is settled.
    connect(
        window, &QQuickWindow::afterSynchronizing, this,
        [this] {
            if (mLibraryApplied) {
                mFrameHasLibrary = true;
            }
        },
        Qt::DirectConnection);
    // A frame is on screen once swapped, where the render loop swaps it: the main thread may
    // be busy then (applying a reload), so the moment is noted there and only the work that
    // waits for it goes to the main thread.
    connect(
        window, &QQuickWindow::frameSwapped, this,
        [this, window] {
            if (!mFirstFrameSwapped.exchange(true)) {
                log("Application", "first frame");
                QMetaObject::invokeMethod(this, [this] { firstFrameShown(); },
                                          Qt::QueuedConnection);
            }
            const bool shown = mFrameHasLibrary;
            if (shown && !mLibraryShownLogged.exchange(true)) {
                log("Application", "library shown");
            }
            QMetaObject::invokeMethod(
                this,
                [this, window = QPointer<QQuickWindow>(window), shown] {
                    if (mLibraryShown || window == nullptr) {
                        return;
                    }
                    if (shown) {
                        disconnect(window, &QQuickWindow::frameSwapped, this, nullptr);
                        disconnect(window, &QQuickWindow::afterSynchronizing, this, nullptr);
                        libraryShown();
                    } else {
                        window->update();
                    }
                },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
}

void Application::firstFrameShown() {
    if (mFirstFrameShown) {
        return;
    }
    mFirstFrameShown = true;
    for (auto& work : std::exchange(mAfterFirstFrame, {})) {
        if (!mShutDown) {
            work();
        }
    }
}

void Application::openLinks(const QStringList& links) {
    for (const QString& link : links) {
        mWindow.addLink->handle(link);
    }
    if (QQuickWindow* shown = window()) {
        shown->show();
        shown->raise();
        shown->requestActivate();
    }
}

QQuickWindow* Application::window() const {
    if (!mWindow.engine || mWindow.engine->rootObjects().isEmpty()) {
        return nullptr;
    }
    return qobject_cast<QQuickWindow*>(mWindow.engine->rootObjects().constFirst());
}

std::vector<std::pair<const char*, QObject*>> Application::exposedModels() const {
    return {
        {"Library", mLibrary.model.get()},
        {"LibraryEdits", mLibrary.edits.get()},
        {"LibraryRunner", mLibrary.runner.get()},
        {"Wishlist", mLibrary.wishlist.get()},
        {"WishlistShop", mWindow.wishlistOutlets.get()},
        {"AppPlayer", mPlayback.player.get()},
        {"Settings", mWindow.settings.get()},
        {"AppUpdater", mWindow.updater.get()},
        {"UpdateConsole", mWindow.updateConsole.get()},
        {"UpdateHeader", mWindow.updateHeader.get()},
        {"Loudness", mWindow.loudnessStatus.get()},
        {"SettingsRules", mWindow.settingsRules.get()},
        {"WindowState", mWindow.context.get()},
        {"SidebarState", mWindow.sidebar.get()},
        {"AddLinks", mWindow.addLink.get()},
        {"LyricsJobs", mLibrary.lyrics.get()},
        {"MiniMode", mWindow.miniMode.get()},
        {"Commands", mWindow.menuCommands.get()},
        {"WindowSheets", mWindow.sheets.get()},
        {"PlaybackNotice", mWindow.playbackProblem.get()},
        {"FolderChooser", mWindow.folderChooser.get()},
        {"PictureChooser", mWindow.pictureChooser.get()},
        {"Actions", mWindow.cellActions.get()},
        {"Account", mOnline.account.get()},
        {"SignIn", mOnline.signIn.get()},
        {"Profile", mOnline.profile.get()},
        {"SyncOffers", mWindow.pickupOffers.get()},
        {"Devices", mNetwork.devices.get()},
        {"WindowCover", mWindow.cover.get()},
    };
}

bool Application::start() {
    // Reading 50,000 songs takes longer than making the views: begun now, beside them, the
    // library is read by the time the start-up sequence asks for it.
    mLibrary.model->readAhead();
    // Covers and artist pictures are written through temporaries a killed writer leaves behind;
    // the sweep takes only old ones, so it waits for the window without racing a write.
    afterFirstFrame([] { removeStaleImageTemporaries(); });
    // The keyring, and where no session bus runs the bus it launches, would take the cores the
    // first frame and the library's read need; what waits on it (the saved sign-in, the
    // server's key) comes after the library anyway.
    afterLibraryShown([this] { mKeyringHold.release(); });
    QTimer::singleShot(kHeldAtMost, this, [this] {
        mKeyringHold.release();
        if (mWindow.heldEffects) {
            mWindow.heldEffects->release();
        }
    });
    FontRegistry::registerAll();
    traceStartup("fonts registered");
    WindowParts& window = mWindow;
    window.engine = std::make_unique<QQmlApplicationEngine>();
    // The module's qmldir sits at the root of the resources, so views can import Vorrata.
    window.engine->addImportPath(QStringLiteral("qrc:/"));
    RemoteImageCache::lendTo(*window.engine, window.remoteImages.get());
    window.pickupOffers->setCoordinator(mNetwork.sync.get());
    window.cover = std::make_unique<WindowCover>();
    for (const auto& [name, model] : exposedModels()) {
        qmlRegisterSingletonInstance("Vorrata.App", 1, 0, name, model);
        // The engine must not delete the models it was lent when it goes.
        QJSEngine::setObjectOwnership(model, QJSEngine::CppOwnership);
    }
    // The pair link never reaches the views: they ask for the picture by ticket generation.
    auto* pairingCodes = new PairingCodeImageProvider();
    pairingCodes->follow(*mNetwork.devices);
    window.engine->addImageProvider(QString::fromLatin1(PairingCodeImageProvider::kName),
                                    pairingCodes);
    // The effects' module and their offscreen passes would stand before the first frame and
    // the library's first showing; the effects come a moment after those instead.
    window.heldEffects = std::make_unique<HeldEffects>(*window.engine, Env::instance());
    afterLibraryShown([this] { mWindow.heldEffects->release(); });
    restoreWindowPlacement();
    traceStartup("views loading");
    window.engine->load(QUrl(QStringLiteral("qrc:/Vorrata/qml/shell/Main.qml")));
    traceStartup("views loaded");
    if (window.engine->rootObjects().isEmpty()) {
        log("Application", "the main window did not load");
        return false;
    }
    window.ops = std::make_unique<QuickWindowOps>(this->window());
    followWindowPlacement();
    window.cellActions->setMenu(NeonContextMenuModel::of(this->window()));
    PopupPressGuard::of(this->window());
    window.miniController->setWindow(window.ops.get());
    window.folderChooser->setWindow(this->window());
    window.pictureChooser->setWindow(this->window());
    ImageFileChooser::setPicker([pictures = QPointer<FolderChooser>(window.pictureChooser.get())](
                                    ImageFileChooser& asking) {
        if (pictures) {
            pictures->pick(&asking);
        } else {
            asking.cancel();
        }
    });
    window.menuCommands->watchQuitKey(this->window());
    // A window nobody sees (minimised, hidden, or covered whole by others) shows no meter: its
    // loop need not wake the program thirty times a second, nor draw, for levels nobody sees.
    connect(window.cover.get(), &WindowCover::unseenChanged, this,
            [this](bool unseen) { mPlayback.player->setMeterShown(!unseen); });
    window.cover->watch(this->window());
    watchFirstFrames();
    runDetached(mStartup->run(), kComponent, kTaskFailed);
    return true;
}

namespace {
// A window that has a place of its own: not one drawn offscreen by a tool or a test.
bool placesItsWindow() {
    return QGuiApplication::platformName() != u"offscreen" &&
           QGuiApplication::platformName() != u"minimal";
}
} // namespace

// Before the window first shows, so it opens where it was rather than jumping there.
void Application::restoreWindowPlacement() {
    if (!placesItsWindow()) {
        return;
    }
    std::vector<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        screens.push_back(screen->availableGeometry());
    }
    if (const auto content = WindowPlacement::restored(UserDefaults::standard(), screens)) {
        mWindow.engine->setInitialProperties({{QStringLiteral("x"), content->x()},
                                              {QStringLiteral("y"), content->y()},
                                              {QStringLiteral("width"), content->width()},
                                              {QStringLiteral("height"), content->height()}});
    }
}

// The full window's geometry as it changes, so that a quit as the mini player, or after the
// window closed (when it no longer knows its frame), stores the full window's.
void Application::followWindowPlacement() {
    QQuickWindow* const shown = window();
    if (!placesItsWindow() || shown == nullptr) {
        return;
    }
    const auto record = [this, shown] {
        if (mWindow.miniMode->phase() == MiniMode::Phase::Full && shown->isVisible() &&
            !(shown->windowStates() &
              (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))) {
            mFullWindowGeometry = shown->geometry();
        }
    };
    for (auto changed : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged,
                         &QWindow::heightChanged}) {
        connect(shown, changed, this, record);
    }
    connect(mWindow.miniMode.get(), &MiniMode::phaseChanged, this, record);
    record();
}

// The full window's last plain geometry: a window quit maximised comes back at the size it
// had before.
void Application::storeWindowPlacement() {
    if (mFullWindowGeometry) {
        WindowPlacement::store(UserDefaults::standard(), *mFullWindowGeometry);
    }
}

// Only stops the work under way; the parts then go in reverse of their building as the
// application is destroyed.
void Application::shutDown() {
    if (mShutDown) {
        return;
    }
    mShutDown = true;
    log("Application", "quit");
    // The picture chooser goes with the window; a chooser left over asks nobody.
    ImageFileChooser::setPicker({});
    // A keyring that does not answer must not hold the quit: what still waits on it (the
    // server's key, the sign-in) fails shortly.
    KeychainJobs::stopWaiting(kKeyringGraceAtQuit);
    mKeyringHold.release();
    Player& player = *mPlayback.player;
    if (mSaveOnQuit) {
        savePlaybackState(*mPlayback.state, player.snapshot());
    }
    storeWindowPlacement();
    // The views go first, while every model they show still stands and their render loop still
    // runs; the window stops drawing before anything else is taken down.
    if (QQuickWindow* shown = window()) {
        releaseScene(*shown);
    }
    // Later changes of a stopping player must not rewrite the state just saved.
    player.setOnStateChange({});
    player.setOnPositionTick({});
    player.setOnPlay({});
    player.setOnLyricsPriority({});
    mWindow.settings->refuseNewWork();
    mLibrary.loudness->cancel();
    mLibrary.lyrics->cancel();
    const QDeadlineTimer deadline(kShutdownWait.count());
    if (!mWindow.settings->waitForWork(static_cast<int>(deadline.remainingTime()))) {
        log("Application", "a library scan still runs at quit");
    }
    if (!mPlayback.recorder->stop(
            static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)))) {
        log("Application", "a play record still runs at quit");
    }
    stopSync(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 500)));
    mScopeFold.waitForDone();
    // The pairing loop ends here, while the events that resume it still run.
    mNetwork.devices->endPairing();
    // Let finished work deliver its results, so no awaiting task is left suspended.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // The server's thread runs what is queued (a start still reading the keyring) before it
    // stops; its answers are then delivered, so the tasks awaiting them end rather than stay
    // suspended past the models they belong to.
    if (mNetwork.server) {
        mNetwork.server->stopAndWait();
        QCoreApplication::sendPostedEvents();
    }
    mNetwork.devices->forgetServer();
    mWindow.pickupOffers->setCoordinator(nullptr);
    mWindow.miniController->setWindow(nullptr);
    // The views' pictures still being drawn get what is left of the wait once the views went.
    mWindow.drawings.deadline = deadline;
}

} // namespace vorrata
