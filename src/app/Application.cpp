#include "app/Application.h"

#include "app/LanServerHost.h"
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
#include "database/DeviceStore.h"
#include "database/EditLogStore.h"
#include "database/LibraryDatabase.h"
#include "database/SyncStore.h"
#include "database/LibraryPaths.h"
#include "library/RandomSource.h"
#include "lyrics/LyricsJob.h"
#include "lyrics/ITunesArtClient.h"
#include "net/OnlineServices.h"
#include "net/QtHttpTransport.h"
#include "account/AccountModel.h"
#include "sharing/WishlistRemoteClient.h"
#include "ui/kit/RemoteImageCache.h"
#include "lib/image/AvatarJPEG.h"
#include "lib/keychain/KeychainJobs.h"
#include "ui/settings/AccountForms.h"
#include <QDesktopServices>
#include "playback/NowPlayingCenter.h"
#include "playback/PlaybackStateStore.h"
#include "playback/Player.h"
#include "ui/browse/CellActions.h"
#include "ui/kit/NeonContextMenuModel.h"
#include "ui/nowplaying/CoordinatorPickupOffers.h"
#include "ui/browse/SidebarDeviceSource.h"
#include "ui/devices/DevicesModel.h"
#include "ui/devices/PairingCodeImageProvider.h"
#include "ui/devices/ScopeRows.h"
#include "server/LanAddresses.h"
#include "server/qt/QueuedLibraryServerEvents.h"
#include "base/UserDefaults.h"
#include "ui/browse/SidebarModel.h"
#include "ui/browse/SidebarOrderStore.h"
#include "ui/kit/FontRegistry.h"
#include "ui/kit/HeldEffects.h"
#include "ui/kit/Env.h"
#include "ui/sharing/AddLink.h"
#include "ui/sharing/AddLinkOperations.h"
#include "ui/sharing/ShareLinkCardModel.h"
#include "ui/kit/Background.h"
#include "ui/library/LibraryEditChain.h"
#include "ui/library/LibraryModel.h"
#include "ui/library/LibraryWishlist.h"
#include "ui/library/MetadataRunner.h"
#include "ui/library/RunnerStores.h"
#include "ui/shell/FolderChooser.h"
#include "ui/shell/MenuCommands.h"
#include "ui/shell/MiniMode.h"
#include "ui/shell/MiniModeController.h"
#include "ui/shell/QuitSignals.h"
#include "ui/shell/SceneTeardown.h"
#include "ui/shell/SettingsModel.h"
#include "app/Relaunch.h"
#include "ui/playlists/PlaylistCoverImage.h"
#include "ui/settings/AppUpdater.h"
#include "ui/settings/SettingsRules.h"
#include "ui/settings/TerminalController.h"
#include "update/PrefixUpdateEngine.h"
#include "ui/shell/SpaceKeyMonitor.h"
#include "ui/shell/StartupSequence.h"
#include "ui/shell/WindowContext.h"
#include "ui/shell/WindowOps.h"
#include "ui/wishlist/WishlistOutlets.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QIcon>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QSysInfo>
#include <QTimer>
#include <QQuickWindow>
#include <QUrl>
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

