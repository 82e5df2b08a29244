/*
 * Builds the path of a mode's picture from the mode and a language suffix; PreviewFile tries the
 * animation first and falls back to the still picture.
 */
#include "Helpers/System/AppModeArt.h"

#include "Helpers/PackageHelper.h"

#include <QFileInfo>
#include <QLocale>

namespace Lexiwand::Helpers::System {

QUrl AppModeArt::PreviewUri(bool popupDictionary) {
    // With the pop-up dictionary and a Russian interface this gives "dictionary_mode_ru.gif".
    const QString file = QStringLiteral("%1_%2.gif").arg(
        popupDictionary ? QStringLiteral("dictionary_mode") : QStringLiteral("translator_mode"), LanguageSuffix());
    return QUrl::fromLocalFile(PackageHelper::InstalledPath() + QStringLiteral("/Assets/Images/Onboarding/") + file);
}

QString AppModeArt::PreviewFile(bool popupDictionary) {
    const QString animation = PreviewUri(popupDictionary).toLocalFile();
    if (QFileInfo::exists(animation)) return animation;
    return PackageHelper::InstalledPath() + QStringLiteral("/Assets/Images/Onboarding/") +
           (popupDictionary ? QStringLiteral("dictionary_mode.svg") : QStringLiteral("translator_mode.svg"));
}

QString AppModeArt::LanguageSuffix() { return LanguageSuffix(QLocale().uiLanguages()); }

QString AppModeArt::LanguageSuffix(const QStringList& languages) {
    // The size test also covers an empty first entry; later languages in the list are not
    // consulted.
    if (languages.isEmpty() || languages.first().size() < 2) return QStringLiteral("en");
    const QString prefix = languages.first().left(2);
    // Returns the lower-case constant, not the prefix, so "RU-ru" still matches the file name on a
    // case-sensitive file system.
    for (const QString& known : {QStringLiteral("ru"), QStringLiteral("zh")})
        if (prefix.compare(known, Qt::CaseInsensitive) == 0) return known;
    return QStringLiteral("en");
}

}  // namespace Lexiwand::Helpers::System
