// The Qt Quick Test runner of the window: the views over the program's own models (a private
// home with an empty library, a player on the offline output, a settings model whose scans
// wait for the test), registered as the program registers them, plus "ShellTest" to drive
// what a view cannot (a queued song, a scan that runs until the test ends it).
#include "audio/OfflineOutput.h"
#include "fakes/FakeAccountService.h"
#include "fakes/FakeHttpServer.h"
#include "library/RandomSource.h"
#include "playback/LoopClock.h"
#include "playback/Player.h"
#include "support/AudioFixture.h"
#include "support/Process.h"
#include "support/SqliteText.h"
#include "support/ScannedAlbum.h"
#include "support/SmallDisk.h"
#include "support/TestEnvironment.h"
#include "ui/kit/FontConfigFile.h"
#include "ui/kit/FontRegistry.h"
#include "ui/playlists/PlaylistCoverImage.h"
#include "net/QtHttpTransport.h"
#include "support/Latch.h"
#include "ui/sharing/AddLink.h"
#include "ui/sharing/AddLinkOperations.h"
#include "ui/sharing/ShareLinkCardModel.h"
#include "ui/sharing/ShareLinkModel.h"
#include "ui/sharing/UrlOpener.h"
#include "database/DatabaseOwner.h"
#include "ui/library/LibraryEditChain.h"
#include "ui/library/LibraryModel.h"
#include "ui/library/LibraryWishlist.h"
#include "ui/library/MetadataRunner.h"
#include "ui/shell/FolderChooser.h"
#include "ui/shell/MenuCommands.h"
#include "ui/shell/OpenSheets.h"
#include "ui/shell/PlaybackProblem.h"
#include "ui/shell/MiniMode.h"
#include "ui/shell/SettingsModel.h"
#include "ui/shell/SpaceKeyMonitor.h"
#include "ui/library/Trash.h"
#include "ui/shell/WindowContext.h"
#include "ui/wishlist/WishlistOutlets.h"

#include <QBuffer>
#include <QImage>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QThreadPool>
#include <qcoro/qcorotask.h>
#include <QQmlEngineExtensionPlugin>
#include <QtQuickTest/quicktest.h>

#include "database/DesktopLibraryReader.h"
#include "database/DesktopLibraryWriter.h"
#include "database/LibraryPaths.h"
#include "database/UnsavedEditJournal.h"
#include "media/AudioTagWriter.h"

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

Q_IMPORT_QML_PLUGIN(VorrataPlugin)

namespace {

using namespace vorrata;

// A scan that holds its worker until the test lets it finish.
struct HeldScan {
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    int started = 0;

