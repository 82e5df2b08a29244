/*
 * Pure string rules, with no state and no system calls, that cut titles, pick file names out of
 * paths and clean names.
 */
#include "Helpers/System/SystemNames.h"

#include <algorithm>

namespace Lexiwand::Helpers::System {

QString SystemNames::CutToBuffer(const QString& text, int bufferUnits) {
    // A size of 512 keeps 511 units; zero is caught first because left(-1) would return the whole
    // text.
    return bufferUnits <= 0 ? QString() : text.left(bufferUnits - 1);
}

// Without a '/', lastIndexOf gives -1 and the cut starts at 0.
QString SystemNames::FileNamePart(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

bool SystemNames::IsWineLoader(const QString& fileName) {
    static const QString loaders[] = {QStringLiteral("wine"), QStringLiteral("wine64"),
                                      QStringLiteral("wine-preloader"), QStringLiteral("wine64-preloader")};
    for (const QString& loader : loaders)
        if (fileName == loader) return true;
    return false;
}

QString SystemNames::FromCommandArgument(const QString& argument) {
    const qsizetype cut = std::max(argument.lastIndexOf(QLatin1Char('\\')), argument.lastIndexOf(QLatin1Char('/')));
    return argument.mid(cut + 1);
}

QString SystemNames::Sanitize(const QString& name) {
    QString clean;
    clean.reserve(name.size());
    for (QChar c : name)
        if (c.category() != QChar::Other_Control && c != QLatin1Char('/') && c != QLatin1Char('\\')) clean.append(c);
    // Tested after the filter, so "./" is caught too, having become ".".
    if (clean == QLatin1String(".") || clean == QLatin1String("..")) return {};
    return clean;
}

}  // namespace Lexiwand::Helpers::System
