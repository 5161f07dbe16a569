/*
 * Looks symbol names up in the SymbolIcons table for QML; the lookups are static because the
 * object itself holds no state.
 */
#include "ui/kit/Icons.h"

#include "ui/kit/SymbolIcons.h"

namespace vorrata {

Icons::Icons(QObject* parent) : QObject(parent) {}

Icons* Icons::create(QQmlEngine*, QJSEngine*) {
    // The QML engine takes ownership of the singleton it is handed here.
    return new Icons;
}

QString Icons::glyph(const QString& name) {
    const QByteArray bytes = name.toUtf8();
    const auto codePoint =
        SymbolIcons::codePoint(std::string_view(bytes.constData(), bytes.size()));
    if (!codePoint) {
        return {};
    }
    const char32_t units[] = {*codePoint};
    // A code point above U+FFFF becomes a surrogate pair, so one glyph may be two QChars long.
    return QString::fromUcs4(units, 1);
}

QStringList Icons::names() {
    QStringList list;
    for (const SymbolIcons::Symbol& symbol : SymbolIcons::all()) {
        list.append(
            QString::fromLatin1(symbol.name.data(), static_cast<qsizetype>(symbol.name.size())));
    }
    return list;
}

} // namespace vorrata
