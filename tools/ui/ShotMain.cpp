// vorrata-shot: shows one route of the views in a window of a given size, waits until the
// scene stops drawing (bounded), grabs it and writes a PNG, so every screen can be looked at
// without a desktop (under xvfb-run, or offscreen with the software scene graph).
//
// Usage: vorrata-shot [--home DIR] [--size WxH] [--scale N] [--route R] [--accent NAME]
//                     [--glow on|off] [--link TOKEN] [--mini] --out FILE.png
//                     [--search TEXT]
//                     [--play album:ID --index N --seek S [--still] --tab upNext|lyrics]
//                     [--levels L,L,...] [--lrclib-base URL]
//                     [--account-base URL --key-store memory --sign-in EMAIL:PASSWORD
//                      --handle TEXT] [--token T]
//                     [--pending FILE] [--check FIELD,...] [--crop FILE] [--zoom Z] [--font-list]
//                     [--search TEXT] [--search-keys "Down Right"]
//                     [--share track:ID|album:ID|artist:ID] [--press LABEL]... [--type TEXT]...
//                     [--until STAGE]
//                     [--server-port N] [--hold SECONDS]
#include "NowPlayingStage.h"
#include "ShotDevices.h"
#include "ShotHold.h"
#include "ScriptedUpdateEngine.h"
#include "ShareShot.h"
#include "ShotWait.h"
#include "WishlistShot.h"
#include "account/AccountModel.h"
#include "app/Application.h"
#include "ui/kit/ImageFileChooser.h"
#include "ui/shell/FolderChooser.h"
#include "ui/shell/MiniMode.h"
#include "ui/shell/SettingsModel.h"
#include "database/DesktopLibraryReader.h"
#include "database/LibraryPaths.h"
#include "library/AlbumThumbs.h"
#include "ui/library/LibraryValues.h"
#include "ui/browse/SidebarDeviceSource.h"
#include "ui/browse/SidebarModel.h"
#include "ui/kit/AccentColor.h"
#include "base/UserDefaults.h"
#include "ui/browse/SidebarOrderStore.h"
#include "ui/editing/AlbumInfoDialogModel.h"
#include "ui/editing/BulkTrackInfoDialogModel.h"
#include "ui/playlists/CoverEditorModel.h"
#include "ui/kit/Env.h"
#include "net/OnlineServices.h"
#include "ui/kit/FontConfigFile.h"
#include "sync/DeviceIdentity.h"
#include "ui/kit/FontRegistry.h"
#include "ui/settings/AccountForms.h"
#include "ui/settings/AppUpdater.h"
#include "ui/settings/TerminalController.h"
#include "ui/search/SearchModel.h"
#include "ui/search/SearchOverlayController.h"
#include "ui/shell/WindowContext.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

Q_IMPORT_QML_PLUGIN(VorrataPlugin)

