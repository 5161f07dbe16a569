#include "app/Application.h"

#include "base/AtomicFile.h"
#include "base/Log.h"
#include "database/LibraryPaths.h"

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
    mEngine = std::make_unique<QQmlApplicationEngine>();
    mEngine->load(QUrl(QStringLiteral("qrc:/Vorrata/qml/shell/Main.qml")));
    if (mEngine->rootObjects().isEmpty()) {
        log("Application", "the main window did not load");
        return false;
    }
    return true;
}

} // namespace vorrata
