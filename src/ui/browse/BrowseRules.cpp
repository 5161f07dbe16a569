/*
 * Stateless helpers that QML calls for text, click kinds, grid layout and hit testing. Most
 * convert Qt types and pass the work on to plain C++ rules.
 */
#include "ui/browse/BrowseRules.h"

#include "ui/kit/TrackRowRules.h"

#include "ui/kit/VRGridMetrics.h"

#include <QGuiApplication>

namespace vorrata {

QString BrowseRules::countText(int count, const QString& noun) {
    return QString::number(count) + QLatin1Char(' ') + noun +
           (count == 1 ? QString() : QStringLiteral("s"));
}

QString BrowseRules::upperCaseWithoutAccents(const QString& text) {
    // The qualified name is needed: unqualified, it would find this member function instead of the
    // namespace's.
    return QString::fromStdString(vorrata::upperCaseWithoutAccents(text.toStdString()));
}

int BrowseRules::clickKind(int tapCount) {
    return clickKindFor(static_cast<int>(QGuiApplication::queryKeyboardModifiers()), tapCount);
}

int BrowseRules::clickKindFor(int modifiers, int tapCount) {
    const auto flags = Qt::KeyboardModifiers(modifiers);
    return static_cast<int>(ClickKind::classify(flags.testFlag(Qt::ControlModifier),
                                                flags.testFlag(Qt::ShiftModifier), tapCount));
}

int BrowseRules::gridColumns(double width, double minCellWidth, double spacing) {
    // layout returns the item width first and the column count second; gridItemWidth passes it the
    // same arguments, so the two agree.
    return VRGridMetrics::layout(width, minCellWidth, spacing).second;
}

double BrowseRules::gridItemWidth(double width, double minCellWidth, double spacing) {
    return VRGridMetrics::layout(width, minCellWidth, spacing).first;
}

bool BrowseRules::insideCircle(double x, double y, double size) {
    const double r = size / 2;
    const double dx = x - r;
    const double dy = y - r;
    // Comparing squares avoids a root, and the edge counts as inside. For size 10, (5, 0) gives 25
    // <= 25 and hits, while (1, 1) gives 32 and misses.
    return dx * dx + dy * dy <= r * r;
}

} // namespace vorrata
