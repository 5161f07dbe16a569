#pragma once

#include "ui/kit/Env.h"
#include "ui/kit/HeldEffects.h"
#include "ui/kit/ShaderCache.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(VorrataPlugin)

namespace vorrata::test {

// What the shader cache holds: file name → bytes.
inline QMap<QString, QByteArray> cached() {
    QMap<QString, QByteArray> files;
    const QDir dir(ShaderCache::builderFolder());
    for (const QString& name : dir.entryList(QDir::Files)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly)) {
            files.insert(name, file.readAll());
        }
    }
    return files;
}

inline void overwrite(const QString& name, const QByteArray& bytes) {
    QFile file(QDir(ShaderCache::builderFolder()).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// One start of the window as far as the glow goes: the effects held, let through, and a glowing
// text made, which has the effects' module build (or read) its shaders.
inline void glowOnce() {
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    HeldEffects held(engine, Env::instance());
    held.release();
    ASSERT_TRUE(QTest::qWaitFor([] { return !Env::instance().effectsHeld(); }, 20000));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Vorrata\n"
                      "NeonGlow { alpha: 0.9; Text { text: \"On air\" } }",
                      QUrl(QStringLiteral("qrc:/shader-cache-test/GlowingText.qml")));
    std::unique_ptr<QObject> glow(component.create());
    ASSERT_TRUE(glow) << component.errorString().toStdString();
}

} // namespace vorrata::test
