#pragma once
// One entry of the OCR language picker: one per language and script.

#include "OCR/Models/OcrLanguage.h"

#include <QList>
#include <QString>

namespace Lexiwand::OCR::Models {

struct OcrLanguageChoice {
    // The first language of its (short code, script) group.
    OcrLanguagePtr Language;
    QString DisplayName;
    // The short code when the list has one script for it, otherwise the language tag.
    QString Key;

    // The picker entries for `languages`, sorted by display name with the UI language's collation
    // (equal names keep their order). uiLanguage: names and collation; empty = the program's UI
    // language. The picker copies the list into its own observable model.
    static QList<OcrLanguageChoice> Build(const OcrLanguageList& languages, const QString& uiLanguage = {});
    // The script code of the language's platform language ("Latn", "Cyrl", "Hans", "Hant").
    static QString ScriptOf(const OcrLanguage& language);
};

}  // namespace Lexiwand::OCR::Models
