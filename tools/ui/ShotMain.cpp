// vorrata-shot: shows one route of the views in a window of a given size, waits until the
// scene stops drawing (bounded), grabs it and writes a PNG, so every screen can be looked at
// without a desktop (under xvfb-run, or offscreen with the software scene graph).
//
// Usage: vorrata-shot [--home DIR] [--size WxH] [--scale N] [--route R] [--accent NAME]
//                     [--glow on|off] [--link TOKEN] --out FILE.png
#include "app/Application.h"
#include "database/DesktopLibraryReader.h"
#include "database/LibraryPaths.h"
#include "library/AlbumThumbs.h"
#include "ui/kit/AccentColor.h"
#include "ui/kit/Env.h"
#include "ui/kit/FontRegistry.h"
#include "ui/playlists/PlaylistVariant.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

Q_IMPORT_QML_PLUGIN(VorrataPlugin)

namespace {

struct Route {
    const char* name;
    const char* url;
    bool isWindow;                // the root object is a window of its own rather than an item
    const char* select = nullptr; // the sidebar entry the window shows
};

// Later screens add their routes here.
constexpr Route kRoutes[] = {
    {"window", "qrc:/Vorrata/qml/shell/Main.qml", true},
    {"kit", "qrc:/vorrata-shot/KitGallery.qml", false},
    {"kit:menu", "qrc:/vorrata-shot/KitMenu.qml", false},
    {"kit:covers", "qrc:/vorrata-shot/KitCovers.qml", false},
    {"playlist-covers", "qrc:/vorrata-shot/PlaylistCoversGallery.qml", false},
    {"songs", "qrc:/Vorrata/qml/shell/Main.qml", true, "songs"},
    {"archived", "qrc:/Vorrata/qml/shell/Main.qml", true, "archived"},
};

struct Options {
    std::string home;
    int width = 1360;
    int height = 740;
    std::string scale;
    std::string route = "window";
    std::string accent = "magenta";
    bool glow = true;
    std::string out;
    std::string link;   // an add-link token whose card the window shows
    std::string search; // typed into the shown screen's search
};

int usage(const char* problem) {
    std::fprintf(
        stderr,
        "vorrata-shot: %s\n"
        "usage: vorrata-shot [--home DIR] [--size WxH] [--scale N] [--route R]\n"
        "                    [--accent NAME] [--glow on|off] [--link TOKEN] [--search TEXT]\n"
        "                    --out FILE.png\n"
        "routes:",
        problem);
    for (const Route& route : kRoutes) {
        std::fprintf(stderr, " %s", route.name);
    }
    std::fprintf(stderr, "\n");
    return 2;
}

std::optional<Options> parse(int argc, char** argv, std::string& problem) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (i + 1 >= argc) {
            problem = "missing value for " + flag;
            return std::nullopt;
        }
        const std::string value = argv[++i];
        if (flag == "--home") {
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
        } else if (flag == "--glow") {
            if (value != "on" && value != "off") {
                problem = "--glow takes on or off";
                return std::nullopt;
            }
            options.glow = value == "on";
        } else if (flag == "--link") {
            options.link = value;
        } else if (flag == "--search") {
            options.search = value;
        } else if (flag == "--out") {
            options.out = value;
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
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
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
        vorrata::DesktopLibraryReader reader;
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

// The library's active and archived playlists as the views hold them. Empty without a library.
QVariantList libraryPlaylists() {
    QVariantList playlists;
    try {
        vorrata::DesktopLibraryReader reader;
        for (const auto& playlist : reader.playlists()) {
            playlists.push_back(vorrata::PlaylistVariant::toMap(playlist));
        }
        for (const auto& playlist : reader.archivedPlaylists()) {
            playlists.push_back(vorrata::PlaylistVariant::toMap(playlist));
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vorrata-shot: no library playlists: %s\n", error.what());
    }
    return playlists;
}

} // namespace

int main(int argc, char** argv) {
    std::string problem;
    const std::optional<Options> options = parse(argc, argv, problem);
    if (!options) {
        return usage(problem.c_str());
    }
    const Route* route = nullptr;
    for (const Route& candidate : kRoutes) {
        if (options->route == candidate.name) {
            route = &candidate;
        }
    }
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

    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Vorrata"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    vorrata::FontRegistry::registerAll();
    vorrata::Env& env = vorrata::Env::instance();
    env.setAccent(static_cast<vorrata::Env::Accent>(static_cast<int>(*accent)));
    env.setNeonGlow(options->glow);

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    bool loadFailed = false;
    QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& warnings) {
        for (const QQmlError& warning : warnings) {
            std::fprintf(stderr, "vorrata-shot: %s\n", qPrintable(warning.toString()));
        }
    });
    engine.rootContext()->setContextProperty(QStringLiteral("shotAlbums"), libraryAlbums());
    engine.rootContext()->setContextProperty(QStringLiteral("shotPlaylists"), libraryPlaylists());
    std::unique_ptr<QQuickView> view;
    QQuickWindow* window = nullptr;
    std::unique_ptr<vorrata::Application> application;
    if (route->isWindow) {
        // The window shows the library of HOME through the program's own objects.
        application = std::make_unique<vorrata::Application>();
        if (application->start()) {
            window = application->window();
            if (route->select != nullptr && application->windowContext() != nullptr) {
                application->windowContext()->selectNamed(QString::fromLatin1(route->select));
            }
            if (!options->link.empty()) {
                application->openLinks(
                    {QStringLiteral("vorrata://add/") + QString::fromStdString(options->link)});
            }
            QElapsedTimer waited;
            waited.start();
            while (!application->isLibraryShown() && waited.elapsed() < 10000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            }
        }
    } else {
        view = std::make_unique<QQuickView>(&engine, nullptr);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->setColor(Qt::black);
        view->setSource(QUrl(QString::fromLatin1(route->url)));
        loadFailed = view->status() != QQuickView::Ready;
        window = view.get();
    }
    if (window == nullptr || loadFailed) {
        std::fprintf(stderr, "vorrata-shot: route %s did not load\n", route->name);
        return 1;
    }
    if (!options->search.empty()) {
        // The screen with a song list takes the text as if typed into its search.
        for (QObject* list : window->findChildren<QObject*>()) {
            if (list->metaObject()->className() == QByteArray("vorrata::SongListModel")) {
                list->setProperty("search", QString::fromStdString(options->search));
            }
        }
    }
    window->setMinimumSize(QSize(1, 1));
    window->resize(options->width, options->height);
    window->show();
    waitUntilIdle(*window);

    const QImage image = window->grabWindow();
    if (image.isNull()) {
        std::fprintf(stderr, "vorrata-shot: the window could not be grabbed\n");
        return 1;
    }
    if (!image.save(QString::fromStdString(options->out), "PNG")) {
        std::fprintf(stderr, "vorrata-shot: cannot write %s\n", options->out.c_str());
        return 1;
    }
    std::printf("%s: %dx%d route %s accent %s glow %s\n", options->out.c_str(), image.width(),
                image.height(), route->name, options->accent.c_str(), options->glow ? "on" : "off");
    return 0;
}
