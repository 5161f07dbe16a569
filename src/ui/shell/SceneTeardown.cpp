#include "ui/shell/SceneTeardown.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace vorrata {

void releaseScene(QQuickWindow& window) {
    // Bindings between the items going now would only report their last, empty evaluations.
    if (QQmlEngine* engine = qmlEngine(&window)) {
        engine->setOutputWarningsToStandardError(false);
    }
    // An application window keeps raw pointers to its bars and watches them until its own
    // destructor. A bar may go with the content below (it can be owned by an item there), so
    // the window lets go of each one first, and each goes now with the rest of the views.
    for (const char* bar : {"menuBar", "header", "footer", "background"}) {
        auto* item = window.property(bar).value<QQuickItem*>();
        if (item != nullptr) {
            window.setProperty(bar, QVariant::fromValue<QQuickItem*>(nullptr));
            delete item;
        }
    }
    // An application window's own content item; a plain window's root item.
    auto* content = window.property("contentItem").value<QQuickItem*>();
    if (content != nullptr) {
        const QList<QQuickItem*> items = content->childItems();
        // Later siblings may bind to earlier ones: they go first.
        for (auto item = items.crbegin(); item != items.crend(); ++item) {
            delete *item;
        }
    }
    // Cached pictures keep their textures until they leave the cache.
    window.releaseResources();
    const QSGRendererInterface* renderer = window.rendererInterface();
    if (renderer != nullptr && renderer->graphicsApi() == QSGRendererInterface::Software) {
        // A grab synchronizes the scene at once, shown or not.
        (void)window.grabWindow();
    }
    window.hide();
}

} // namespace vorrata