namespace {

using Destination = vorrata::Destination::Kind;

struct Route {
    const char* name;
    const char* url;
    bool isWindow; // the root object is a window of its own rather than an item
    // The sidebar entry the window shows (with a route's id).
    std::optional<Destination> select = std::nullopt;
};

// Later screens add their routes here.
constexpr Route kRoutes[] = {
    {"window", "qrc:/Vorrata/qml/shell/Main.qml", true},
    {"settings", "qrc:/Vorrata/qml/shell/Main.qml", true, Destination::Settings},
    // The settings screen with the folder chooser open (the window's own without a portal).
    {"folder-chooser", "qrc:/Vorrata/qml/shell/Main.qml", true, Destination::Settings},
    {"picture-chooser", "qrc:/Vorrata/qml/shell/Main.qml", true, Destination::Settings},
    {"songs", "qrc:/Vorrata/qml/shell/Main.qml", true, Destination::Songs},
    {"archived", "qrc:/Vorrata/qml/shell/Main.qml", true, Destination::Archived},
    // Home with the list of all playlists over it; a playlist (+ its id).
    {"playlists", "qrc:/Vorrata/qml/shell/Main.qml", true, Destination::RecentlyPlayed},
    {"playlist:", "qrc:/Vorrata/qml/shell/Main.qml", true, Destination::Playlist},
    {"playlist-covers", "qrc:/vorrata-shot/PlaylistCoversGallery.qml", false},
    {"albums", "qrc:/Vorrata/qml/shell/Main.qml", true},
    {"artists", "qrc:/Vorrata/qml/shell/Main.qml", true},
    {"recents", "qrc:/Vorrata/qml/shell/Main.qml", true},
    {"album:", "qrc:/Vorrata/qml/shell/Main.qml", true},  // + an album id
    {"artist:", "qrc:/Vorrata/qml/shell/Main.qml", true}, // + an artist id
    {"kit", "qrc:/vorrata-shot/KitGallery.qml", false},
    {"kit:menu", "qrc:/vorrata-shot/KitMenu.qml", false},
    {"kit:covers", "qrc:/vorrata-shot/KitCovers.qml", false},
    {"kit:browse", "qrc:/vorrata-shot/KitBrowse.qml", false},
    {"kit:sidebar", "qrc:/vorrata-shot/KitSidebar.qml", false},
    {"nowplaying", "qrc:/vorrata-shot/NowPlayingShot.qml", false},
    {"meter", "qrc:/vorrata-shot/MeterShot.qml", false},
    {"find-lyrics:", "qrc:/vorrata-shot/FindLyricsShot.qml", true}, // + a song id
    // The editing sheets over the window: + an album id, a song id, song ids split by ','.
    {"album-info:", "qrc:/Vorrata/qml/editing/AlbumInfoDialog.qml", true},
    {"track-info:", "qrc:/Vorrata/qml/editing/TrackInfoDialog.qml", true},
    {"bulk-edit:", "qrc:/Vorrata/qml/editing/BulkTrackInfoDialog.qml", true},
    // The artist image sheet (+ an artist id), the removal question (+ song:, album: or
    // artist: and an id), and a playlist's cover editor (+ a playlist id; --crop and --zoom
    // show crop mode).
    {"artist-image:", "qrc:/Vorrata/qml/editing/ArtistImageDialog.qml", true},
    {"remove:", "qrc:/Vorrata/qml/shell/Main.qml", true},
    {"playlist-cover:", "qrc:/Vorrata/qml/shell/Main.qml", true, Destination::Playlist},
    // The spotlight search over the first album's page, and the same overlay as it hangs from
    // the home screen's header; --search types, --search-keys presses keys through its filter.
    {"search", "qrc:/Vorrata/qml/shell/Main.qml", true},
    {"search-header", "qrc:/Vorrata/qml/shell/Main.qml", true},
    // The add-a-device page (--fake-server holds one of its states) and a phone's page
    // (+ a device id; --tab, --search and --dialog remove).
    {"devices", "qrc:/Vorrata/qml/shell/Main.qml", true, Destination::Devices},
    {"device:", "qrc:/Vorrata/qml/shell/Main.qml", true, Destination::Device},
    // The wishlist; --query, --submit yes, --sort oldest, --hover-row N, --add-row N and
    // --preview-row N stage it.
    {"wishlist", "qrc:/Vorrata/qml/shell/Main.qml", true, Destination::Wishlist},
};

struct Options {
    std::string home;
    int width = 1360;
    int height = 740;
    std::string scale;
    std::string route = "window";
    std::string accent = "magenta";
    bool glow = true;
    bool lookGiven = false; // --accent or --glow named: over the window, they win over HOME's
    std::string out;
    std::string link;   // an add-link token whose card the window shows
    std::string search; // typed into the shown screen's search
    bool mini = false;  // the window in mini mode
    std::optional<vorrata::shot::UpdateMoment> update; // a scripted update run (settings)
    std::string searchKeys; // key names pressed in the search overlay, blank-separated
    vorrata::shot::NowPlayingOptions nowPlaying;
    std::string accountBase;          // the account service (a local fake), loopback http allowed
    std::string catalogueBase;        // the music catalogue (a local fake): art and preview clips
    std::optional<std::string> token; // sent as the signed-in user's by the account's services
    bool memoryKeyStore = false;
    std::string signIn;                // EMAIL:PASSWORD, signed in before the shot
    std::optional<std::string> handle; // typed into the profile's handle field
    std::string pending;               // album-info: a picture file brought into the art well
    std::vector<std::string> checks;   // bulk-edit: the fields checked, by title in lower case
    bool formEnd = false;              // an editing sheet's form scrolled to its end
    std::string crop;                  // playlist-cover: a picture taken into crop mode
    double zoom = 1;                   // playlist-cover: crop mode's zoom
    bool fontList = false;             // playlist-cover: the title's font list open
    std::string fakeServer;            // devices: the LAN server stand-in's state
    std::string tab;                   // device: the scope picker's tab
    std::string dialog;                // device: "remove" shows the remove question
    // The real LAN server's port; any free one unless given, so shots may run side by side.
    uint16_t serverPort = 0;
    int holdSeconds = 0;                   // the window stays up, pictured again after each change
    vorrata::shot::ShareShotOptions share; // the link cards: a share, clicks, typing, a stage
    vorrata::shot::WishlistShotOptions wishlist;
};

// The usage on `out`, after the problem's line when there is one.
int usage(const char* problem, FILE* out = stderr) {
    if (problem != nullptr) {
        std::fprintf(out, "vorrata-shot: %s\n", problem);
    }
    std::fprintf(
        out,
        "usage: vorrata-shot [--home DIR] [--size WxH] [--scale N] [--route R] [--mini]\n"
        "                    [--accent NAME] [--glow on|off] [--link TOKEN] --out FILE.png\n"
        "                    [--search TEXT]\n"
        "                    [--play album:ID --index N --seek S [--still] --tab upNext|lyrics]\n"
        "                    [--levels L,L,...] [--lrclib-base URL]\n"
        "                    [--offer SESSION.json --offer-device NAME]\n"
        "                    [--sync-base URL --sync-token T [--sync-ca FILE]]\n"
        "                    [--update available|asking|downloading|system-package]\n"
        "                    [--account-base URL] [--catalogue-base URL] [--key-store memory]\n"
        "                    [--sign-in EMAIL:PASSWORD] [--handle TEXT] [--token T]\n"
        "                    [--pending FILE] [--check album,year,...] [--form-end]\n"
        "                    [--crop FILE] [--zoom Z] [--font-list]\n"
        "                    [--search TEXT] [--search-keys \"Down Right\"]\n"
        "                    [--fake-server starting|waiting|no-ticket|offline|long-link|code]\n"
        "                    [--tab playlists|artists|albums|songs] [--dialog remove]\n"
        "                    [--query TEXT] [--submit yes] [--sort oldest] [--hover-row N]\n"
        "                    [--add-row N] [--preview-row N]\n"
        "                    [--server-port N] [--hold SECONDS]\n"
        "%s"
        "routes:",
        vorrata::shot::kShareShotUsage);
    for (const Route& route : kRoutes) {
        std::fprintf(out, " %s", route.name);
    }
    std::fprintf(out, "\n");
    return problem != nullptr ? 2 : 0;
}

// `text` as a whole decimal number within [lowest, highest]; absent otherwise.
std::optional<long> wholeNumber(const std::string& text, long lowest, long highest) {
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || number < lowest || number > highest) {
        return std::nullopt;
    }
    return number;
}

