#pragma once
// .NET-style composite formatting of localised texts: "{0} of {1}", "{{" and "}}" for braces.
// Only the argument index is read; an index without an argument is left as written. Whole-number
// arguments are written with the current locale's digit grouping ("12,345" in English), as every
// count the program shows; a number that must stay ungrouped is passed as text.

#include <QString>
#include <QStringList>
#include <type_traits>

namespace Lexiwand::Platform {

QString FormatString(const QString& format, const QStringList& args);

inline QString ToText(const QString& s) { return s; }
inline QString ToText(const char* s) { return QString::fromUtf8(s); }
// A whole number with the current locale's digit grouping.
QString GroupedNumber(qlonglong value);
QString GroupedNumber(qulonglong value);
template <typename T>
QString ToText(const T& value) requires std::is_arithmetic_v<T> {
    if constexpr (std::is_same_v<T, bool> || !std::is_integral_v<T>)
        return QString::number(value);
    else if constexpr (std::is_signed_v<T>)
        return GroupedNumber(qlonglong(value));
    else
        return GroupedNumber(qulonglong(value));
}

template <typename... Args>
QString Format(const QString& format, const Args&... args) {
    QStringList list;
    (list.append(ToText(args)), ...);
    return FormatString(format, list);
}


}  // namespace Lexiwand::Platform
