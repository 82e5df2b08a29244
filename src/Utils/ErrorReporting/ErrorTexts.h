#pragma once
// The built-in texts of the error dialogs, for the few messages that must work before (or without)
// the localised resources: English, Russian and Chinese, chosen by the UI language.

#include <QString>

namespace Lexiwand::Utils::ErrorReporting {

enum class TextLanguage { English, Russian, Chinese };

struct DialogText {
    QString Title;
    QString Message;
};

class ErrorTexts {
public:
    // From a BCP 47 or POSIX tag ("ru-RU", "zh_TW", "zh-Hant-TW"): "ru" selects Russian, "zh"
    // Chinese, anything else English.
    static TextLanguage LanguageFor(const QString& uiLanguage);
    // The language of the program's current UI.
    static TextLanguage CurrentLanguage();

    // Prefix, "<type>: <message>", the source line prefix and `source`.
    static DialogText Fatal(TextLanguage language, const QString& typeName, const QString& message,
                            const QString& source);
    // `detail` empty: the fallback sentence. `supportAddress` empty: no closing sentence.
    static DialogText StartupFailure(TextLanguage language, const QString& detail, const QString& supportAddress);
    static DialogText AlreadyRunning(TextLanguage language);
    static DialogText CloseBeforeElevating(TextLanguage language);
    static DialogText NotInstalled(TextLanguage language);
};

}  // namespace Lexiwand::Utils::ErrorReporting
