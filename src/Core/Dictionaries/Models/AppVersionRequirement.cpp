/*
 * Reads a three-part version text and compares it with the running program's version.
 */
#include "Core/Dictionaries/Models/AppVersionRequirement.h"

#include <QLocale>
#include <QStringList>

namespace Lexiwand::Core::Dictionaries::Models {

bool AppVersionRequirement::TryParse(const QString& text, Version& version) {
    // Cleared first, so the early returns below leave 0.0.0 behind.
    version = {};
    const QStringList parts = text.trimmed().split(u'.');
    if (parts.size() != 3) return false;
    int numbers[3] = {};
    const QLocale locale;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        numbers[i] = locale.toInt(parts[i].trimmed(), &ok);
        if (!ok || numbers[i] < 0) return false;
    }
    version = {numbers[0], numbers[1], numbers[2]};
    return true;
}

bool AppVersionRequirement::IsAbove(const QString& required, const Platform::PackageVersion& appVersion) {
    Version needed;
    if (!TryParse(required, needed)) return false;
    const Version app{appVersion.Major, appVersion.Minor, appVersion.Build};
    // Compares major, then minor, then build as numbers: 2.9.5 is below 2.10.0, and equal versions
    // answer false.
    return app < needed;
}

}  // namespace Lexiwand::Core::Dictionaries::Models