    ScanOutcome run() {
        std::unique_lock lock(mutex);
        ++started;
        released.wait(lock, [this] { return open; });
        open = false;
        return {};
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        released.notify_all();
    }
};

// Links the cards would open, kept instead of reaching a browser.
struct KeptLinks final : UrlOpener, Clipboard {
    QStringList opened;
    QStringList copied;
    void open(const QUrl& url) override { opened.append(url.toString()); }
    void setText(const QString& text) override { copied.append(text); }
};

OnlineServices shareServices(const QUrl& accountBase) {
    OnlineServices services = OnlineServices::defaults();
    services.accountBase = accountBase;
    services.allowLoopbackHttp = true;
    return services;
}

class ShellTest : public QObject {
    Q_OBJECT

public:
    ShellTest() {
        Track track{};
        track.id = "t1";
        track.title = "Naima";
        track.durationMs = 2000;
        mTrack = track;
        const std::string path = LibraryPaths::databaseFile().string();
        owner = std::make_shared<DatabaseOwner>(path);
        library = std::make_unique<LibraryModel>(owner);
        edits = std::make_unique<LibraryEditChain>(owner, *library, [] { return int64_t{0}; });
        runner = std::make_unique<MetadataRunner>(owner, *library, tagWriter, trash,
                                                  [] { return int64_t{0}; });
        wishlist = std::make_unique<LibraryWishlist>(*library);
        player = std::make_unique<Player>(std::make_unique<OfflineOutput>(), clock);
        LibraryRefreshSteps steps;
        steps.scan = [this](const std::vector<std::string>&) { return scan.run(); };
        refresh = std::make_unique<LibraryRefresh>(std::move(steps));
        SettingsBackend backend;
        backend.storeFolders = [](const std::vector<std::string>&) {};
        settings = std::make_unique<SettingsModel>(std::move(backend), *refresh);
        addLinks = std::make_unique<AddLinkModel>(QStringLiteral("vorrata.co"));
        miniMode = std::make_unique<MiniMode>();
        WindowLibrary view;
        // The library's own names, so pages of what fillLibrary() made can open.
        view.album = [this](const std::string& id) -> std::optional<Album> {
            for (const Album& album : library->albums()) {
                if (album.id == id) {
                    return album;
                }
            }
            return std::nullopt;
        };
        view.albumTitle = [album = view.album](const std::string& id) {
            const std::optional<Album> found = album(id);
            return found ? std::optional(found->name) : std::nullopt;
        };
        view.artistName = [this](const std::string& id) -> std::optional<std::string> {
            for (const Artist& artist : library->artists()) {
                if (artist.id == id) {
                    return artist.name;
                }
            }
            return std::nullopt;
        };
        view.playlistName = [this](const std::string& id) -> std::optional<std::string> {
            for (const Playlist& playlist : library->playlists()) {
                if (playlist.id == id) {
                    return playlist.name;
                }
            }
            return std::nullopt;
        };
        view.loadError = [this] {
            return mLoadError.isEmpty() ? std::nullopt
                                        : std::optional<std::string>(mLoadError.toStdString());
        };
        view.track = [this](const std::string& id) {
            return id == mTrack.id ? std::optional<Track>(mTrack) : std::nullopt;
        };
        window = std::make_unique<WindowContext>(std::move(view));
        // As the program does: a pending add link shows its card.
        connect(addLinks.get(), &AddLinkModel::pendingChanged, window.get(),
                [this] { window->setAddLinkCardShown(addLinks->hasPending()); });
        sheets = std::make_unique<OpenSheets>();
        commands = std::make_unique<MenuCommands>(MenuCommands::Models{*miniMode,
                                                                       *player,
                                                                       *settings,
                                                                       *window,
                                                                       [this]() -> QCoro::Task<> {
                                                                           ++reloads;
                                                                           co_return;
                                                                       },
                                                                       edits.get(),
                                                                       sheets.get(),
                                                                       {}});
        // As the program does: the removal dialog's answer runs through the library.
        window->removal()->onRemove = [this](MetadataRunner::RemovalStep step) {
            QPointer<MetadataRunner> model(runner.get());
            [](QPointer<MetadataRunner> owner, MetadataRunner::RemovalStep removal) -> QCoro::Task<> {
                if (owner) {
                    auto removing = owner->removeFromLibrary(std::move(removal));
                    co_await std::move(removing);
                }
            }(model, std::move(step));
        };
        connect(runner.get(), &MetadataRunner::trashUnavailable, window->removal(),
                &RemovalModel::setTrashProblem);
        playbackProblem = std::make_unique<PlaybackProblem>(*player);
        spaceKeys = std::make_unique<SpaceKeyMonitor>([this] { return player->togglePlayPause(); });
        spaceKeys->install();
        wireShareCards();
    }

    /** Both cards over the fake share service; links and copies are kept, adds held. */
    void wireShareCards() {
        transport = std::make_unique<QtHttpTransport>(shareServices(shareService.base()));
        window->shareLink()->setCardFactory([this](const ShareTarget& target) {
            ++mCardsMade;
            return new ShareLinkCardModel(target,
                                          ShareLinkClient(*transport, shareService.base(), {}),
                                          kept, kept, clock, true);
        });
        addLinks->setCardFactory([this](const AddLinkTarget& target) {
            ++mCardsMade;
            return AddLinkOperations::makeCard(AddLinkOperations::Wiring{*transport,
                                                                         shareService.base(),
                                                                         {},
                                                                         *wishlist,
                                                                         *player,
                                                                         *addLinks,
                                                                         kept,
                                                                         clock,
                                                                         true},
                                               target);
        });
        wishlist->onAddWishlist = [this](SongSearchResult) {
            ++mAddCalls;
            return mAdds->wait();
        };
    }

