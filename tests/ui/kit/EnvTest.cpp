/*
 * Checks the environment object that views read for the accent, its derived colours and the glow
 * switch. One test goes through a QML engine to see that views get the process's own instance; the
 * others build a private Env, so their changes never reach that shared one.
 */
#include "ui/kit/Env.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

// A statically linked QML plugin has to be imported by name like this, or the engine could not
// resolve the module.
Q_IMPORT_QML_PLUGIN(VorrataPlugin)

namespace vorrata {
namespace {

TEST(Env, ViewsReadTheProcesssOneInstance) {
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData("import QtQml\nimport Vorrata\nQtObject { property var env: Env }", QUrl());
    const std::unique_ptr<QObject> object(component.create());
    // create gives null when the QML fails to load, and the component's error text then says why.
    ASSERT_TRUE(object) << component.errorString().toStdString();
    EXPECT_EQ(object->property("env").value<QObject*>(), &Env::instance());
}

TEST(Env, ColoursFollowTheAccentAndChangesNotifyOnce) {
    Env env(nullptr);
    EXPECT_EQ(env.accent(), Env::Magenta);
    EXPECT_TRUE(env.neonGlow());
    EXPECT_EQ(env.accentColor(), QColor(255, 27, 94));
    QSignalSpy accentChanged(&env, &Env::accentChanged);
    QSignalSpy glowChanged(&env, &Env::neonGlowChanged);
    // Repeating a value is no change, and the glow starts switched on, so five calls make just one
    // signal for each property.
    env.setAccent(Env::White);
    env.setAccent(Env::White);
    env.setNeonGlow(true);
    env.setNeonGlow(false);
    env.setNeonGlow(false);
    EXPECT_EQ(accentChanged.count(), 1);
    EXPECT_EQ(glowChanged.count(), 1);
    // The platform's white of another colour space would not compare equal here.
    EXPECT_EQ(env.accentColor(), QColor::fromRgb(0xFFFFFFFF));
    // Colours of two representations never compare equal, so this holds only for plain RGB.
    EXPECT_EQ(env.accentColor(), env.accentColor().toRgb());
    EXPECT_EQ(env.accentDarkShade(), QColor(0x3D, 0x3D, 0x3D));
    // A value from outside the enumeration counts as the default.
    env.setAccent(static_cast<Env::Accent>(42));
    EXPECT_EQ(env.accent(), Env::Magenta);
    EXPECT_EQ(env.accentFromStoredText(QStringLiteral("aqua")), Env::Aqua);
    // Matching is exact in case too, and -1 stands for no such accent.
    EXPECT_EQ(env.accentFromStoredText(QStringLiteral("Aqua")), -1);
}

TEST(Env, TheEdgeAndTheWashAreTheAccentAndItsShadeAtTheirAlphasAndChangeWithIt) {
    Env env(nullptr);
    QSignalSpy accentChanged(&env, &Env::accentChanged);
    for (const QVariant& value : env.accents()) {
        const auto accent = static_cast<Env::Accent>(value.toInt());
        env.setAccent(accent);
        SCOPED_TRACE(env.labelOf(accent).toStdString());
        const QColor edge = env.accentEdge();
        const QColor wash = env.accentWash();
        // QColor::rgb reports the colour as opaque whatever its alpha, so this compares the
        // channels alone; the alphas are checked apart, 153 being 0.6 of 255 and 77 being 0.3 of
        // it, rounded.
        EXPECT_EQ(edge.rgb(), env.colorOf(accent).rgb()) << "the channels stay the accent's";
        EXPECT_EQ(wash.rgb(), env.darkShadeOf(accent).rgb());
        EXPECT_EQ(edge.alpha(), 153);
        EXPECT_EQ(wash.alpha(), 77);
    }
    // A fresh Env already holds Magenta, so setting that one first changes nothing and signals
    // nothing, which leaves one signal fewer than there are accents.
    EXPECT_EQ(accentChanged.count(), static_cast<int>(env.accents().size()) - 1)
        << "the edge and the wash are told with the accent itself";
}

} // namespace
} // namespace vorrata
