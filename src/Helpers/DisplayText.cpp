/*
 * Formats numbers through the default locale and filters out placeholder texts before the views
 * show them.
 */
#include "Helpers/DisplayText.h"

#include "Platform/AppHandles.h"
#include "Platform/ResourceLoader.h"

#include <QLocale>

#include <cmath>

namespace Lexiwand::Helpers {

QString MbToString(double megabytes) {
    const QLocale locale;
    // The unit is chosen before rounding: 1536 gives 1.5 GB, while 1023.999 still shows as 1024.00
    // MB.
    if (megabytes >= 1024) return locale.toString(megabytes / 1024, 'f', 1) + QStringLiteral(" GB");
    return locale.toString(megabytes, 'f', 2) + QStringLiteral(" MB");
}

QString DownloadProgressToString(double percent) {
    const QString label = Platform::LocalizedText("DictionaryInfo_InfoBar_Downloading", "Downloading");
    // NaN and infinity show as 0. Finite values are not clamped, so 120 shows as 120%.
    const double rounded = std::isfinite(percent) ? std::round(percent) : 0.0;
    return label + u' ' + QLocale().toString(rounded, 'f', 0) + u'%';
}

bool IsShownText(const QString& text) {
    return !text.isEmpty() && text != QLatin1String("und") && text != QLatin1String("undefined");
}

}  // namespace Lexiwand::Helpers