    /** How many requests reached `path` of the share service. */
    Q_INVOKABLE int shareRequests(const QString& path) {
        int count = 0;
        for (const auto& request : shareService.server().requests()) {
            count += request.target == path.toUtf8() ? 1 : 0;
        }
        return count;
    }
    /** The "query" of the last search the share service received, or empty. */
    Q_INVOKABLE QString lastShareQuery() {
        QString query;
        for (const auto& request : shareService.server().requests()) {
            if (request.target.endsWith("/search")) {
                const auto body = nlohmann::json::parse(request.body.toStdString(), nullptr, false);
                query = QString::fromStdString(body.value("query", std::string()));
            }
        }
        return query;
    }
    /** How many card models the window has had made, of both kinds. */
    Q_INVOKABLE int cardsMade() const { return mCardsMade; }
    Q_INVOKABLE QStringList openedLinks() const { return kept.opened; }
    Q_INVOKABLE QStringList copiedTexts() const { return kept.copied; }
    Q_INVOKABLE int addCalls() const { return mAddCalls; }
    /** Ends every held wishlist add as failed; later adds are held again. */
    Q_INVOKABLE void failAdds() {
        auto held = std::exchange(mAdds, std::make_unique<test::Latch<WishlistAddOutcome>>());
        held->open(WishlistAddOutcome{WishlistAddOutcome::Kind::Failed, std::nullopt});
        mEndedAdds.push_back(std::move(held));
    }

    ~ShellTest() override {
        failAdds();
        scan.release();
        settings->refuseNewWork();
        settings->waitForWork(60000);
    }