Application::Application(Options options) {
    const auto databaseFile = LibraryPaths::databaseFile();
    // The account's requests share one transport on this thread; the base is checked once.
    if (!isAccountBase(options.services.accountBase, options.services.allowLoopbackHttp)) {
        qFatal("the account service's base is not an https origin: %s",
               qPrintable(options.services.accountBase.toString()));
    }
    mServices = options.services;
    mAccessToken = options.accessToken;
    mTransport = std::make_unique<QtHttpTransport>(options.services);
    mSyncBase = SyncConfig::relayBase(options.services.accountBase).value_or(QString());
    mSyncLoopback = options.services.allowLoopbackHttp;
    mAccount =
        std::make_unique<AccountModel>(AuthClient(options.services.accountBase, *mTransport),
                                       options.memoryKeyStore ? AccountModel::memoryPersistence()
                                                              : AccountModel::keyringPersistence(),
                                       [] { return nowMillis() / 1000; });
    mSignIn = std::make_unique<SignInForm>(
        *mAccount, [](const QUrl& page) { QDesktopServices::openUrl(page); });
    mProfile = std::make_unique<ProfileSection>(
        *mAccount, mClock, ProfileSection::ChooseFile(),
        [](const QByteArray& bytes) { return AvatarJPEG::prepare(bytes, 0.85); },
        ProfileSection::fetchWith(*mTransport));
    mLibrary = std::make_unique<LibraryModel>(databaseFile.string());
    mEdits = std::make_unique<LibraryEditChain>(databaseFile.string(), *mLibrary,
                                                [] { return nowMillis(); });
    mWishlist = std::make_unique<LibraryWishlist>(*mLibrary);
    mArtTransport = std::make_unique<QtHttpTransport>(mServices);
    mImageTransport = std::make_unique<QtHttpTransport>(mServices);
    mRemoteImages =
        std::make_unique<RemoteImageCache>(*mImageTransport, mServices.allowLoopbackHttp);
    mPlayer = std::make_unique<Player>(std::make_unique<PulseOutput>(), mClock);
    // The wishlist screens' buy buttons open nothing once quitting began.
    mWishlistOutlets = std::make_unique<WishlistOutlets>(
        WishlistOutlets::onlineShop(*mTransport, mServices,
                                    [self = QPointer<Application>(this)](const QUrl& url) {
                                        if (self && !self->mShutDown) {
                                            openWebLink(self->mUrlOpener, url);
                                        }
                                    }),
        WishlistOutlets::catalogPreviews(*mTransport, mServices, mPlayer.get()));
    DevicesModel::Options devicesOptions;
    devicesOptions.databasePath = databaseFile.string();
    devicesOptions.lanAddresses = options.lanAddresses ? std::move(options.lanAddresses)
                                                       : [] { return LanAddresses::current(); };
    if (options.lanServerPort) {
        devicesOptions.serverPort = *options.lanServerPort;
    }
    mDevices =
        std::make_unique<DevicesModel>(UserDefaults::standard(), mClock, std::move(devicesOptions));
    mDevices->setAccount(mAccount.get());
    mServerControl = std::move(options.lanServer);
    mScopeFold.setMaxThreadCount(1);
    LibraryRefreshSteps refreshSteps =
        LibraryRefreshSteps::forLibrary(databaseFile, LibraryPaths::artDirectory());
    refreshSteps.enrich = LibraryRefreshSteps::onlineEnrichment(databaseFile, mServices);
    mLibraryRefresh = std::make_unique<LibraryRefresh>(std::move(refreshSteps));
    mSettings = std::make_unique<SettingsModel>(SettingsBackend::forLibrary(databaseFile),
                                                *mLibraryRefresh, &mClock);
    if (options.updateEngine) {
        mUpdater = std::make_unique<AppUpdater>(std::move(options.updateEngine), mClock);
    } else {
        const UpdateSettings updates = UpdateSettings::load();
        auto engine = std::make_unique<PrefixUpdateEngine>(
            updates, RunningBuild::current(QCoreApplication::applicationVersion().toStdString()));
        // The new version starts once this one has shut down in order.
        engine->onRelaunch = [program = updates.prefix / "current" / "bin" / "vorrata"] {
            RelaunchOnExit::request(program);
            QCoreApplication::quit();
        };
        mUpdater = std::make_unique<AppUpdater>(std::move(engine), mClock);
    }
    mUpdateConsole = std::make_unique<TerminalController>(mClock);
    mUpdateHeader = std::make_unique<HeaderFlicker>(mClock);
    mLoudnessStatus = std::make_unique<LoudnessStatus>();
    mSettingsRules = std::make_unique<SettingsRulesObject>();
    // The account web site's host; its links open the same cards as the custom scheme.
    mAddLink = std::make_unique<AddLinkModel>(options.services.accountBase.host());
    mMiniMode = std::make_unique<MiniMode>();
    mLoudness = std::make_unique<LoudnessJob>(
        databaseFile, [self = QPointer<Application>(this)](std::function<void()> task) {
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
    LyricsJobEnvironment lyricsEnvironment = LyricsJobEnvironment::defaults();
    lyricsEnvironment.services = mServices;
    mLyrics = std::make_unique<LyricsJob>(std::move(lyricsEnvironment));
    // On a fresh machine this makes the library file, so the first reload finds a library.
    try {
        mDatabase = std::make_unique<LibraryDatabase>(databaseFile.string());
        mSyncStore = std::make_unique<SyncStore>(*mDatabase);
        mDeviceStore = std::make_unique<DeviceStore>(*mDatabase);
        mEditLog = std::make_unique<EditLogStore>(*mDatabase);
        mRunnerStores = std::make_unique<RunnerStores>(*mDatabase);
    } catch (const std::exception& error) {
        log("Application", std::string("library not writable: ") + error.what());
    }
    mRunner = std::make_unique<MetadataRunner>(
        mRunnerStores ? std::optional(mRunnerStores->stores()) : std::nullopt, *mLibrary,
        mTagWriter, mTrash, [] { return nowMillis(); });
    mPlayRecorder =
        std::make_unique<PlayRecorder>(mSyncStore.get(), *mLibrary, [] { return nowMillis(); });
    mRunner->albumArtFetch = [transport = mArtTransport.get(),
                              services = mServices](std::string artist, std::string album) {
        return fetchCover(transport, services, std::move(artist), std::move(album));
    };
    mNowPlaying = std::make_unique<NowPlayingCenter>();
    mPlaybackState = std::make_unique<PlaybackStateStore>(databaseFile);

    mSpaceKeys = std::make_unique<SpaceKeyMonitor>([this] { return mPlayer->togglePlayPause(); });

    StartupSteps steps;
    steps.installSpaceMonitor = [this] { mSpaceKeys->install(); };
    // Taking the desktop's media-player name is a round trip on the session bus (or its
    // launch, where none runs): the window's first frame does not wait for it.
    steps.installNowPlaying = [this] {
        afterFirstFrame([this] {
            mNowPlaying->setPlayer(mPlayer.get());
            mNowPlaying->install();
            mNowPlaying->update();
        });
    };
    steps.wireModels = [this] { wireModels(); };
    steps.reloadLibrary = [this] { return mWishlist->loadWithLibrary(); };
    steps.restorePlayback = [this] {
        restoreSavedPlayback(*mPlaybackState, mLibrary->tracks(),
                             [this](const RestoredPlayback& r) {
                                 mPlayer->restore(r.tracks, r.position, r.shuffle, r.repeat,
                                                  r.context, r.positionSec);
                             });
    };
    steps.registerSaveOnQuit = [this] { mSaveOnQuit = true; };
    steps.loadSettings = [this] { return mSettings->load(); };
    // A quit may come while start-up awaits the keyring; what it would start then is not begun.
    steps.startFirstScan = [this] {
        if (mShutDown) {
            return;
        }
        mSettings->refreshLibrary(reloadAfterScan());
        mUpdater->checkInBackground();
    };
    steps.hasWriter = [this] { return mDatabase != nullptr; };
    steps.restoreSession = [this] { return mAccount->restoreSession(); };
    steps.bringUpSync = [this]() -> QCoro::Task<> {
        if (mShutDown) {
            co_return;
        }
        bringUpSyncCoordinator();
        if (mSyncStore) {
            mWishlist->useAccount(std::make_shared<WishlistRemoteClient>(
                                      *mTransport, mServices.accountBase, tokenSource()),
                                  *mSyncStore, mPlayRecorder->thread());
        }
        bringUpServer();
        co_return;
    };
    steps.markServerNotRunning = [this] {
        log("Application", "no library writer: sharing stays off");
        mDevices->markServerNotRunning(false);
    };
    mStartup = std::make_unique<StartupSequence>(std::move(steps));

    mQuitSignals = std::make_unique<QuitSignals>();
    connect(mQuitSignals.get(), &QuitSignals::received, this, [](int signalNumber) {
        log("Application", "quit on signal " + std::to_string(signalNumber));
        QCoreApplication::quit();
    });
    mWindowContext = std::make_unique<WindowContext>(WindowLibrary::over(*mLibrary));
    // Each share card asks the account service's share service, as the signed-in user.
    mWindowContext->shareLink()->setCardFactory(
        [this, services = options.services](const ShareTarget& target) {
            ShareLinkClient client(*mTransport, services.accountBase, tokenSource());
            return new ShareLinkCardModel(target, std::move(client), mClipboard, mUrlOpener, mClock,
                                          services.allowLoopbackHttp);
        });
    // Each add-link card looks its song up as the signed-in user and adds it to the wishlist.
    mAddLink->setCardFactory([this, services = options.services](const AddLinkTarget& target) {
        return AddLinkOperations::makeCard(
            AddLinkOperations::Wiring{*mTransport, services.accountBase, tokenSource(), *mWishlist,
                                      *mPlayer, *mAddLink, mUrlOpener, mClock,
                                      services.allowLoopbackHttp},
            target);
    });
    connect(mLibrary.get(), &LibraryModel::reloadTokenChanged, mWindowContext.get(),
            &WindowContext::libraryChanged);
    connect(mLibrary.get(), &LibraryModel::loadErrorChanged, mWindowContext.get(),
            &WindowContext::libraryChanged);
    // A library that could not be read (at start, or since) and now reads again, as after
    // "Retry": its stored settings (the accent, the glow…) apply as at a normal start.
    connect(mLibrary.get(), &LibraryModel::loadErrorChanged, this, [this] {
        if (!mShutDown && !mLibrary->loadError()) {
            runDetached(mSettings->load(), kComponent, kTaskFailed);
        }
    });
    connect(mAddLink.get(), &AddLinkModel::pendingChanged, mWindowContext.get(),
            [this] { mWindowContext->setAddLinkCardShown(mAddLink->hasPending()); });
    mCellActions =
        std::make_unique<CellActions>(*mLibrary, *mEdits, *mRunner, *mPlayer, *mWindowContext->removal(),
                                      *mWindowContext->albumInfo(), *mWindowContext->shareLink());
    mMiniController = std::make_unique<MiniModeController>(*mMiniMode);
    // The cards show over the browse column, which the mini window has not: the full window
    // comes back to show one, rather than the panel going dead under a card nobody sees.
    connect(mWindowContext.get(), &WindowContext::isCardShownChanged, mMiniMode.get(), [this] {
        if (mWindowContext->isCardShown()) {
            mMiniMode->setOn(false);
        }
    });
    mMenuCommands = std::make_unique<MenuCommands>(
        MenuCommands::Models{*mMiniMode, *mPlayer, *mSettings, *mWindowContext, reloadAfterScan()});
    mFolderChooser = std::make_unique<FolderChooser>();
    mFolderChooser->onChosen = [settings = mSettings.get()](const QString& folder) {
        settings->addFolder(folder);
    };
    mWindowContext->onDeletePlaylist = [this](const std::string& id) {
        mEdits->startDeletePlaylist(QString::fromStdString(id));
    };
    makeSidebar();
    mWindowContext->removal()->onRemove = [runner = mRunner.get()](auto step) {
        runDetached(runner->removeFromLibrary(std::move(step)), kComponent, kTaskFailed);
    };
    connect(mRunner.get(), &MetadataRunner::trashUnavailable, mWindowContext->removal(),
            &RemovalModel::setTrashProblem);

    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            &Application::shutDown);
}

void Application::makeSidebar() {
    // One defaults store per process serves the playlists' order and, later, the devices'.
    mPlaylistOrder.reset(SidebarOrderStore::makePlaylistStore(UserDefaults::standard()));
    mSidebar = std::make_unique<SidebarModel>(*mPlaylistOrder, *mDevices);
    for (const auto changed : {&DevicesModel::devicesChanged, &DevicesModel::serverStateChanged}) {
        connect(mDevices.get(), changed, mSidebar.get(), [this] { mSidebar->refreshDevices(); });
    }
    connect(mLibrary.get(), &LibraryModel::reloadTokenChanged, mDevices.get(),
            [this] { runDetached(foldScopeLibrary(), kComponent, kTaskFailed); });
    connect(mLibrary.get(), &LibraryModel::playlistsChanged, mSidebar.get(),
            [this] { mSidebar->setPlaylists(mLibrary->playlists()); });
    mSidebar->setPlaylists(mLibrary->playlists());
    SidebarPlaylistEditor& editor = *mSidebar->editor();
    editor.onCreatePlaylist = [this](const std::string& name, auto answer) {
        mEdits->startCreatePlaylist(name, std::move(answer));
    };
    editor.onRenamePlaylist = [this](const std::string& id, const std::string& name) {
        mEdits->startRenamePlaylist(id, name);
    };
    editor.onDeletePlaylist = [this](const std::string& id) {
        mWindowContext->deletePlaylist(QString::fromStdString(id));
    };
    editor.onSelectPlaylist = [this](const std::string& id) {
        mWindowContext->selectNamed(QStringLiteral("playlist"), QString::fromStdString(id));
    };
}

Application::~Application() {
    shutDown();
}

std::function<QCoro::Task<>()> Application::reloadAfterScan() {
    return [self = QPointer<Application>(this)]() -> QCoro::Task<> {
        if (self && !self->mShutDown) {
            auto reloaded = self->mLibrary->reload();
            co_await std::move(reloaded);
        }
    };
}

void Application::wireModels() {
    Player* player = mPlayer.get();
    mPlayer->setOnStateChange([this, player] {
        mNowPlaying->update();
        if (mSaveOnQuit) {
            savePlaybackState(*mPlaybackState, player->snapshot());
        }
    });
    mPlayer->setOnPositionTick([this] { mNowPlaying->updateElapsed(); });
    mPlayer->setFavoritesForShuffle([this]() -> std::optional<Player::FavoriteIds> {
        if (!mSettings->weightedShuffle()) {
            return std::nullopt;
        }
        return mLibrary->favoriteIds();
    });
    mPlayer->setNormalizationEnabled([this] { return mSettings->volumeNormalization(); });
    mPlayer->setLoudnessLookup(
        [this](const std::string& songId) { return mLibrary->currentLoudness(songId); });
    mSettings->onVolumeNormalizationChange = [player] { player->refreshNormalization(); };
    mPlayer->setOnLyricsPriority([this](const std::vector<std::string>& ids) {
        QMetaObject::invokeMethod(
            this, [this, ids] { mLyrics->prioritize(ids); }, Qt::QueuedConnection);
    });
    mPlayer->setOnPlay([this](const Track& track, const PlaybackContext& context) {
        mPlayRecorder->record(track, context);
    });
    mSettings->onEditsApplied = [this] { flushSyncEdits(); };
    mEdits->onEditsApplied = [this] { flushSyncEdits(); };
    mDevices->onEditsApplied = [this] { flushSyncEdits(); };
    mSettings->onStartLoudness = [this] { mLoudness->start(); };
    mSettings->onStartLyrics = [this] { mLyrics->start(); };
    mLibraryRefresh->onStored = mSettings->onEditsApplied;
    mLibraryRefresh->onStartLoudness = mSettings->onStartLoudness;
    mLibraryRefresh->onStartLyrics = mSettings->onStartLyrics;
    mSettings->onCancelLyrics = [this] { mLyrics->cancel(); };
    // Wayland desktops may keep showing the desktop file's icon for the taskbar.
    mSettings->onApplyAppIcon = [](const QString& icon) {
        QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/vorrata-%1.png").arg(icon)));
    };
    mSettings->onRefreshLoudnessCounts = [this] { mLoudness->refreshCounts(); };
    mLoudness->setOnChanged([this] {
        mLoudnessStatus->update(mLoudness->isRunning(), mLoudness->done(), mLoudness->total(),
                                mLoudness->pending(), mLoudness->measured());
    });
    mLoudnessStatus->onStart = [this] { mSettings->startLoudnessMeasurement(); };
    mSettings->afterRefresh = reloadAfterScan();
    mSettings->afterFavoritesPlaylist = mSettings->afterRefresh;
    mLoudnessStatus->onStop = [this] { mLoudness->cancel(); };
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
    if (mAccessToken) {
        return [token = *mAccessToken] { return givenToken(token); };
    }
    return [account = QPointer<AccountModel>(mAccount.get())] { return askAccount(account); };
}

void Application::bringUpServer() {
    if (mServer || mServerControl) {
        // A stand-in server was given: it starts like the real one.
        if (mServerControl && !mServer) {
            runDetached(startServer(), kComponent, kTaskFailed);
        }
        return;
    }
    if (!mDatabase) {
        mDevices->markServerNotRunning(false);
        return;
    }
    try {
        mServer = std::make_unique<LanServerHost>(
            *mDeviceStore, *mEditLog, [self = QPointer<Application>(this)] {
                if (self) {
                    runDetached(self->applyOutsideEdits(EditsFrom::LanServer), kComponent,
                                kTaskFailed);
                }
            });
    } catch (const std::exception& error) {
        // The server's own reader could not be opened: it is not retried this run.
        log("Application", std::string("LAN sync server not running: ") + error.what());
        mDevices->markServerNotRunning(false);
        return;
    }
    mServerControl = std::make_unique<LibraryServerControl>(mServer->server());
    connect(&mServer->events(), &QueuedLibraryServerEvents::registered, this,
            [this](const QString& deviceId, bool) {
                mRegistrations.push_back(deviceId.toStdString());
                if (!mTakingRegistrations) {
                    runDetached(takeRegistrations(), kComponent, kTaskFailed);
                }
            });
    runDetached(startServer(), kComponent, kTaskFailed);
}

QCoro::Task<> Application::startServer() {
    const QPointer<Application> self(this);
    auto refreshing = mDevices->refresh();
    co_await std::move(refreshing);
    if (!self || mShutDown || !mServerControl) {
        co_return;
    }
    try {
        auto starting = mDevices->startServer(*mServerControl);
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
        auto registering = mDevices->registered(std::move(deviceId));
        co_await std::move(registering);
    }
    if (self) {
        mTakingRegistrations = false;
    }
}

QCoro::Task<> Application::foldScopeLibrary() {
    const QPointer<Application> self(this);
    const int64_t token = mLibrary->reloadToken();
    auto folding = Background::run(
        &mScopeFold, [playlists = mLibrary->sharedPlaylists(), artists = mLibrary->sharedArtists(),
                      albums = mLibrary->sharedAlbums(), tracks = mLibrary->sharedTracks()] {
            return std::make_shared<const ScopeLibrary>(
                makeScopeLibrary(*playlists, *artists, *albums, *tracks));
        });
    auto folded = co_await std::move(folding);
    // A later load folds its own lists.
    if (self && !mShutDown && mLibrary->reloadToken() == token) {
        mDevices->setScopeLibrary(std::move(folded));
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
        auto reloaded = mLibrary->reload();
        co_await std::move(reloaded);
        if (!self) {
            co_return;
        }
        if (!mShutDown) {
            mDevices->bumpSettingsRevision();
            // A phone's edits go on to the account's other devices; the relay's came from there.
            if (fromServer) {
                flushSyncEdits();
            }
        }
    }
    mReadingOutsideEdits = false;
}

void Application::bringUpSyncCoordinator() {
    if (mSync || !mSyncStore) {
        return;
    }
    DeviceIdentity identity = DeviceIdentity::loadForUser([] {
        return defaultDeviceName(QStringLiteral("/etc/machine-info"), QSysInfo::machineHostName());
    });
    mSyncClock = std::make_unique<BootLoopClock>();
    QtSyncSocket::Options socketOptions;
    socketOptions.allowLoopbackWs = mSyncLoopback;
    mSyncSocket = std::make_unique<QtSyncSocket>(socketOptions);
    PlaybackSyncCoordinator::Settings syncSettings;
    syncSettings.baseUrl = mSyncBase;
    syncSettings.allowLoopbackWs = mSyncLoopback;
    // The wishlist pull shares the account's transport and its address rules.
    syncSettings.http = mTransport.get();
    const auto makeId = [] { return randomUuid(UuidCase::Upper); };
    mSync = std::make_unique<PlaybackSyncCoordinator>(
        *mSyncStore, std::move(identity), *mSyncSocket, tokenSource(), syncSettings, *mSyncClock,
        [] { return nowMillis(); }, makeId, makeId);
    PlaybackSyncCoordinator& sync = *mSync;
    sync.onRecencyChanged = [library = QPointer<LibraryModel>(mLibrary.get())] {
        if (library) {
            runDetached(library->reloadRecents(), kComponent, kTaskFailed);
        }
    };
    sync.onWishlistChanged = [library = QPointer<LibraryModel>(mLibrary.get())] {
        if (library) {
            runDetached(library->reloadWishlist(), kComponent, kTaskFailed);
        }
    };
    sync.editStore = mEditLog.get();
    sync.onLibraryEdited = [self = QPointer<Application>(this)] {
        if (self) {
            runDetached(self->applyOutsideEdits(EditsFrom::Relay), kComponent, kTaskFailed);
        }
    };
    mAccount->setOnSignOut(
        [coordinator = QPointer<PlaybackSyncCoordinator>(mSync.get())]() -> QCoro::Task<void> {
            if (coordinator) {
                auto reset = coordinator->disconnectAndReset();
                co_await std::move(reset);
            }
        });
    wirePlayer(
        sync, *mPlayer,
        [library = mLibrary.get()]() -> const std::vector<Track>& { return library->tracks(); },
        [library = mLibrary.get()]() -> const std::vector<Playlist>& {
            return library->playlists();
        });
    mPlayRecorder->setSync(&sync);
    sync.start();
    if (mPickupOffers) {
        mPickupOffers->setCoordinator(mSync.get());
    }
}

void Application::flushSyncEdits() {
    if (mSync && !mShutDown) {
        runDetached(mSync->flushEdits(), kComponent, kTaskFailed);
    }
}

void Application::stopSync(int waitMs) {
    if (!mSync) {
        return;
    }
    bool stopped = false;
    auto stopping = [](PlaybackSyncCoordinator* sync, bool& done) -> QCoro::Task<> {
        auto stop = sync->stop();
        co_await std::move(stop);
        done = true;
    }(mSync.get(), stopped);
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
    auto* window = qobject_cast<QQuickWindow*>(mEngine->rootObjects().constFirst());
    if (window == nullptr) {
        mFirstFrameShown = true;
        for (auto& work : std::exchange(mAfterFirstFrame, {})) {
            work();
        }
        libraryShown();
        return;
    }
    connect(mLibrary.get(), &LibraryModel::reloadTokenChanged, this,
            [this] { mLibraryApplied = true; });
    connect(mLibrary.get(), &LibraryModel::loadErrorChanged, this,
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
        mAddLink->handle(link);
    }
    if (QQuickWindow* shown = window()) {
        shown->show();
        shown->raise();
        shown->requestActivate();
    }
}

QQuickWindow* Application::window() const {
    if (!mEngine || mEngine->rootObjects().isEmpty()) {
        return nullptr;
    }
    return qobject_cast<QQuickWindow*>(mEngine->rootObjects().constFirst());
}

bool Application::start() {
    // Covers and artist pictures are written through temporaries a killed writer leaves behind;
    // the sweep takes only old ones, so it waits for the window without racing a write.
    afterFirstFrame([] { removeStaleImageTemporaries(); });
    // The keyring, and where no session bus runs the bus it launches, would take the cores the
    // first frame and the library's read need; what waits on it (the saved sign-in, the
    // server's key) comes after the library anyway.
    afterLibraryShown([this] { mKeyringHold.release(); });
    QTimer::singleShot(kHeldAtMost, this, [this] {
        mKeyringHold.release();
        if (mHeldEffects) {
            mHeldEffects->release();
        }
    });
    FontRegistry::registerAll();
    traceStartup("fonts registered");
    mEngine = std::make_unique<QQmlApplicationEngine>();
    // The module's qmldir sits at the root of the resources, so views can import Vorrata.
    mEngine->addImportPath(QStringLiteral("qrc:/"));
    RemoteImageCache::lendTo(*mEngine, mRemoteImages.get());
    qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "Library", mLibrary.get());
    qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "LibraryEdits", mEdits.get());
    qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "LibraryRunner", mRunner.get());
    qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "Wishlist", mWishlist.get());
    qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "WishlistShop", mWishlistOutlets.get());
    qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "AppPlayer", mPlayer.get());
    qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "Settings", mSettings.get());
    qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "AppUpdater", mUpdater.get());
    qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "UpdateConsole", mUpdateConsole.get());
    qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "UpdateHeader", mUpdateHeader.get());
    qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "Loudness", mLoudnessStatus.get());
    qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "SettingsRules", mSettingsRules.get());
    qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "WindowState", mWindowContext.get());
    qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "SidebarState", mSidebar.get());
    qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "AddLinks", mAddLink.get());
    qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "LyricsJobs", mLyrics.get());
    qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "MiniMode", mMiniMode.get());
    qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "Commands", mMenuCommands.get());
    qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "FolderChooser", mFolderChooser.get());
    qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "Actions", mCellActions.get());
    qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "Account", mAccount.get());
    qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "SignIn", mSignIn.get());
    qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "Profile", mProfile.get());
    mPickupOffers = std::make_unique<CoordinatorPickupOffers>();
    mPickupOffers->setCoordinator(mSync.get());
    qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "SyncOffers", mPickupOffers.get());
    qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "Devices", mDevices.get());
    // The pair link never reaches the views: they ask for the picture by ticket generation.
    auto* pairingCodes = new PairingCodeImageProvider();
    pairingCodes->follow(*mDevices);
    mEngine->addImageProvider(QString::fromLatin1(PairingCodeImageProvider::kName), pairingCodes);
    // The engine must not delete the models it was lent when it goes.
    for (QObject* lent : std::initializer_list<QObject*>{
             mLibrary.get(),        mEdits.get(),         mRunner.get(),
             mWishlist.get(),       mPlayer.get(),        mSettings.get(),
             mUpdater.get(),        mUpdateConsole.get(), mUpdateHeader.get(),
             mLoudnessStatus.get(), mSettingsRules.get(), mLyrics.get(),
             mWindowContext.get(),  mSidebar.get(),       mAddLink.get(),
             mMiniMode.get(),       mMenuCommands.get(),  mCellActions.get(),
             mAccount.get(),        mSignIn.get(),        mProfile.get(),
             mPickupOffers.get(),   mDevices.get(),       mFolderChooser.get(),
             mWishlistOutlets.get()}) {
        QJSEngine::setObjectOwnership(lent, QJSEngine::CppOwnership);
    }
    // The effects' module and their offscreen passes would stand before the first frame and
    // the library's first showing; the effects come a moment after those instead.
    mHeldEffects = std::make_unique<HeldEffects>(*mEngine, Env::instance());
    afterLibraryShown([this] { mHeldEffects->release(); });
    traceStartup("views loading");
    mEngine->load(QUrl(QStringLiteral("qrc:/Vorrata/qml/shell/Main.qml")));
    traceStartup("views loaded");
    if (mEngine->rootObjects().isEmpty()) {
        log("Application", "the main window did not load");
        return false;
    }
    mWindowOps = std::make_unique<QuickWindowOps>(window());
    mCellActions->setMenu(NeonContextMenuModel::of(window()));
    mMiniController->setWindow(mWindowOps.get());
    mFolderChooser->setWindow(window());
    watchFirstFrames();
    runDetached(mStartup->run(), kComponent, kTaskFailed);
    return true;
}

