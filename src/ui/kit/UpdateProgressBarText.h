#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vorrata {

/** The update console's text bar for QML, as the singleton `UpdateProgressBar`. */
class UpdateProgressBarText final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(UpdateProgressBar)
    QML_SINGLETON

public:
    explicit UpdateProgressBarText(QObject* parent = nullptr);

    static UpdateProgressBarText* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    /** UpdateProgressBar::text. */
    Q_INVOKABLE static QString text(int width, double fraction);
};

} // namespace vorrata
