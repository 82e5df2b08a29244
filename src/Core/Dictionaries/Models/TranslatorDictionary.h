#pragma once
// The online translator: translates the word's context into the user's target language through
// the vendor gateway. Identifier "Translator". Usable without the controller.

#include "Core/Dictionaries/Models/Dictionary.h"

#include <QStringList>

#include <utility>
#include <vector>

namespace Lexiwand::Core::Dictionaries::Models {

class TranslatorDictionary : public Dictionary {
    Q_OBJECT
public:
    // Identifier "Translator", stored name "AI Translator", ready.
    explicit TranslatorDictionary(Settings::SettingsController* settings = nullptr);

    DictionaryKind Kind() const override { return DictionaryKind::Translator; }

    // The target languages: 38 rows of upper-case code and language tag, in a fixed order.
    static const std::vector<std::pair<QString, QString>>& SupportedLanguages();
    // One language per row, ordered by display name in the current culture; the same list on
    // every call (built on first use). Thread-safe.
    static const std::vector<Platform::Language>& SupportedLanguagesByDisplayName();

    // The base key, "_", the target language tag, "_", the OCR language tag.
    QString BuildCacheKey(const QString& word, const QString& contextHtml, const QString& executableName) const override;

protected:
    // Gateway failures reach the caller unchanged.
    Platform::Task<Lookups::Models::DictionaryDataPtr> GetDataFromSourceAsync(
        QString word, QString contextHtml, QString executableName, QString windowTitle, QString lookupId,
        Platform::CancellationToken token) override;
};

}  // namespace Lexiwand::Core::Dictionaries::Models
