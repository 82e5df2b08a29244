#pragma once
// One of the fixed OCR languages: its tag, its short code (which picks the word analyzer and
// groups the picker entries) and the recognition model that reads its script. Immutable; shared
// between threads as OcrLanguagePtr.

#include "Platform/Language.h"

#include <QList>
#include <QString>
#include <memory>
#include <mutex>

namespace Lexiwand::OCR::Models {

class OcrLanguage {
public:
    OcrLanguage(QString languageTag, QString shortCode, QString recognitionModelFile = QStringLiteral(""),
                QString characterListFile = QStringLiteral(""));
    OcrLanguage(const OcrLanguage&) = delete;
    OcrLanguage& operator=(const OcrLanguage&) = delete;

    // As written in the table ("en-US", "sr-LATN-RS"); this is what the settings store.
    const QString& LanguageTag() const { return m_languageTag; }
    const QString& ShortCode() const { return m_shortCode; }
    // File name in the model folder "Recognition".
    const QString& RecognitionModelFile() const { return m_recognitionModelFile; }
    // File name in the model folder "Dicts".
    const QString& CharacterListFile() const { return m_characterListFile; }
    // The platform language for LanguageTag, created on first read; the same object on every read.
    // Safe from any thread.
    const Platform::Language& WindowsLanguage() const;

private:
    QString m_languageTag;
    QString m_shortCode;
    QString m_recognitionModelFile;
    QString m_characterListFile;
    mutable std::once_flag m_languageOnce;
    mutable std::unique_ptr<const Platform::Language> m_language;
};

using OcrLanguagePtr = std::shared_ptr<const OcrLanguage>;
using OcrLanguageList = QList<OcrLanguagePtr>;

}  // namespace Lexiwand::OCR::Models
