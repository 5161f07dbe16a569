#include "support/TestEnvironment.h"

#ifdef VORRATA_PINNED_FONTS
#include "ui/kit/FontConfigFile.h"
#endif

#include <QGuiApplication>
#include <gmock/gmock.h>

#include <cstdlib>

int main(int argc, char** argv) {
    vorrata::test::useTemporaryHome();
#ifdef VORRATA_PINNED_FONTS
    // Text is drawn with the same faces on every machine, whatever else it has installed.
    using vorrata::FontConfigFile::FontSet;
    vorrata::FontConfigFile::use(FontSet::pinnedOnly, vorrata::FontConfigFile::defaultFolder());
#endif
    // Models are tested headless; image work needs QtGui but no display.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
