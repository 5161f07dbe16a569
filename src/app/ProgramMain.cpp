#include "app/ProgramMain.h"

#include "app/Relaunch.h"
#include "app/StartupTrace.h"
#include "database/LibraryPaths.h"
#include "ui/shell/InstanceChannel.h"

#include <QGuiApplication>
#include <QQuickStyle>

namespace vorrata {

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
