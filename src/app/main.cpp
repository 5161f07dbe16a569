#include "app/Application.h"
#include "net/OnlineServices.h"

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
    // The views draw their own dark neon look; the Basic style takes no colours from the desktop.
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    vorrata::Application application;
    if (!application.start()) {
        return 1;
    }
    return QGuiApplication::exec();
}