    /** Puts one real song into the player's queue, paused. */
    Q_INVOKABLE void queueSong() {
        Track track = mTrack;
        track.filePath = test::makeAudioFile(test::temporaryHome(), "naima",
                                             test::AudioSpec().format("wav").seconds(2))
                             .string();
        player->restore({track}, 0, false, RepeatMode::Off, std::nullopt, 0);
    }
    /** Starts a refresh whose scan runs until `endScan`. */
    Q_INVOKABLE void beginScan() {
        settings->addFolder(QString::fromStdString(test::temporaryHome().string()));
        settings->refreshLibrary([this]() -> QCoro::Task<> {
            ++reloads;
            co_return;
        });
    }
    Q_INVOKABLE void endScan() { scan.release(); }
    /** Reads the library again from its database. */
    Q_INVOKABLE void reloadLibrary() { library->startReload(); }
    /** The library's read failure as the window hears of it; empty: the library reads. */
    Q_INVOKABLE void setLoadError(const QString& text) {
        mLoadError = text;
        window->libraryChanged();
    }
    /**
     * Scans songs with the given titles (one album "Harbour" by "Ann", one second each) into
     * the library with a playlist "Harbour Mix" of them all, then reloads the library.
     */
    Q_INVOKABLE void fillLibrary(const QStringList& titles) {
        std::vector<std::string> names;
        for (const QString& title : titles) {
            names.push_back(title.toStdString());
        }
        test::scanAlbum(test::temporaryHome() / "FilledMusic", names, 1);
        DesktopLibraryWriter writer;
        std::vector<std::string> ids;
        for (const Track& track : DesktopLibraryReader(DesktopLibraryReader::unowned,
                                                       LibraryPaths::databaseFile().string())
                                      .songs()) {
            ids.push_back(track.id);
        }
        writer.addSongsToPlaylist(ids, writer.createPlaylist("Harbour Mix"));
        library->startReload();
    }
    /** The id of the library's first album, or empty. */
    Q_INVOKABLE QString firstAlbumId() const {
        return library->albums().empty() ? QString()
                                         : QString::fromStdString(library->albums().front().id);
    }
    /** The id of the library's first artist, or empty. */
    Q_INVOKABLE QString firstArtistId() const {
        return library->artists().empty() ? QString()
                                          : QString::fromStdString(library->artists().front().id);
    }
    /** The ids of the library's songs, in the library's order. */
    Q_INVOKABLE QStringList songIds() const {
        QStringList ids;
        for (const Track& track : library->tracks()) {
            ids.append(QString::fromStdString(track.id));
        }
        return ids;
    }
    Q_INVOKABLE int songCount() const { return static_cast<int>(library->tracks().size()); }
    /** Puts the library's first song into the player's queue, paused. */
    Q_INVOKABLE void queueLibrarySong() {
        player->restore({library->tracks().front()}, 0, false, RepeatMode::Off, std::nullopt, 0);
    }
    /** Whether the library file holds the player's current song as a favourite. */
    Q_INVOKABLE bool storedAsFavorite() const {
        const auto& track = player->currentTrack();
        return track && DesktopLibraryReader(DesktopLibraryReader::unowned,
                                             LibraryPaths::databaseFile().string())
                            .albumSongs(track->albumId)
                            .front()
                            .isFavorite;
    }
    /** Fills the small disk (tests/support/small-disk); false without one. */
    Q_INVOKABLE bool fillDisk() {
        edits->setRetryInterval(0);
        return test::SmallDisk::available() && test::SmallDisk::fill(filler());
    }
    /** fillDisk, the room the journal of unsaved edits holds in reserve taken too. */
    Q_INVOKABLE bool fillDiskWholly() {
        std::filesystem::remove(UnsavedEditJournal(LibraryPaths::databaseFile()).reservePath());
        return fillDisk();
    }
    Q_INVOKABLE void freeDisk() { test::SmallDisk::free(filler()); }
    Q_INVOKABLE int unsavedEdits() const { return static_cast<int>(edits->unsavedCount()); }
    /** The unsaved edits that the journal does not hold either. */
    Q_INVOKABLE int unkeptEdits() const { return static_cast<int>(edits->unkeptCount()); }
    /** The files of the library's songs, sorted. */
    Q_INVOKABLE QStringList songFiles() const {
        QStringList files;
        for (const Track& track : library->tracks()) {
            files.append(QString::fromStdString(track.filePath));
        }
        files.sort();
        return files;
    }
    /** What trash-list prints for the private home's Trash. */
    Q_INVOKABLE QString trashListing() const {
        return QString::fromStdString(test::runProcess({"trash-list"}).output);
    }
    /** Puts a file where the Trash's folder would be made (false), or takes it away (true). */
    Q_INVOKABLE void setTrashPossible(bool possible) const {
        const auto data = test::temporaryHome() / "data-in-the-way";
        if (possible) {
            std::filesystem::remove(data);
            ::setenv("XDG_DATA_HOME", (test::temporaryHome() / ".local/share").c_str(), 1);
        } else {
            std::ofstream(data) << "x";
            ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        }
    }
    /** The files the library remembers as removed and kept, one a line. */
    Q_INVOKABLE QString removedFiles() const {
        return QString::fromStdString(
            test::sqlRows(LibraryPaths::databaseFile().string(),
                          "SELECT filePath FROM removed_files ORDER BY filePath"));
    }
    /** The title of the player's current song, or empty. */
    Q_INVOKABLE QString currentTitle() const {
        const auto& track = player->currentTrack();
        return track ? QString::fromStdString(track->title) : QString();
    }
    /**
     * Double-clicks `item` at (x, y) as the window system does: two clicks inside the
     * double-click interval. The QML runner's own sequence stamps its clicks further apart than
     * that interval, so tap handlers see two single taps.
     */
    Q_INVOKABLE void doubleClick(QQuickItem* item, double x, double y) const {
        QTest::mouseDClick(item->window(), Qt::LeftButton, Qt::NoModifier,
                           item->mapToScene(QPointF(x, y)).toPoint());
    }
    /**
     * The port of a picture server on 127.0.0.1 that outside text may name; started on the
     * first call. It answers every request with a small PNG, so a view that fetched would
     * show it.
     */
    Q_INVOKABLE int pictureServerPort() { return pictureServer().port(); }
    /** How many requests for `path` the picture server received. */
    Q_INVOKABLE int pictureRequests(const QString& path) {
        int count = 0;
        for (const QByteArray& target : pictureServer().targets()) {
            count += target == path.toUtf8() ? 1 : 0;
        }
        return count;
    }
    Q_INVOKABLE int scansStarted() {
        std::lock_guard lock(scan.mutex);
        return scan.started;
    }

