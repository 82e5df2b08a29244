/*
 * Demangles the dynamic type name of an exception and cuts it at the last scope separator outside
 * template arguments: what follows is the short name, what precedes is the namespace. A name that
 * cannot be demangled is used in its mangled form.
 */
#include "Utils/CrashReporting/ExceptionTypeName.h"

#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace Lexiwand::Utils::CrashReporting {

namespace {
QString FullTypeName(const std::exception& error) {
    const char* mangled = typeid(error).name();
    int status = 0;
    // The demangler allocates its result with malloc, hence the free deleter.
    std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                          &std::free);
    return QString::fromUtf8(status == 0 && demangled ? demangled.get() : mangled);
}

// Position of the last "::" outside template arguments, or -1.
qsizetype LastScopeSeparator(const QString& name) {
    // Scanning backwards, '>' enters template arguments and '<' leaves them. In "a::Box<b::C>" the
    // inner separator is passed at depth 1, so the result is 1 and the short name is "Box<b::C>".
    int depth = 0;
    for (qsizetype i = name.size() - 1; i > 0; --i) {
        const QChar c = name[i];
        if (c == QLatin1Char('>')) ++depth;
        else if (c == QLatin1Char('<')) --depth;
        else if (depth == 0 && c == QLatin1Char(':') && name[i - 1] == QLatin1Char(':')) return i - 1;
    }
    return -1;
}
}  // namespace

QString ShortTypeName(const std::exception& error) {
    const QString name = FullTypeName(error);
    const qsizetype at = LastScopeSeparator(name);
    return at < 0 ? name : name.mid(at + 2);
}

QString TypeNamespace(const std::exception& error) {
    const QString name = FullTypeName(error);
    const qsizetype at = LastScopeSeparator(name);
    return at < 0 ? QString() : name.left(at);
}

}  // namespace Lexiwand::Utils::CrashReporting
