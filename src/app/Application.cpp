#include "app/Application.h"

#include "base/AtomicFile.h"
#include "base/Log.h"
#include "database/LibraryPaths.h"
#include "ui/kit/FontRegistry.h"

#include <QQmlApplicationEngine>
#include <QUrl>

namespace vorrata {

Application::Application() = default;

Application::~Application() = default;

void removeStaleImageTemporaries() {
    try {
        for (const auto& folder :
             {LibraryPaths::artDirectory(), LibraryPaths::artistImagesDirectory()}) {
            removeStaleAtomicTemporaries(folder, kStaleImageTemporaryAge);
        }
    } catch (const std::exception& error) {
        log("Application", std::string("image folders not swept: ") + error.what());
    }
}

bool Application::start() {
    // Covers and artist pictures are written through temporaries a killed writer leaves behind.
    removeStaleImageTemporaries();
    FontRegistry::registerAll();
    mEngine = std::make_unique<QQmlApplicationEngine>();
    // The module's qmldir sits at the root of the resources, so views can import Vorrata.
    mEngine->addImportPath(QStringLiteral("qrc:/"));
    mEngine->load(QUrl(QStringLiteral("qrc:/Vorrata/qml/shell/Main.qml")));
    if (mEngine->rootObjects().isEmpty()) {
        log("Application", "the main window did not load");
        return false;
    }
    return true;
}

} // namespace vorrata