std::optional<Options> parse(int argc, char** argv, std::string& problem) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--mini") {
            options.mini = true;
            continue;
        }
        if (flag == "--font-list") {
            options.fontList = true;
            continue;
        }
        if (flag == "--still") {
            options.nowPlaying.still = true;
            continue;
        }
        if (flag == "--form-end") {
            options.formEnd = true;
            continue;
        }
        if (i + 1 >= argc) {
            problem = "missing value for " + flag;
            return std::nullopt;
        }
        const std::string value = argv[++i];
        if (vorrata::shot::takeShareOption(flag, value, options.share, problem)) {
            if (!problem.empty()) {
                return std::nullopt;
            }
            continue;
        }
        if (flag == "--fake-server") {
            options.fakeServer = value;
        } else if (flag == "--tab" && value != "upNext" && value != "lyrics") {
            options.tab = value;
        } else if (flag == "--dialog") {
            options.dialog = value;
        } else if (flag == "--server-port") {
            const auto port = wholeNumber(value, 0, 65535);
            if (!port) {
                problem = "bad port " + value;
                return std::nullopt;
            }
            options.serverPort = static_cast<uint16_t>(*port);
        } else if (flag == "--hold") {
            const auto seconds = wholeNumber(value, 1, 86400);
            if (!seconds) {
                problem = "bad hold " + value;
                return std::nullopt;
            }
            options.holdSeconds = static_cast<int>(*seconds);
        } else if (flag == "--home") {
            options.home = value;
        } else if (flag == "--size") {
            if (std::sscanf(value.c_str(), "%dx%d", &options.width, &options.height) != 2 ||
                options.width < 1 || options.height < 1 || options.width > 16384 ||
                options.height > 16384) {
                problem = "bad size " + value;
                return std::nullopt;
            }
        } else if (flag == "--scale") {
            char* end = nullptr;
            const double scale = std::strtod(value.c_str(), &end);
            if (end == value.c_str() || *end != '\0' || !(scale >= 0.5 && scale <= 8)) {
                problem = "bad scale " + value;
                return std::nullopt;
            }
            options.scale = value;
        } else if (flag == "--route") {
            options.route = value;
        } else if (flag == "--accent") {
            options.accent = value;
            options.lookGiven = true;
        } else if (flag == "--glow") {
            options.lookGiven = true;
            if (value != "on" && value != "off") {
                problem = "--glow takes on or off";
                return std::nullopt;
            }
            options.glow = value == "on";
        } else if (flag == "--link") {
            options.link = value;
        } else if (flag == "--search") {
            options.search = value;
        } else if (flag == "--play") {
            if (value.rfind("album:", 0) != 0 || value.size() == 6) {
                problem = "--play takes album:ID";
                return std::nullopt;
            }
            options.nowPlaying.playAlbum = value.substr(6);
        } else if (flag == "--index") {
            const auto index = wholeNumber(value, 0, 100000);
            if (!index) {
                problem = "bad index " + value;
                return std::nullopt;
            }
            options.nowPlaying.index = static_cast<int>(*index);
        } else if (flag == "--seek") {
            char* end = nullptr;
            const double seek = std::strtod(value.c_str(), &end);
            if (end == value.c_str() || *end != '\0' || !(seek >= 0 && seek < 1e6)) {
                problem = "bad seek " + value;
                return std::nullopt;
            }
            options.nowPlaying.seek = seek;
        } else if (flag == "--tab") {
            if (value != "upNext" && value != "lyrics") {
                problem = "--tab takes upNext or lyrics";
                return std::nullopt;
            }
            options.nowPlaying.tab = value;
        } else if (flag == "--levels") {
            const char* at = value.c_str();
            while (*at != '\0') {
                char* end = nullptr;
                const float level = std::strtof(at, &end);
                if (end == at) {
                    problem = "bad levels " + value;
                    return std::nullopt;
                }
                options.nowPlaying.levels.push_back(level);
                at = *end == ',' ? end + 1 : end;
                if (*end != ',' && *end != '\0') {
                    problem = "bad levels " + value;
                    return std::nullopt;
                }
            }
        } else if (flag == "--lrclib-base") {
            options.nowPlaying.lrclibBase = value;
        } else if (flag == "--offer") {
            options.nowPlaying.offerFile = value;
        } else if (flag == "--offer-device") {
            options.nowPlaying.offerDevice = value;
        } else if (flag == "--sync-base") {
            options.nowPlaying.syncBase = value;
        } else if (flag == "--sync-token") {
            options.nowPlaying.syncToken = value;
        } else if (flag == "--sync-ca") {
            options.nowPlaying.syncCa = value;
        } else if (flag == "--update") {
            options.update = vorrata::shot::updateMomentNamed(value);
            if (!options.update) {
                problem = "--update takes available, asking, downloading or system-package";
                return std::nullopt;
            }
        } else if (flag == "--account-base") {
            options.accountBase = value;
        } else if (flag == "--catalogue-base") {
            options.catalogueBase = value;
        } else if (flag == "--token") {
            if (value.empty()) {
                problem = "--token takes a token";
                return std::nullopt;
            }
            options.token = value;
        } else if (flag == "--key-store") {
            if (value != "memory") {
                problem = "--key-store takes memory";
                return std::nullopt;
            }
            options.memoryKeyStore = true;
        } else if (flag == "--sign-in") {
            if (value.find(':') == std::string::npos) {
                problem = "--sign-in takes EMAIL:PASSWORD";
                return std::nullopt;
            }
            options.signIn = value;
        } else if (flag == "--handle") {
            options.handle = value;
        } else if (flag == "--pending") {
            options.pending = value;
        } else if (flag == "--crop") {
            options.crop = value;
        } else if (flag == "--zoom") {
            options.zoom = std::atof(value.c_str());
        } else if (flag == "--check") {
            for (const QString& field :
                 QString::fromStdString(value).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                options.checks.push_back(field.trimmed().toLower().toStdString());
            }
        } else if (flag == "--search-keys") {
            options.searchKeys = value;
        } else if (flag == "--out") {
            options.out = value;
        } else if (vorrata::shot::parseWishlistFlag(flag, value, options.wishlist, problem)) {
            if (!problem.empty()) {
                return std::nullopt;
            }
        } else {
            problem = "unknown option " + flag;
            return std::nullopt;
        }
    }
    if (options.out.empty()) {
        problem = "--out is required";
        return std::nullopt;
    }
    return options;
}

// Waits until the window has drawn and then drew nothing new for a quiet spell, or the
// bound passes (an animation that never ends still gets its picture).
void waitUntilIdle(QQuickWindow& window) {
    constexpr int kQuietMs = 400;
    constexpr int kBoundMs = 8000;
    int frames = 0;
    QElapsedTimer sinceFrame;
    sinceFrame.start();
    // The counting ends with this call: a later frame must not write to its gone locals.
    QObject scope;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &scope, [&] {
        ++frames;
        sinceFrame.restart();
    });
    QElapsedTimer total;
    total.start();
    while (total.elapsed() < kBoundMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (frames > 0 && sinceFrame.elapsed() >= kQuietMs) {
            return;
        }
        if (frames == 0 && total.elapsed() > 2000) {
            // Some platforms swap no frames offscreen; grab what is there.
            return;
        }
    }
    std::fprintf(stderr, "vorrata-shot: the scene kept drawing; grabbing it after %d ms\n",
                 kBoundMs);
}