void Application::shutDown() {
    if (mShutDown) {
        return;
    }
    mShutDown = true;
    log("Application", "quit");
    // A keyring that does not answer must not hold the quit: what still waits on it (the
    // server's key, the sign-in) fails shortly.
    KeychainJobs::stopWaiting(kKeyringGraceAtQuit);
    mKeyringHold.release();
    if (mSaveOnQuit && mPlayer) {
        savePlaybackState(*mPlaybackState, mPlayer->snapshot());
    }
    // The views go first, while every model they show still stands and their render loop still
    // runs; the window stops drawing before anything else is taken down.
    if (QQuickWindow* shown = window()) {
        releaseScene(*shown);
    }
    if (mPlayer) {
        // Later changes of a stopping player must not rewrite the state just saved.
        mPlayer->setOnStateChange({});
        mPlayer->setOnPositionTick({});
        mPlayer->setOnPlay({});
        mPlayer->setOnLyricsPriority({});
    }
    if (mSettings) {
        mSettings->refuseNewWork();
    }
    if (mLoudness) {
        mLoudness->cancel();
    }
    if (mLyrics) {
        mLyrics->cancel();
    }
    const QDeadlineTimer deadline(kShutdownWait.count());
    if (mSettings && !mSettings->waitForWork(static_cast<int>(deadline.remainingTime()))) {
        log("Application", "a library scan still runs at quit");
    }
    if (!mPlayRecorder->stop(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)))) {
        log("Application", "a play record still runs at quit");
    }
    stopSync(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 500)));
    mScopeFold.waitForDone();
    // The pairing loop ends here, while the events that resume it still run.
    if (mDevices) {
        mDevices->endPairing();
    }
    // Let finished work deliver its results, so no awaiting task is left suspended.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // The server's thread runs what is queued (a start still reading the keyring) before it
    // stops; its answers are then delivered, so the tasks awaiting them end rather than stay
    // suspended past the models they belong to.
    if (mServer) {
        mServer->stopAndWait();
        QCoreApplication::sendPostedEvents();
    }
    // Reverse construction order: the server (built last, by start-up) stops first, then the
    // views, as they read every model.
    if (mDevices) {
        mDevices->forgetServer();
    }
    mServerControl.reset();
    mServer.reset();
    if (mPickupOffers) {
        mPickupOffers->setCoordinator(nullptr);
    }
    mSync.reset();
    mSyncSocket.reset();
    mSyncClock.reset();
    if (mMiniController) {
        mMiniController->setWindow(nullptr);
    }
    mHeldEffects.reset();
    mEngine.reset();
    mPickupOffers.reset();
    // The views may have left pictures being drawn on the shared pool; they must end before
    // the program's own teardown frees what drawing uses.
    const int drawingWait = static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1000));
    if (!PlaylistCoverImage::waitForRenders(drawingWait) ||
        !QThreadPool::globalInstance()->waitForDone(drawingWait)) {
        log("Application", "a picture is still being drawn at quit");
    }
    mSidebar.reset();
    // Its worker runs what is still queued before it goes.
    mDevices.reset();
    mPlaylistOrder.reset();
    mWindowOps.reset();
    mMenuCommands.reset();
    mFolderChooser.reset();
    mCellActions.reset();
    mMiniController.reset();
    mWindowContext.reset();
    mQuitSignals.reset();
    mStartup.reset();
    mSpaceKeys.reset();
    mPlaybackState.reset();
    mNowPlaying.reset();
    mPlayRecorder.reset();
    mRunner.reset();
    mRunnerStores.reset();
    mEditLog.reset();
    mDeviceStore.reset();
    mSyncStore.reset();
    mDatabase.reset();
    mLyrics.reset();
    mLoudness.reset();
    mMiniMode.reset();
    mAddLink.reset();
    mSettings.reset();
    mLibraryRefresh.reset();
    mWishlistOutlets.reset();
    mPlayer.reset();
    mWishlist.reset();
    mEdits.reset();
    mLibrary.reset();
    mRemoteImages.reset();
    mImageTransport.reset();
    mProfile.reset();
    mSignIn.reset();
    mAccount.reset();
    mTransport.reset();
}

} // namespace vorrata
