#pragma once

// Header only: for the real-window journeys (tests/ui/search/real-keys), which link the
// application.

#include "app/Application.h"
#include "support/OfflineServices.h"
#include "support/RealInput.h"

#include <QQuickWindow>
#include <QTest>

namespace vorrata::test {

/** The program offline, its keys kept in memory. */
inline Application::Options offlineApplicationOptions() {
    Application::Options options;
    options.services = offlineServices();
    options.memoryKeyStore = true;
    return options;
}

/** Starts the program and waits for its library; the window then stands at the screen's corner. */
inline bool showAtTheCorner(Application& application) {
    if (!application.start() ||
        !QTest::qWaitFor([&] { return application.isLibraryShown(); }, kRealWaitMs)) {
        return false;
    }
    application.window()->setPosition(0, 0);
    application.window()->resize(1360, 800);
    return true;
}

} // namespace vorrata::test