    AudioTagWriter tagWriter;
    DesktopTrash trash;
    SystemLoopClock clock;
    HeldScan scan;
    int reloads = 0;
    std::shared_ptr<DatabaseOwner> owner;
    std::unique_ptr<LibraryModel> library;
    std::unique_ptr<LibraryEditChain> edits;
    std::unique_ptr<MetadataRunner> runner;
    std::unique_ptr<LibraryWishlist> wishlist;
    // No shop and no previews: the wishlist screen's buttons open nothing here.
    WishlistOutlets wishlistOutlets;
    std::unique_ptr<Player> player;
    std::unique_ptr<LibraryRefresh> refresh;
    std::unique_ptr<SettingsModel> settings;
    std::unique_ptr<AddLinkModel> addLinks;
    std::unique_ptr<MiniMode> miniMode;
    std::unique_ptr<WindowContext> window;
    std::unique_ptr<OpenSheets> sheets;
    std::unique_ptr<MenuCommands> commands;
    std::unique_ptr<PlaybackProblem> playbackProblem;
    vorrata::FolderChooser folderChooser;
    std::unique_ptr<SpaceKeyMonitor> spaceKeys;
    test::FakeAccountService shareService;
    std::unique_ptr<QtHttpTransport> transport;
    KeptLinks kept;

private:
    static std::filesystem::path filler() { return test::temporaryHome() / "filler"; }

    test::FakeHttpServer& pictureServer() {
        if (!mPictureServer) {
            mPictureServer = std::make_unique<test::FakeHttpServer>();
            mPictureServer->setHandler([](const test::FakeRequest&) {
                QImage image(8, 8, QImage::Format_RGB32);
                image.fill(Qt::red);
                QByteArray png;
                QBuffer buffer(&png);
                image.save(&buffer, "PNG");
                test::FakeReply reply;
                reply.headers = {{"Content-Type", "image/png"}};
                reply.body = png;
                return reply;
            });
        }
        return *mPictureServer;
    }

    Track mTrack;
    QString mLoadError;
    std::unique_ptr<test::FakeHttpServer> mPictureServer;
    int mAddCalls = 0;
    int mCardsMade = 0;
    std::unique_ptr<test::Latch<WishlistAddOutcome>> mAdds =
        std::make_unique<test::Latch<WishlistAddOutcome>>();
    // Opened latches stay until the end: their waiters finish on them.
    std::vector<std::unique_ptr<test::Latch<WishlistAddOutcome>>> mEndedAdds;
};

} // namespace

class Setup : public QObject {
    Q_OBJECT

public:
    Setup() {
        vorrata::test::useTemporaryHome();
        vorrata::FontConfigFile::use(vorrata::FontConfigFile::FontSet::pinnedOnly,
                                     vorrata::FontConfigFile::defaultFolder());
        // The Trash goes in the data folder, which a user's home already has.
        std::filesystem::create_directories(vorrata::test::temporaryHome() / ".local/share");
    }

public slots:
    void applicationAvailable() {
        vorrata::FontRegistry::registerAll();
        mShell = std::make_unique<ShellTest>();
        qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "Library", mShell->library.get());
        qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "LibraryEdits", mShell->edits.get());
        qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "PlaybackNotice",
                                     mShell->playbackProblem.get());
        qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "LibraryRunner", mShell->runner.get());
        qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "Wishlist", mShell->wishlist.get());
        qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "WishlistShop", &mShell->wishlistOutlets);
        qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "AppPlayer", mShell->player.get());
        qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "Settings", mShell->settings.get());
        qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "WindowState", mShell->window.get());
        qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "AddLinks", mShell->addLinks.get());
        qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "MiniMode", mShell->miniMode.get());
        qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "Commands", mShell->commands.get());
        qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "WindowSheets", mShell->sheets.get());
        qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "FolderChooser", &mShell->folderChooser);
        qmlRegisterSingletonInstance("Vorrata.ShellTest", 1, 0, "ShellTest", mShell.get());
    }

    void qmlEngineAvailable(QQmlEngine* engine) { engine->addImportPath(QStringLiteral("qrc:/")); }

    // Covers still being drawn on their pool would otherwise run into the library's teardown,
    // as the program itself waits for them when it quits.
    void cleanupTestCase() {
        vorrata::PlaylistCoverImage::waitForRenders(-1);
        QThreadPool::globalInstance()->waitForDone();
        mShell.reset();
    }

private:
    std::unique_ptr<ShellTest> mShell;
};

QUICK_TEST_MAIN_WITH_SETUP(vorrata_ui_shell_qml, Setup)

#include "ShellQuickTestMain.moc"
