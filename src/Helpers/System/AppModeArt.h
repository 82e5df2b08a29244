#pragma once
// The preview animation of an app mode in the user's language, shown by onboarding and the mode
// switcher. The package holds six: both modes in English, Russian and Chinese, and a still picture
// of each mode for a package made without them.

#include <QString>
#include <QStringList>
#include <QUrl>

namespace Lexiwand::Helpers::System {

class AppModeArt {
public:
    // The animation's file in the installed folder: "Assets/Images/Onboarding/" + "dictionary_mode"
    // (pop-up dictionary, app mode 1) or "translator_mode" (screen translator, app mode 0) + "_" +
    // LanguageSuffix() + ".gif", as a local-file URL.
    static QUrl PreviewUri(bool popupDictionary);
    // The file to show: the animation when the package holds it, else the mode's still picture
    // ("dictionary_mode.svg" or "translator_mode.svg" in the same folder).
    static QString PreviewFile(bool popupDictionary);
    // "ru", "zh" or "en" for the first of the program's UI languages (the default locale's).
    static QString LanguageSuffix();
    // The same rule over a given language list: the first language's first two letters, compared
    // ignoring case, when they are "ru" or "zh"; otherwise (also with no language or one shorter
    // than two characters) "en".
    static QString LanguageSuffix(const QStringList& languages);
};

}  // namespace Lexiwand::Helpers::System
