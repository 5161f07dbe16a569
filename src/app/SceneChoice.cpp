#include "app/SceneChoice.h"

#include "lib/xcb/XServerGl.h"

#include <QGuiApplication>
#include <QQuickWindow>

#include <memory>

namespace vorrata {

namespace {

// chooseScene's answer, for useChosenScene once the application is made.
bool gSoftwareChosen = false;
// Whether chooseScene set the platform's GL variable, which is then taken back once read.
bool gIntegrationSet = false;
// The server asked, kept until the application has connected.
std::unique_ptr<XServerGl> gAsked;

} // namespace

bool drawsInSoftware(const SceneFacts& facts) noexcept {
    if (!facts.onX || facts.sceneNamed) {
        return false;
    }
    return facts.softwareGlAsked || !facts.hardwareGl;
}

bool softwareGlOn(const QByteArray& value) noexcept {
    const QByteArray word = value.trimmed().toLower();
    return word == "1" || word == "true" || word == "yes" || word == "y";
}

bool softwareGallium(const QByteArray& value) noexcept {
    const QByteArray word = value.trimmed().toLower();
    return word == "llvmpipe" || word == "softpipe" || word == "swr";
}

bool asksForX(const QByteArray& platform) noexcept {
    const QByteArray name = platform.trimmed();
    return name.isEmpty() || name == "xcb" || name.startsWith("xcb:");
}

SceneFacts sceneFacts(std::unique_ptr<XServerGl>* keep) {
    SceneFacts facts;
    facts.sceneNamed =
        !qgetenv("QT_QUICK_BACKEND").isEmpty() || !qgetenv("QSG_RHI_BACKEND").isEmpty();
    facts.softwareGlAsked = softwareGlOn(qgetenv("LIBGL_ALWAYS_SOFTWARE")) ||
                            softwareGallium(qgetenv("GALLIUM_DRIVER"));
    if (asksForX(qgetenv("QT_QPA_PLATFORM")) && !facts.sceneNamed) {
        // One connection and one round trip, well before the platform's own.
        auto asked = std::make_unique<XServerGl>();
        facts.onX = asked->hardwareGl().has_value();
        facts.hardwareGl = asked->hardwareGl().value_or(false);
        if (keep != nullptr) {
            *keep = std::move(asked);
        }
    }
    return facts;
}

void chooseScene() {
    gSoftwareChosen = drawsInSoftware(sceneFacts(&gAsked));
    if (gSoftwareChosen && qgetenv("QT_XCB_GL_INTEGRATION").isEmpty()) {
        gIntegrationSet = qputenv("QT_XCB_GL_INTEGRATION", "none");
    }
}

bool useChosenScene() {
    gAsked.reset();
    // The platform read it as it opened; the programs this one starts (a browser for a link)
    // choose their own.
    if (gIntegrationSet) {
        qunsetenv("QT_XCB_GL_INTEGRATION");
        gIntegrationSet = false;
    }
    if (!gSoftwareChosen || QGuiApplication::platformName() != u"xcb") {
        return false;
    }
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return true;
}

} // namespace vorrata
