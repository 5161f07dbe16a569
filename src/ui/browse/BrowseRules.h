#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vorrata {

/**
 * The browse views' text and click rules, for QML: counts with their nouns, the digital
 * face's upper case, click kinds with the modifiers held at delivery, and the hit shape of
 * a circular artwork. Each is a thin call into the tested C++ rules. Main thread.
 */
class BrowseRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum Click { Single, Double, Command, Shift };
    Q_ENUM(Click)

    using QObject::QObject;

    /** "1 playlist", "0 playlists", "12 albums": `count`, a space, `noun`, and an "s" unless 1. */
    Q_INVOKABLE static QString countText(int count, const QString& noun);
    /** Upper case (root locale) without accents: "Café" gives "CAFE". */
    Q_INVOKABLE static QString upperCaseWithoutAccents(const QString& text);
    /**
     * The kind of a click that has just been delivered with `tapCount`, reading the modifiers
     * held now (Ctrl for Command) rather than those stored in the event.
     */
    Q_INVOKABLE static int clickKind(int tapCount);
    /** The kind for given modifier flags (Qt::KeyboardModifiers) and tap count. */
    Q_INVOKABLE static int clickKindFor(int modifiers, int tapCount);
    /** Columns of a grid `width` wide with at least `minCellWidth` per column. */
    Q_INVOKABLE static int gridColumns(double width, double minCellWidth, double spacing);
    /** The item width that fills those columns (`width` itself when not positive). */
    Q_INVOKABLE static double gridItemWidth(double width, double minCellWidth, double spacing);
    /** Whether point (x, y) of a `size` square lies in its inscribed circle. */
    Q_INVOKABLE static bool insideCircle(double x, double y, double size);
};

} // namespace vorrata
