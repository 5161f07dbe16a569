#include "app/ProgramMain.h"
#include "net/OnlineServices.h"

#include <QGuiApplication>
#include <QQmlEngineExtensionPlugin>

Q_IMPORT_QML_PLUGIN(VorrataPlugin)

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Vorrata"));
    QGuiApplication::setApplicationVersion(vorrata::projectVersion());
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Vorrata"));
    QGuiApplication::setDesktopFileName(QStringLiteral("vorrata"));
    return vorrata::runProgram(vorrata::Application::Options());
}
