#pragma once
// The vendor dictionary: asks the gateway for its structured entry of the word in its context.
// Identifier "Lexinook". Usable without the controller.

#include "Core/Dictionaries/Models/Dictionary.h"

namespace Lexiwand::Core::Dictionaries::Models {

class LexinookDictionary : public Dictionary {
    Q_OBJECT
public:
    // Identifier "Lexinook", stored name "Lexinook — AI Dictionary", ready.
    explicit LexinookDictionary(Settings::SettingsController* settings = nullptr);

    DictionaryKind Kind() const override { return DictionaryKind::Lexinook; }

    // The base key, then the definition, translation and OCR language tags, each after "_".
    QString BuildCacheKey(const QString& word, const QString& contextHtml, const QString& executableName) const override;

protected:
    // Gateway failures reach the caller unchanged.
    Platform::Task<Lookups::Models::DictionaryDataPtr> GetDataFromSourceAsync(
        QString word, QString contextHtml, QString executableName, QString windowTitle, QString lookupId,
        Platform::CancellationToken token) override;
};

}  // namespace Lexiwand::Core::Dictionaries::Models
