#include "app/ProgramMain.h"
#include "app/SceneChoice.h"
#include "app/StartupTrace.h"
#include "net/OnlineServices.h"
#include "sync/DeviceIdentity.h"
#include "ui/kit/FontConfigFile.h"

#include <QGuiApplication>
#include <QQmlEngineExtensionPlugin>

Q_IMPORT_QML_PLUGIN(VorrataPlugin)

int main(int argc, char* argv[]) {
    vorrata::traceStartup("main");
    // Before Qt first asks fontconfig: the faces that stand in for other scripts are ours to
    // choose, not the machine's.
    vorrata::FontConfigFile::use(vorrata::FontConfigFile::FontSet::systemAndPinned,
                                 vorrata::FontConfigFile::defaultFolder());
    // Before the display opens: drawing in software loads no GL driver.
    vorrata::chooseScene();
    vorrata::traceStartup("scene chosen");
    QGuiApplication app(argc, argv);
    vorrata::traceStartup("platform opened");
    // Settings files go under the organisation's folder, not Qt's "Unknown Organization".
    QGuiApplication::setOrganizationName(QString::fromLatin1(vorrata::kSettingsOrganization));
    QGuiApplication::setApplicationName(QStringLiteral("Vorrata"));
    QGuiApplication::setApplicationVersion(vorrata::projectVersion());
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Vorrata"));
    QGuiApplication::setDesktopFileName(QStringLiteral("vorrata"));
    return vorrata::runProgram(vorrata::Application::Options());
}
