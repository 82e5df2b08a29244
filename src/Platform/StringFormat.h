#pragma once
// .NET-style composite formatting of localised texts: "{0} of {1}", "{{" and "}}" for braces.
// Only the argument index is read; an index without an argument is left as written.

#include <QString>
#include <QStringList>
#include <type_traits>

namespace Lexiwand::Platform {

QString FormatString(const QString& format, const QStringList& args);

inline QString ToText(const QString& s) { return s; }
inline QString ToText(const char* s) { return QString::fromUtf8(s); }
template <typename T>
QString ToText(const T& value) requires std::is_arithmetic_v<T> { return QString::number(value); }

template <typename... Args>
QString Format(const QString& format, const Args&... args) {
    QStringList list;
    (list.append(ToText(args)), ...);
    return FormatString(format, list);
}


}  // namespace Lexiwand::Platform
