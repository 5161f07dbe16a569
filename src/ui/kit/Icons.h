#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vorrata {

/** The symbol names for QML: the glyph text of a name in the symbol font. Main thread only. */
class Icons final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList names READ names CONSTANT FINAL)

public:
    explicit Icons(QObject* parent = nullptr);

    static Icons* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    /** The glyph of a symbol name as text; empty for a name not mapped. */
    Q_INVOKABLE static QString glyph(const QString& name);

    /** Every mapped name. */
    [[nodiscard]] static QStringList names();
};

} // namespace vorrata
