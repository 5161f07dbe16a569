// The Qt Quick Test runner of the UI's views: the Vorrata module linked in, and the fonts
// registered before the first test file loads, as the application does at start.
#include "PlayerStage.h"
#include "support/TestEnvironment.h"
#include "ui/kit/FontRegistry.h"

#include <QQmlEngine>
#include <QtQml/qqml.h>
#include <QQmlEngineExtensionPlugin>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(VorrataPlugin)

class Setup : public QObject {
    Q_OBJECT

public:
    // Views never write outside a private home, as in the other test executables.
    Setup() { vorrata::test::useTemporaryHome(); }

public slots:
    void applicationAvailable() { vorrata::FontRegistry::registerAll(); }

    void qmlEngineAvailable(QQmlEngine* engine) {
        // The module's qmldir sits at the root of the resources.
        engine->addImportPath(QStringLiteral("qrc:/"));
        qmlRegisterType<vorrata::test::PlayerStage>("Vorrata.Test", 1, 0, "PlayerStage");
    }
};

QUICK_TEST_MAIN_WITH_SETUP(vorrata_ui_qml, Setup)

#include "QuickTestMain.moc"
