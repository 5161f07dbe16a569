// vorrata-run [--memory-key-store] [--server-port N] [LINK...]: the program itself, its window,
// keyring and LAN server, with every online service on a loopback port where nothing listens,
// so it reaches nothing outside the machine (the quit's tests and benchmark run it).
#include "app/ProgramMain.h"
#include "app/SceneChoice.h"
#include "net/OnlineServices.h"
#include "sync/DeviceIdentity.h"

#include <QGuiApplication>
#include <QQmlEngineExtensionPlugin>

#include <cstdio>
#include <cstdlib>
#include <string>

Q_IMPORT_QML_PLUGIN(VorrataPlugin)

int main(int argc, char* argv[]) {
    vorrata::Application::Options options;
    const QUrl nowhere(QStringLiteral("http://127.0.0.1:9"));
    for (QUrl* base : {&options.services.accountBase, &options.services.lrclibBase,
                       &options.services.albumSearchBase, &options.services.artistSearchBase,
                       &options.services.storeWebBase, &options.services.artistPlatformBase}) {
        *base = nowhere;
    }
    options.services.allowLoopbackHttp = true;
    // The flags are taken out; what is left are links, as the program takes them.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--memory-key-store") {
            options.memoryKeyStore = true;
        } else if (flag == "--server-port" && i + 1 < argc) {
            options.lanServerPort = static_cast<uint16_t>(std::strtoul(argv[++i], nullptr, 10));
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    // Before the display opens: drawing in software loads no GL driver.
    vorrata::chooseScene();
    QGuiApplication app(argc, argv);
    // Settings files go under the organisation's folder, not Qt's "Unknown Organization".
    QGuiApplication::setOrganizationName(QString::fromLatin1(vorrata::kSettingsOrganization));
    QGuiApplication::setApplicationName(QStringLiteral("Vorrata"));
    QGuiApplication::setApplicationVersion(vorrata::projectVersion());
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Vorrata"));
    return vorrata::runProgram(std::move(options));
}
