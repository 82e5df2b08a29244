/*
 * Finds the region part of a language tag, maps it to an SVG file named after that region and
 * paints it into a pixmap. Each step passes on an empty result when it finds nothing, so callers
 * need only check for a null pixmap.
 */
#include "Components/LanguageFlag.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>

namespace Lexiwand::Components {

QString RegionOfLanguageTag(const QString& languageTag) {
    const QStringList parts = languageTag.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    // The region follows the language (and an optional four-letter script): two letters.
    for (int i = 1; i < parts.size() && i <= 2; ++i) {
        const QString& part = parts[i];
        // isLetter also accepts letters outside ASCII, hence the extra test on the code units.
        if (part.size() == 2 && part[0].isLetter() && part[1].isLetter() && part[0].unicode() < 128 &&
            part[1].unicode() < 128)
            return part.toLower();
        // Only a four-character part may be skipped: "zh-Hans-CN" gets past "Hans" to "CN", while
        // "es-419" stops here and has no region.
        if (part.size() != 4) break;
    }
    return {};
}

QString FlagPathForLanguageTag(const QString& languageTag, const QString& flagsFolder) {
    const QString region = RegionOfLanguageTag(languageTag);
    if (region.isEmpty()) return {};
    const QString folder = flagsFolder.isEmpty() ? QStringLiteral("/usr/share/iso-flags-svg/country-4x3") : flagsFolder;
    const QString path = QDir(folder).filePath(region + QStringLiteral(".svg"));
    return QFileInfo(path).isFile() ? path : QString();
}

QPixmap LanguageTagToFlag(const QString& languageTag, int height) {
    const QString path = FlagPathForLanguageTag(languageTag);
    if (path.isEmpty()) return {};
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) return {};
    // Integer arithmetic: the default height of 15 gives a width of 20.
    QPixmap pixmap(height * 4 / 3, height);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

}  // namespace Lexiwand::Components
