/*
 * PrintTo overloads that GoogleTest finds through the argument's namespace, hence Qt's own
 * namespace macros; strings and bytes come out quoted, a QVariant with its type name.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <ostream>

// Lets GoogleTest print Qt values in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& value, std::ostream* os) {
    *os << '"' << value.toStdString() << '"';
}
inline void PrintTo(const QByteArray& value, std::ostream* os) {
    *os << '"' << value.toStdString() << '"';
}
inline void PrintTo(const QVariant& value, std::ostream* os) {
    *os << "QVariant(" << value.typeName() << ", " << value.toString().toStdString() << ')';
}
QT_END_NAMESPACE
