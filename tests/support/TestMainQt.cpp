#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <gmock/gmock.h>

#include <cstdlib>

int main(int argc, char** argv) {
    vorrata::test::useTemporaryHome();
    // Models are tested headless; image work needs QtGui but no display.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
