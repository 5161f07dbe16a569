// The Qt Quick Test runner of the UI's views: the Vorrata module linked in, and the fonts
// registered before the first test file loads, as the application does at start.
#include "SettingsQmlHarness.h"
#include "BroadcastCardStage.h"
#include "DevicesStage.h"
#include "PlayerStage.h"
#include "support/TestEnvironment.h"
#include "ui/kit/FontConfigFile.h"
#include "ui/kit/FontRegistry.h"
#include "ui/playlists/PlaylistCoverImage.h"

#include <QQmlEngine>
#include <QThreadPool>

#include <memory>
#include <QtQml/qqml.h>
#include <QQmlEngineExtensionPlugin>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(VorrataPlugin)

class Setup : public QObject {
    Q_OBJECT

public:
    // Views never write outside a private home, as in the other test executables, and draw
    // with the same faces on every machine.
    Setup() {
        vorrata::test::useTemporaryHome();
        vorrata::FontConfigFile::use(vorrata::FontConfigFile::FontSet::pinnedOnly,
                                     vorrata::FontConfigFile::defaultFolder());
    }

public slots:
    void applicationAvailable() { vorrata::FontRegistry::registerAll(); }

    void qmlEngineAvailable(QQmlEngine* engine) {
        // The module's qmldir sits at the root of the resources.
        engine->addImportPath(QStringLiteral("qrc:/"));
        if (!mSettings) {
            mSettings = std::make_unique<vorrata::test::SettingsHarness>();
        }
        mSettings->registerWith(*engine);
        qmlRegisterType<vorrata::test::PlayerStage>("Vorrata.Test", 1, 0, "PlayerStage");
        qmlRegisterType<vorrata::test::BroadcastCardStage>("Vorrata.Test", 1, 0,
                                                           "BroadcastCardStage");
        qmlRegisterType<vorrata::test::DevicesStage>("Vorrata.Test", 1, 0, "DevicesStage");
        qmlRegisterType<vorrata::test::OffersStage>("Vorrata.Test", 1, 0, "OffersStage");
    }

    // Every test file's engine is gone by now, while the application still runs: the fake
    // servers' threads can still end and free their objects.
    // Covers still being drawn on the pool would otherwise run into the library's teardown.
    void cleanupTestCase() {
        vorrata::PlaylistCoverImage::waitForRenders(-1);
        QThreadPool::globalInstance()->waitForDone();
        mSettings.reset();
    }

private:
    // The Settings screen's models, made once for the run.
    std::unique_ptr<vorrata::test::SettingsHarness> mSettings;
};

QUICK_TEST_MAIN_WITH_SETUP(vorrata_ui_qml, Setup)

#include "QuickTestMain.moc"
