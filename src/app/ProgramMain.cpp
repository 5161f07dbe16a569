#include "app/ProgramMain.h"

#include "app/Relaunch.h"
#include "app/SceneChoice.h"
#include "app/StartupTrace.h"
#include "base/Log.h"
#include "database/LibraryPaths.h"
#include "lib/glx/GlxDriverPreload.h"
#include "ui/kit/FontRegistry.h"
#include "app/InstanceChannel.h"

#include <QGuiApplication>
#include <QQuickStyle>
#include <QQuickWindow>

#include <optional>
#include <thread>

namespace vorrata {

namespace {

// Whether the window will draw through GLX: Qt's own choice of platform, scene graph and GL
// integration, read before it is made. The graphics API Qt reports stays OpenGL under the
// software scene graph, which is named apart.
bool drawsThroughGlx() {
    const QByteArray integration = qgetenv("QT_XCB_GL_INTEGRATION");
    const bool software = QQuickWindow::sceneGraphBackend() == u"software" ||
                          qgetenv("QT_QUICK_BACKEND") == "software";
    return QGuiApplication::platformName() == u"xcb" &&
           (integration.isEmpty() || integration == "xcb_glx") && !software &&
           QQuickWindow::graphicsApi() == QSGRendererInterface::OpenGL;
}

} // namespace

bool passLinksTo(Application& application, InstanceChannel& channel, const QString& endpoint) {
    QObject::connect(&channel, &InstanceChannel::linksReceived,
                     [&application](const QList<QUrl>& received) {
                         QStringList texts;
                         for (const QUrl& url : received) {
                             texts.append(url.toString());
                         }
                         application.openLinks(texts);
                     });
    return channel.listen(endpoint);
}

int runProgram(Application::Options options) {
    // A running instance of this user's library takes the links; this start then ends before
    // it touches the library, the session bus or the audio.
    const QStringList links = QGuiApplication::arguments().mid(1);
    const QString endpoint =
        InstanceChannel::endpointFor(LibraryPaths::databaseFile().parent_path());
    if (InstanceChannel::sendToRunning(endpoint, links)) {
        return 0;
    }
    traceStartup("instance checked");
    if (useChosenScene()) {
        log("Application", "drawing in software: the display's GL has no graphics card");
    }
    // Loading the GL driver (under Mesa's software renderer, a whole compiler) is the longest
    // single step before a first frame; it loads beside the models and the views' types rather
    // than when the window first asks for GL.
    std::optional<GlxDriverPreload> glDriver;
    if (drawsThroughGlx()) {
        glDriver.emplace();
    }
    // The faces register, and the system's font list is first read, while the models are built;
    // the views' first use of a font waits for them (the registry registers once).
    std::jthread fonts([] { FontRegistry::registerAll(); });

    // The views draw their own dark neon look; the Basic style takes no colours from the desktop.
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    RelaunchOnExit relaunch; // last to go: after the channel and the library
    const QString linkHost = options.services.accountBase.host();
    Application application(std::move(options));
    traceStartup("application built");
    if (!application.start()) {
        return 1;
    }
    InstanceChannel channel(linkHost);
    (void)passLinksTo(application, channel, endpoint); // a start that cannot listen still plays
    application.openLinks(links);
    return QGuiApplication::exec();
}

} // namespace vorrata
