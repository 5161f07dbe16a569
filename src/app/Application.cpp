#include "app/Application.h"

#include "base/Log.h"

#include <QQmlApplicationEngine>
#include <QUrl>

namespace vorrata {

Application::Application() = default;

Application::~Application() = default;

bool Application::start() {
    mEngine = std::make_unique<QQmlApplicationEngine>();
    mEngine->load(QUrl(QStringLiteral("qrc:/Vorrata/qml/shell/Main.qml")));
    if (mEngine->rootObjects().isEmpty()) {
        log("Application", "the main window did not load");
        return false;
    }
    return true;
}

} // namespace vorrata
