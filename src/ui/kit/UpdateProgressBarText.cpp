/*
 * Hands the plain C++ progress bar to QML, converting its UTF-8 bytes to a QString; the object
 * itself holds no state.
 */
#include "ui/kit/UpdateProgressBarText.h"

#include "ui/kit/UpdateProgressBar.h"

namespace vorrata {

UpdateProgressBarText::UpdateProgressBarText(QObject* parent) : QObject(parent) {}

UpdateProgressBarText* UpdateProgressBarText::create(QQmlEngine*, QJSEngine*) {
    // Created without a parent, because the QML engine owns a singleton that its create function
    // returns.
    return new UpdateProgressBarText;
}

QString UpdateProgressBarText::text(int width, double fraction) {
    const std::string bar = UpdateProgressBar::text(width, fraction);
    return QString::fromUtf8(bar.data(), static_cast<qsizetype>(bar.size()));
}

} // namespace vorrata
