#include "app/Application.h"
#include "app/Relaunch.h"
#include "database/LibraryPaths.h"
#include "net/OnlineServices.h"
#include "ui/shell/InstanceChannel.h"

#include <QGuiApplication>
#include <QQmlEngineExtensionPlugin>
#include <QQuickStyle>

Q_IMPORT_QML_PLUGIN(VorrataPlugin)

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Vorrata"));
    QGuiApplication::setApplicationVersion(vorrata::projectVersion());
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Vorrata"));
    QGuiApplication::setDesktopFileName(QStringLiteral("vorrata"));

    // A running instance of this user's library takes the links; this start then ends before
    // it touches the library, the session bus or the audio.
    const QStringList links = QGuiApplication::arguments().mid(1);
    const QString endpoint =
        vorrata::InstanceChannel::endpointFor(vorrata::LibraryPaths::databaseFile().parent_path());
    if (vorrata::InstanceChannel::sendToRunning(endpoint, links)) {
        return 0;
    }

    // The views draw their own dark neon look; the Basic style takes no colours from the desktop.
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    vorrata::RelaunchOnExit relaunch; // last to go: after the channel and the library
    vorrata::Application application;
    if (!application.start()) {
        return 1;
    }
    vorrata::InstanceChannel channel(vorrata::OnlineServices::defaults().accountBase.host());
    QObject::connect(&channel, &vorrata::InstanceChannel::linksReceived,
                     [&application](const QList<QUrl>& received) {
                         QStringList texts;
                         for (const QUrl& url : received) {
                             texts.append(url.toString());
                         }
                         application.openLinks(texts);
                     });
    channel.listen(endpoint);
    application.openLinks(links);
    return QGuiApplication::exec();
}