// The library's albums with the image file each would show, for the covers route: name and
// path (empty when the album has none). Empty without a library.
QVariantList libraryAlbums() {
    QVariantList albums;
    try {
        vorrata::DesktopLibraryReader reader(vorrata::DesktopLibraryReader::unowned,
                                             vorrata::LibraryPaths::databaseFile().string());
        const auto folder = vorrata::LibraryPaths::artDirectory();
        for (const auto& album : reader.albums()) {
            const auto file = vorrata::AlbumThumbs::imageURL(album.id, album.artPath, folder);
            albums.push_back(
                QVariantMap{{"name", QString::fromStdString(album.name)},
                            {"path", file ? QString::fromStdString(file->string()) : QString()}});
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vorrata-shot: no library albums: %s\n", error.what());
    }
    return albums;
}

// The library's albums and artists as the browse cells take them, art as the files they show.
struct LibraryValuesForShot {
    QVariantList albums;
    QVariantList artists;
    QVariantList playlists;      // id and name, for the sidebar
    QVariantList playlistValues; // active, then archived, as the covers take them
};

LibraryValuesForShot libraryValues() {
    LibraryValuesForShot values;
    try {
        vorrata::DesktopLibraryReader reader(vorrata::DesktopLibraryReader::unowned,
                                             vorrata::LibraryPaths::databaseFile().string());
        const auto folder = vorrata::LibraryPaths::artDirectory();
        for (auto album : reader.albums()) {
            const auto file = vorrata::AlbumThumbs::imageURL(album.id, album.artPath, folder);
            album.artPath = file ? std::optional<std::string>(file->string()) : std::nullopt;
            values.albums.push_back(QVariant::fromValue(vorrata::AlbumValue(std::move(album))));
        }
        for (auto artist : reader.artists()) {
            values.artists.push_back(QVariant::fromValue(vorrata::ArtistValue(std::move(artist))));
        }
        for (const auto& playlist : reader.playlists()) {
            values.playlists.push_back(
                QVariantMap{{"id", QString::fromStdString(playlist.id)},
                            {"name", QString::fromStdString(playlist.name)}});
            values.playlistValues.push_back(QVariant::fromValue(vorrata::PlaylistValue(playlist)));
        }
        for (const auto& playlist : reader.archivedPlaylists()) {
            values.playlistValues.push_back(QVariant::fromValue(vorrata::PlaylistValue(playlist)));
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vorrata-shot: no library values: %s\n", error.what());
    }
    return values;
}

// Two phones, one that lost its key, and a server that could not read the keyring's key.
class ShotDevices final : public vorrata::SidebarDeviceSource {
public:
    [[nodiscard]] std::vector<vorrata::DeviceRecord> readDevices() const override {
        vorrata::DeviceRecord phone;
        phone.id = "phone-1";
        phone.name = "Ada's phone with a rather long name";
        vorrata::DeviceRecord other;
        other.id = "phone-2";
        other.name = "<b>Pocket</b>";
        return {phone, other};
    }
    [[nodiscard]] vorrata::SidebarOrderStore* order() const override { return nullptr; }
    [[nodiscard]] std::unordered_map<std::string, Access> access() const override {
        return {{"phone-1", Access::NotPaired}, {"phone-2", Access::Keyed}};
    }
    [[nodiscard]] ServerState serverState() const override {
        return ServerState::NotRunningKeychain;
    }
    void moveDevice(const std::string&, long long) override {}
};

using vorrata::shot::waitFor;

// Brings the updater and its console to the moment the scripted engine plays; false when
// they never get there.
bool playUpdateMoment(vorrata::Application& application, vorrata::shot::UpdateMoment moment) {
    using vorrata::shot::UpdateMoment;
    vorrata::AppUpdater& updater = application.updater();
    vorrata::TerminalController& console = application.updateConsole();
    if (moment == UpdateMoment::Available) {
        updater.checkInBackground();
        return waitFor([&] { return updater.phaseName() == QStringLiteral("available"); }, 5000);
    }
    console.run(&updater);
    if (moment == UpdateMoment::SystemPackage) {
        // Until the failure is typed out in full; the console closes a while after it.
        return waitFor(
            [&] {
                const auto transcript = console.transcript();
                return !transcript.empty() && transcript.back().rfind("Update failed: ", 0) == 0 &&
                       transcript.back().back() == '.';
            },
            30000);
    }
    if (!waitFor([&] { return console.awaitingAnswer(); }, 30000)) {
        return false;
    }
    if (moment == UpdateMoment::Downloading) {
        console.handleKey(Qt::Key_Y, QStringLiteral("y"));
        console.submit();
        // The console narrates the download once the updater reports it.
        return waitFor(
            [&] {
                const auto transcript = console.transcript();
                return updater.phaseName() == QStringLiteral("downloading") &&
                       !transcript.empty() && transcript.back().find("50%") != std::string::npos;
            },
            30000);
    }
    return true;
}

// The window sets the accent and glow from HOME's stored settings, also when they arrive after
// the first frame; the ones named on the command line are put back after each such change.
void keepLook(QQuickWindow& window, vorrata::AccentColor accent, bool glow) {
    const auto apply = [accent, glow] {
        vorrata::Env& env = vorrata::Env::instance();
        env.setAccent(static_cast<vorrata::Env::Accent>(static_cast<int>(accent)));
        env.setNeonGlow(glow);
    };
    apply();
    auto* settings = qobject_cast<vorrata::SettingsModel*>(
        qmlEngine(&window)->singletonInstance<QObject*>(
            qmlTypeId("Vorrata.App", 1, 0, "Settings")));
    if (settings != nullptr) {
        // The window's own bindings hear the change first; these run after them.
        QObject::connect(settings, &vorrata::SettingsModel::accentChanged, &window, apply);
        QObject::connect(settings, &vorrata::SettingsModel::neonGlowChanged, &window, apply);
    }
}

// Opens an editing sheet of the route over the window, on the window's own library, with
// the route's picture or checked fields. False when the sheet does not load.
bool openEditingSheet(const Options& options, const std::string& routeName, const char* url,
                      vorrata::Application& application, QQuickWindow& window) {
    QQmlEngine* engine = qmlEngine(window.contentItem());
    if (engine == nullptr) {
        return false;
    }
    const QString argument = QString::fromStdString(options.route.substr(routeName.size()));
    QVariantMap properties{
        {QStringLiteral("runner"), QVariant::fromValue<QObject*>(application.runner())},
        {QStringLiteral("parent"), QVariant::fromValue<QQuickItem*>(window.contentItem())}};
    if (routeName == "album-info:") {
        properties.insert(QStringLiteral("albumId"), argument);
    } else if (routeName == "artist-image:") {
        properties.insert(QStringLiteral("artistId"), argument);
        for (const vorrata::Artist& artist : application.library()->artists()) {
            if (artist.id == argument.toStdString()) {
                properties.insert(QStringLiteral("artistName"),
                                  QString::fromStdString(artist.name));
                properties.insert(QStringLiteral("imagePath"),
                                  QString::fromStdString(artist.imagePath.value_or("")));
            }
        }
    } else if (routeName == "track-info:") {
        properties.insert(QStringLiteral("songId"), argument);
        properties.insert(QStringLiteral("lrclibBase"),
                          QString::fromStdString(options.nowPlaying.lrclibBase));
    } else {
        properties.insert(QStringLiteral("songIds"),
                          argument.split(QLatin1Char(','), Qt::SkipEmptyParts));
    }
    auto* component = new QQmlComponent(engine, QUrl(QString::fromLatin1(url)), &window);
    QObject* sheet = component->createWithInitialProperties(properties);
    if (sheet == nullptr) {
        std::fprintf(stderr, "vorrata-shot: %s\n", qPrintable(component->errorString()));
        return false;
    }
    sheet->setParent(&window);
    QObject* model = sheet->property("model").value<QObject*>();
    if (!options.pending.empty()) {
        if (auto* info = qobject_cast<vorrata::AlbumInfoDialogModel*>(model)) {
            info->artWell()->acceptFile(QString::fromStdString(options.pending));
        }
    }
    if (auto* bulk = qobject_cast<vorrata::BulkTrackInfoDialogModel*>(model)) {
        const QStringList titles = vorrata::BulkTrackInfoDialogModel::titles();
        for (const std::string& check : options.checks) {
            for (int i = 0; i < titles.size(); ++i) {
                if (titles[i].toLower().remove(QLatin1Char(' ')).toStdString() == check) {
                    bulk->toggle(i);
                }
            }
        }
    }
    return true;
}

// Asks the window to remove "song:ID", "album:ID" or "artist:ID", named and counted as the
// screens do. False for another kind or an id the library lacks.
bool requestRemoval(const std::string& target, const vorrata::LibraryModel& library,
                    vorrata::WindowContext& context) {
    const auto colon = target.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    const std::string kind = target.substr(0, colon);
    const std::string id = target.substr(colon + 1);
    const auto songsWhere = [&](auto matches) {
        int count = 0;
        for (const vorrata::Track& track : library.tracks()) {
            count += matches(track) ? 1 : 0;
        }
        return count;
    };
    if (kind == "song") {
        for (const vorrata::Track& track : library.tracks()) {
            if (track.id == id) {
                context.removal()->requestSong(QString::fromStdString(id),
                                               QString::fromStdString(track.title));
                return true;
            }
        }
    } else if (kind == "album") {
        for (const vorrata::Album& album : library.albums()) {
            if (album.id == id) {
                const int count =
                    songsWhere([&](const vorrata::Track& t) { return t.albumId == id; });
                context.removal()->requestAlbum(QString::fromStdString(id),
                                                QString::fromStdString(album.name), count);
                return true;
            }
        }
    } else if (kind == "artist") {
        for (const vorrata::Artist& artist : library.artists()) {
            if (artist.id == id) {
                const int count =
                    songsWhere([&](const vorrata::Track& t) { return t.artistId == id; });
                context.removal()->requestArtist(QString::fromStdString(id),
                                                 QString::fromStdString(artist.name), count);
                return true;
            }
        }
    }
    std::fprintf(stderr, "vorrata-shot: nothing to remove for %s\n", target.c_str());
    return false;
}

// Opens the shown playlist's details on its cover page; with --crop, takes the picture into
// crop mode at --zoom. False when the editor is not there or the picture makes no crop.
bool showCoverEditor(QQuickWindow& window, const Options& options) {
    waitUntilIdle(window);
    auto* page = vorrata::shot::findItem(window.contentItem(), QStringLiteral("PlaylistPage"));
    if (page == nullptr ||
        !QMetaObject::invokeMethod(page, "openDetails", Q_ARG(QVariant, QVariant(true)))) {
        std::fprintf(stderr, "vorrata-shot: no playlist page to open\n");
        return false;
    }
    waitUntilIdle(window);
    vorrata::CoverEditorModel* editor = nullptr;
    for (auto* candidate : window.findChildren<vorrata::CoverEditorModel*>()) {
        editor = candidate;
    }
    if (editor == nullptr) {
        std::fprintf(stderr, "vorrata-shot: no cover editor\n");
        return false;
    }
    if (options.fontList) {
        auto* picker = vorrata::shot::findItem(window.contentItem(), QStringLiteral("fontPicker"));
        auto* popup = picker != nullptr ? picker->property("popup").value<QObject*>() : nullptr;
        if (popup == nullptr || !QMetaObject::invokeMethod(popup, "open")) {
            std::fprintf(stderr, "vorrata-shot: no font picker to open\n");
            return false;
        }
    }
    if (options.crop.empty()) {
        return true;
    }
    editor->acceptFile(QString::fromStdString(options.crop));
    QElapsedTimer waited;
    waited.start();
    while (!editor->isCropping() && waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (!editor->isCropping()) {
        std::fprintf(stderr, "vorrata-shot: %s made no crop\n", options.crop.c_str());
        return false;
    }
    editor->setZoom(options.zoom);
    return true;
}

// Opens the first album's page (the home screen for the header placement), then Find; types
// the query once the data is in and presses the keys as the window would receive them, so
// they pass the overlay's key filter.
bool showSearch(QQuickWindow& window, vorrata::Application& application,
                const LibraryValuesForShot& values, const Options& options) {
    // The header placement is the home screen's own search; the spotlight lies over a page.
    const bool header = options.route == "search-header";
    if (header) {
        application.windowContext()->select(Destination::RecentlyPlayed);
    } else if (!values.albums.isEmpty()) {
        const auto album = values.albums.constFirst().value<vorrata::AlbumValue>();
        application.windowContext()->openAlbum(QString::fromStdString(album.value.id));
    }
    waitUntilIdle(window);
    auto* spotlight = window.findChild<QQuickItem*>(header ? QStringLiteral("RecentsScreen")
                                                           : QStringLiteral("SpotlightSearch"));
    if (spotlight == nullptr) {
        std::fprintf(stderr, "vorrata-shot: no search on the screen\n");
        return false;
    }
    application.windowContext()->activateSearch();
    QElapsedTimer waited;
    waited.start();
    vorrata::SearchOverlayController* controller = nullptr;
    while (waited.elapsed() < 10000) {
        controller = spotlight->findChild<vorrata::SearchOverlayController*>();
        if (controller != nullptr && controller->model()->ready()) {
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (controller == nullptr || !controller->model()->ready()) {
        std::fprintf(stderr, "vorrata-shot: the search overlay did not load\n");
        return false;
    }
    // The pointer rests on the empty end of the menu bar, off every row: the picture shows where
    // the keys put the selection, not the row that came to lie under the middle of the screen.
    QCursor::setPos(window.mapToGlobal(QPoint(window.width() - 8, 8)));
    waitUntilIdle(window);
    controller->model()->setQuery(options.search);
    const QStringList keys =
        QString::fromStdString(options.searchKeys).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& name : keys) {
        const QKeySequence sequence(name);
        if (sequence.isEmpty()) {
            std::fprintf(stderr, "vorrata-shot: unknown key %s\n", qPrintable(name));
            return false;
        }
        const QKeyCombination combination = sequence[0];
        QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
        QCoreApplication::sendEvent(&window, &press);
        QKeyEvent release(QEvent::KeyRelease, combination.key(), combination.keyboardModifiers());
        QCoreApplication::sendEvent(&window, &release);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The route `asked` names: the last in the table whose name it is, or, for a name ending in
// ':', the last it starts with and goes past (the rest is the route's argument).
const Route* findRoute(const std::string& asked) {
    const Route* route = nullptr;
    for (const Route& candidate : kRoutes) {
        const std::string name = candidate.name;
        if (asked == name || (name.back() == ':' && asked.size() > name.size() &&
                              asked.compare(0, name.size(), name) == 0)) {
            route = &candidate;
        }
    }
    return route;
}

// The library's albums, artists and playlists as the galleries read them.
LibraryValuesForShot exposeLibrary(QQmlApplicationEngine& engine) {
    engine.rootContext()->setContextProperty(QStringLiteral("shotAlbums"), libraryAlbums());
    LibraryValuesForShot values = libraryValues();
    engine.rootContext()->setContextProperty(QStringLiteral("shotAlbumValues"), values.albums);
    engine.rootContext()->setContextProperty(QStringLiteral("shotArtistValues"), values.artists);
    engine.rootContext()->setContextProperty(QStringLiteral("shotPlaylists"),
                                             values.playlistValues);
    return values;
}

// The sidebar's route: its own order over the home's defaults, fixed devices, a rename under
// way and a drop mark over the second playlist row.
struct ShotSidebar {
    explicit ShotSidebar(QVariantList playlists) {
        // A library with only the system playlists gets stand-ins beside them, so the rename
        // field always stands in a row of the user's (system playlists are never renamed).
        QString renamed;
        for (const QVariant& entry : std::as_const(playlists)) {
            const QString id = entry.toMap().value(QStringLiteral("id")).toString();
            if (!id.startsWith(QStringLiteral("auto_"))) {
                renamed = id;
                break;
            }
        }
        if (renamed.isEmpty()) {
            playlists += QVariantList{QVariantMap{{"id", "p1"}, {"name", "Road Trip"}},
                                      QVariantMap{{"id", "p2"}, {"name", "Focus"}},
                                      QVariantMap{{"id", "p3"}, {"name", "Late"}}};
            renamed = QStringLiteral("p1");
        }
        model.setPlaylistNames(playlists);
        model.editor()->beginRename(renamed, QStringLiteral("Renamed"));
        model.drag()->startDrag(vorrata::SidebarDragState::Playlists, model.playlistIds().last());
        model.drag()->enter(vorrata::SidebarDragState::Playlists, 1);
    }

    vorrata::UserDefaults defaults{vorrata::UserDefaults::standardFile()};
    const std::unique_ptr<vorrata::SidebarOrderStore> order{
        vorrata::SidebarOrderStore::makePlaylistStore(defaults)};
    ShotDevices devices;
    vorrata::SidebarModel model{*order, devices};
};

// The program's options for a shot; absent, said why in `problem`, when the LAN server's
// stand-in cannot be made.
std::optional<vorrata::Application::Options> programOptions(const Options& options,
                                                           std::string& problem) {
    vorrata::Application::Options appOptions;
    // The lyrics, album art and artist photo look-ups ask a loopback port where nothing
    // listens unless a service is given: a picture never waits on the internet, and a pass
    // caught in a look-up that outlasts the window would not end with the program.
    const QUrl nowhere(QStringLiteral("http://127.0.0.1:9"));
    appOptions.services.lrclibBase =
        options.nowPlaying.lrclibBase.empty()
            ? nowhere
            : QUrl(QString::fromStdString(options.nowPlaying.lrclibBase));
    appOptions.services.albumSearchBase = nowhere;
    appOptions.services.artistSearchBase = nowhere;
    appOptions.services.allowLoopbackHttp = true;
    if (!options.accountBase.empty()) {
        appOptions.services.accountBase = QUrl(QString::fromStdString(options.accountBase));
    }
    if (!options.catalogueBase.empty()) {
        appOptions.services.albumSearchBase = QUrl(QString::fromStdString(options.catalogueBase));
        appOptions.services.albumSearchInterval = std::chrono::milliseconds(0);
    }
    appOptions.memoryKeyStore = options.memoryKeyStore;
    appOptions.lanServerPort = options.serverPort;
    appOptions.accessToken = options.token;
    if (!options.fakeServer.empty()) {
        appOptions.lanServer = vorrata::shot::makeShotServer(options.fakeServer, problem);
        if (!appOptions.lanServer) {
            return std::nullopt;
        }
        appOptions.lanAddresses = vorrata::shot::shotAddresses(options.fakeServer);
    }
    if (options.update) {
        appOptions.updateEngine =
            std::make_unique<vorrata::shot::ScriptedUpdateEngine>(*options.update);
    }
    return appOptions;
}

// Once the program's window is up: the look and the add-link card asked for, a wait (bounded)
// for the library and the first frame's effects, then the sign-in and the handle typed.
void settleStart(vorrata::Application& application, QQuickWindow& window, const Options& options,
                 vorrata::AccentColor accent) {
    if (options.lookGiven) {
        keepLook(window, accent, options.glow);
    }
    if (!options.link.empty()) {
        application.openLinks(
            {QStringLiteral("vorrata://add/") + QString::fromStdString(options.link)});
    }
    QElapsedTimer waited;
    waited.start();
    while (!application.isLibraryShown() && waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // The effects come after the first frame; the picture shows them.
    while (vorrata::Env::instance().effectsHeld() && waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (!options.signIn.empty()) {
        const auto colon = options.signIn.find(':');
        application.account().requestSignIn(
            QString::fromStdString(options.signIn.substr(0, colon)),
            QString::fromStdString(options.signIn.substr(colon + 1)));
        waited.restart();
        while (application.account().stateName() == u"working" && waited.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
    if (options.handle) {
        if (auto* entry = application.profileSection().handleEntry()) {
            entry->setText(QString::fromStdString(*options.handle));
            waited.restart();
            while (entry->statusName() == u"checking" && waited.elapsed() < 10000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            }
        }
    }
}

// The route's sidebar entry (with its id) chosen in the program's window, the list of all
// playlists over it for the playlists route.
void selectEntry(vorrata::Application& application, const Route& route, const Options& options) {
    const std::string routeName = route.name;
    if (route.select && application.windowContext() != nullptr) {
        const std::string id =
            routeName.back() == ':' ? options.route.substr(routeName.size()) : std::string();
        application.windowContext()->select({*route.select, id});
        if (routeName == "playlists") {
            application.windowContext()->push({vorrata::BrowsePage::Kind::AllPlaylists, {}, {}});
        }
    }
}

// The program's window taken on to what the route shows over its entry: an editing sheet, the
// removal question, an album's or artist's page. False when a sheet or the question did not
// open.
bool openRoute(vorrata::Application& application, QQuickWindow& window, const Route& route,
               const Options& options) {
    const std::string routeName = route.name;
    const std::string& asked = options.route;
    bool opened = true;
    if ((routeName == "album-info:" || routeName == "track-info:" || routeName == "bulk-edit:" ||
         routeName == "artist-image:") &&
        !openEditingSheet(options, routeName, route.url, application, window)) {
        opened = false;
    }
    auto* context = application.windowContext();
    if (routeName == "remove:" &&
        !requestRemoval(asked.substr(routeName.size()), *application.library(), *context)) {
        opened = false;
    }
    if (asked == "albums" || asked == "artists") {
        context->select(asked == "albums" ? Destination::Albums : Destination::Artists);
    } else if (asked == "recents") {
        context->select(Destination::RecentlyPlayed);
    } else if (routeName == "album:" || routeName == "artist:") {
        const QString id = QString::fromStdString(asked.substr(routeName.size()));
        context->select(routeName == "album:" ? Destination::Albums : Destination::Artists);
        if (routeName == "album:") {
            context->openAlbum(id);
        } else {
            context->openArtist(id);
        }
    }
    // The screens read and build off the GUI thread; give them a moment to land.
    QElapsedTimer landing;
    landing.start();
    while (asked != "window" && asked != "settings" && landing.elapsed() < 1500) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return opened;
}

// What the route is drawn in: a window of its own QML, the program's window, or a view of an
// item. `window` stays null, or `loadFailed` turns true, where it could not be shown.
struct Shown {
    std::unique_ptr<QQuickView> view;
    std::unique_ptr<vorrata::Application> application;
    QQuickWindow* window = nullptr;
    bool loadFailed = false;
};

// Shows the route; an exit code where the shot must end at once, else nothing.
std::optional<int> showRoute(Shown& shown, QQmlApplicationEngine& engine, const Route& route,
                             bool nowPlayingRoute, const Options& options,
                             vorrata::AccentColor accent) {
    if (route.isWindow && nowPlayingRoute) {
        engine.load(QUrl(QString::fromLatin1(route.url)));
        shown.window = engine.rootObjects().isEmpty()
                           ? nullptr
                           : qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    } else if (route.isWindow) {
        // The window shows the library of HOME through the program's own objects.
        std::string problem;
        std::optional<vorrata::Application::Options> appOptions = programOptions(options, problem);
        if (!appOptions) {
            return usage(problem.c_str());
        }
        shown.application = std::make_unique<vorrata::Application>(std::move(*appOptions));
        vorrata::Application& application = *shown.application;
        if (options.wishlist.previewRow >= 0) {
            vorrata::shot::installStillPreviews(application.wishlistOutlets());
        }
        if (application.start()) {
            shown.window = application.window();
            settleStart(application, *shown.window, options, accent);
            selectEntry(application, route, options);
            if (options.update && !playUpdateMoment(application, *options.update)) {
                std::fprintf(stderr, "vorrata-shot: the update console did not reach its moment\n");
                return 1;
            }
            shown.loadFailed = !openRoute(application, *shown.window, route, options);
        }
    } else {
        shown.view = std::make_unique<QQuickView>(&engine, nullptr);
        shown.view->setResizeMode(QQuickView::SizeRootObjectToView);
        shown.view->setColor(Qt::black);
        shown.view->setSource(QUrl(QString::fromLatin1(route.url)));
        shown.loadFailed = shown.view->status() != QQuickView::Ready;
        shown.window = shown.view.get();
    }
    return std::nullopt;
}

// The program's names, style, faces and look, as the program sets them at its start.
void setUpProgram(const Options& options, vorrata::AccentColor accent) {
    // Settings files go under the organisation's folder, not Qt's "Unknown Organization".
    QGuiApplication::setOrganizationName(QString::fromLatin1(vorrata::kSettingsOrganization));
    QGuiApplication::setApplicationName(QStringLiteral("Vorrata"));
    QGuiApplication::setApplicationVersion(vorrata::projectVersion());
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    vorrata::FontRegistry::registerAll();
    vorrata::Env& env = vorrata::Env::instance();
    env.setAccent(static_cast<vorrata::Env::Accent>(static_cast<int>(accent)));
    env.setNeonGlow(options.glow);
}

// The now-playing routes' stage: a song playing at the moment asked, or the lyrics search of
// one. False, said why, when it cannot be set.
bool prepareNowPlaying(vorrata::shot::NowPlayingStage& stage, const Options& options,
                       const std::string& routeName, QQmlContext& context) {
    vorrata::shot::NowPlayingOptions staged = options.nowPlaying;
    if (routeName == "find-lyrics:") {
        staged.lyricsSong = options.route.substr(routeName.size());
    }
    std::string stageProblem;
    if (!stage.prepare(staged, context, stageProblem)) {
        std::fprintf(stderr, "vorrata-shot: %s\n", stageProblem.c_str());
        return false;
    }
    return true;
}

// The shown screen brought to rest as the options ask: the search typed, the now-playing
// stage settled, the account block scrolled up, the folder chooser open, an editing form at
// its end, mini mode. False, said why, when the stage failed.
bool settleScreen(QQuickWindow& window, vorrata::Application* application,
                  const Options& options, vorrata::shot::NowPlayingStage& stage) {
    if (!options.search.empty()) {
        // The screen's search takes the text as if typed into its field.
        waitUntilIdle(window);
        for (QObject* object : window.findChildren<QObject*>()) {
            const QByteArray type = object->metaObject()->className();
            if (type == "vorrata::SongListModel" || type == "vorrata::PlaylistsScreenModel" ||
                type == "vorrata::DeviceSettingsModel") {
                object->setProperty("search", QString::fromStdString(options.search));
            }
        }
    }
    std::string settleProblem;
    switch (stage.settle(settleProblem)) {
    case vorrata::shot::NowPlayingStage::Settled::Failed:
        std::fprintf(stderr, "vorrata-shot: %s\n", settleProblem.c_str());
        return false;
    case vorrata::shot::NowPlayingStage::Settled::Quiet:
        waitUntilIdle(window);
        break;
    case vorrata::shot::NowPlayingStage::Settled::Playing:
        break;
    }
    if (options.route == "settings" && !options.accountBase.empty()) {
        // The account block sits below the fold: scroll it to the top.
        auto* scroll =
            window.contentItem()->findChild<QQuickItem*>(QStringLiteral("settingsScroll"));
        auto* block =
            window.contentItem()->findChild<QQuickItem*>(QStringLiteral("accountSection"));
        if (scroll != nullptr && block != nullptr) {
            auto* content = scroll->property("contentItem").value<QQuickItem*>();
            scroll->setProperty("contentY", block->mapToItem(content, QPointF(0, 0)).y());
            waitUntilIdle(window);
        }
    }
    // What a picture is asked for through, as a cover's chooser asks; the sheet it opens stays
    // when it goes.
    vorrata::ImageFileChooser picturesAsked;
    if ((options.route == "folder-chooser" || options.route == "picture-chooser") &&
        application) {
        const bool pictures = options.route == "picture-chooser";
        vorrata::FolderChooser& chooser =
            pictures ? application->pictureChooser() : application->folderChooser();
        if (pictures) {
            picturesAsked.choose({});
        } else {
            chooser.open();
        }
        QElapsedTimer waited;
        waited.start();
        while ((!chooser.isShown() || chooser.folder().isEmpty()) && waited.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        waitUntilIdle(window);
    }
    if (options.formEnd) {
        // An editing sheet's form, scrolled to its end once laid out.
        if (auto* form = window.findChild<QQuickItem*>(QStringLiteral("formScroll"))) {
            form->setProperty("contentY", std::max(0.0, form->property("contentHeight").toReal() -
                                                            form->height()));
            waitUntilIdle(window);
        }
    }
    if (options.mini && application) {
        application->miniMode().setOn(true);
        QElapsedTimer waited;
        waited.start();
        while (application->miniMode().phase() != vorrata::MiniMode::Phase::Mini &&
               waited.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        waitUntilIdle(window);
    }
    return true;
}

// The route's own staging before the picture: the link cards played, the cover editor, the
// devices pages, the search overlay, the wishlist. False when it failed.
bool stageRoute(QQuickWindow& window, vorrata::Application* application, const Options& options,
                const std::string& routeName, const LibraryValuesForShot& values) {
    if (!options.share.empty()) {
        if (!application || !vorrata::shot::playShareShot(options.share, *application, window)) {
            return false;
        }
        // Briefly: the add-link card closes itself 1.2 s after an add, and "Copied" lasts 1.5 s.
        QElapsedTimer drawing;
        drawing.start();
        while (drawing.elapsed() < 600) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }

    if (routeName == "playlist-cover:") {
        if (!showCoverEditor(window, options)) {
            return false;
        }
        waitUntilIdle(window);
    }

    if (routeName == "devices" && application) {
        vorrata::shot::settlePairing(application->devices(), options.fakeServer);
        waitUntilIdle(window);
    }
    if (routeName == "device:" && (!options.tab.empty() || !options.dialog.empty())) {
        std::string problem;
        if (!vorrata::shot::stageDevicePage(window, options.tab, options.search, options.dialog,
                                            problem)) {
            std::fprintf(stderr, "vorrata-shot: %s\n", problem.c_str());
            return false;
        }
        waitUntilIdle(window);
    }

    if (routeName == "search" || routeName == "search-header") {
        if (!showSearch(window, *application, values, options)) {
            return false;
        }
        waitUntilIdle(window);
    }

    if (routeName == "wishlist") {
        if (!vorrata::shot::stageWishlist(window, options.wishlist)) {
            return false;
        }
        waitUntilIdle(window);
    }
    return true;
}

// The picture grabbed and written; with --hold the window stays up. The exit code.
int saveShot(QQuickWindow& window, vorrata::Application* application, const Options& options,
             const Route& route) {
    const QImage image = window.grabWindow();
    if (image.isNull()) {
        std::fprintf(stderr, "vorrata-shot: the window could not be grabbed\n");
        return 1;
    }
    if (!image.save(QString::fromStdString(options.out), "PNG")) {
        std::fprintf(stderr, "vorrata-shot: cannot write %s\n", options.out.c_str());
        return 1;
    }
    if (options.holdSeconds > 0) {
        if (!application) {
            std::fprintf(stderr, "vorrata-shot: --hold needs a route of the program's window\n");
            return 1;
        }
        return vorrata::shot::holdWindow(*application, window, options.out, image,
                                         options.holdSeconds,
                                         [&window] { waitUntilIdle(window); })
                   ? 0
                   : 1;
    }
    std::printf("%s: %dx%d route %s accent %s glow %s\n", options.out.c_str(), image.width(),
                image.height(), route.name, options.accent.c_str(), options.glow ? "on" : "off");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            return usage(nullptr, stdout);
        }
    }
    std::string problem;
    const std::optional<Options> options = parse(argc, argv, problem);
    if (!options) {
        return usage(problem.c_str());
    }
    const Route* route = findRoute(options->route);
    if (route == nullptr) {
        return usage(("unknown route " + options->route).c_str());
    }
    const auto accent = vorrata::AccentColors::fromStoredText(options->accent);
    if (!accent) {
        return usage(("unknown accent " + options->accent).c_str());
    }
    if (!options->home.empty()) {
        ::setenv("HOME", options->home.c_str(), 1);
    }
    if (!options->scale.empty()) {
        ::setenv("QT_SCALE_FACTOR", options->scale.c_str(), 1);
    }
    // The glow effects bake their shaders into files under the cache folder, written in place:
    // shots of one home run side by side would read each other's half-written files and draw
    // their texts without the glow (a rerun, finding the files whole, draws it). Each shot
    // bakes into a folder of its own, gone when it ends.
    QTemporaryDir shaderCache;
    if (shaderCache.isValid()) {
        ::setenv("XDG_CACHE_HOME", QFile::encodeName(shaderCache.path()).constData(), 1);
    }

    // A picture compared with a stored one is drawn with the pinned faces alone, the same on
    // every machine whatever else it has installed.
    vorrata::FontConfigFile::use(vorrata::FontConfigFile::FontSet::pinnedOnly,
                                 vorrata::FontConfigFile::defaultFolder());

    QGuiApplication app(argc, argv);
    setUpProgram(*options, *accent);

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QObject::connect(&engine, &QQmlEngine::warnings, [](const QList<QQmlError>& warnings) {
        for (const QQmlError& warning : warnings) {
            std::fprintf(stderr, "vorrata-shot: %s\n", qPrintable(warning.toString()));
        }
    });
    const LibraryValuesForShot values = exposeLibrary(engine);
    ShotSidebar sidebar(values.playlists);
    engine.rootContext()->setContextProperty(QStringLiteral("shotSidebar"), &sidebar.model);
    const std::string routeName = route->name;
    const bool nowPlayingRoute =
        routeName == "nowplaying" || routeName == "meter" || routeName == "find-lyrics:";
    vorrata::shot::NowPlayingStage stage;
    if (nowPlayingRoute && !prepareNowPlaying(stage, *options, routeName, *engine.rootContext())) {
        return 1;
    }
    Shown shown;
    if (const std::optional<int> exitCode =
            showRoute(shown, engine, *route, nowPlayingRoute, *options, *accent)) {
        return *exitCode;
    }
    QQuickWindow* window = shown.window;
    if (window == nullptr || shown.loadFailed) {
        std::fprintf(stderr, "vorrata-shot: route %s did not load\n", route->name);
        return 1;
    }
    window->setMinimumSize(QSize(1, 1));
    window->resize(options->width, options->height);
    window->show();
    vorrata::Application* application = shown.application.get();
    if (!settleScreen(*window, application, *options, stage) ||
        !stageRoute(*window, application, *options, routeName, values)) {
        return 1;
    }
    return saveShot(*window, application, *options, *route);
}
