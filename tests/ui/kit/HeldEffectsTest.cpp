#include "ui/kit/HeldEffects.h"

#include "ui/kit/Env.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(VorrataPlugin)

namespace vorrata {
namespace {

struct GlowingText {
    QQmlComponent component;
    std::unique_ptr<QObject> object;

    explicit GlowingText(QQmlEngine& engine) : component(&engine) {
        component.setData("import QtQuick\nimport Vorrata\n"
                          "NeonGlow { alpha: 0.9; Text { text: \"On air\" } }",
                          QUrl(QStringLiteral("qrc:/held-effects-test/GlowingText.qml")));
        object.reset(component.create());
    }
    [[nodiscard]] bool hasHalos() const {
        return object->findChild<QObject*>(QStringLiteral("innerHalo")) != nullptr &&
               object->findChild<QObject*>(QStringLiteral("outerHalo")) != nullptr;
    }
};

// A glow made while the effects are held shows its content alone; the halos come once the
// effects' types have loaded after release, and a glow made afterwards has its halos at once.
TEST(HeldEffects, HalosComeOnlyAfterReleaseAndTheTypesLoad) {
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    Env& env = Env::instance();
    {
        HeldEffects held(engine, env);
        EXPECT_TRUE(env.effectsHeld());
        GlowingText early(engine);
        ASSERT_TRUE(early.object) << early.component.errorString().toStdString();
        QCoreApplication::processEvents();
        EXPECT_FALSE(early.hasHalos());

        held.release();
        held.release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !env.effectsHeld(); }, 20000));
        EXPECT_TRUE(early.hasHalos());

        GlowingText late(engine);
        ASSERT_TRUE(late.object);
        EXPECT_TRUE(late.hasHalos());
    }
    EXPECT_FALSE(env.effectsHeld());
}

// Going away without a release lets the effects through rather than holding them forever.
TEST(HeldEffects, GoingAwayLetsTheEffectsThrough) {
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    Env& env = Env::instance();
    GlowingText text(engine);
    ASSERT_TRUE(text.object);
    ASSERT_TRUE(text.hasHalos());
    {
        HeldEffects held(engine, env);
        EXPECT_TRUE(env.effectsHeld());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !text.hasHalos(); }, 20000));
    }
    EXPECT_FALSE(env.effectsHeld());
    EXPECT_TRUE(text.hasHalos());
}

} // namespace
} // namespace vorrata
