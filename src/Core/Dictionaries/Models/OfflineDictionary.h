#pragma once
// A downloaded or imported dictionary, answered by the local dictionary engine through its
// controller's engine service. A word without an article is retried once with its Hunspell stem
// in the dictionary's source language.

#include "Core/Dictionaries/Engine/Article.h"
#include "Core/Dictionaries/Models/Dictionary.h"

namespace Lexiwand::Core::Dictionaries::Models {

class OfflineDictionary : public Dictionary {
    Q_OBJECT
public:
    explicit OfflineDictionary(const QString& identifier = {});

    DictionaryKind Kind() const override { return DictionaryKind::Offline; }

    // The engine's article for the word, read on a pool thread; nothing when there is none, the
    // dictionary has no controller or is not open, or the read failed (reported to crash
    // reporting). Throws OperationCanceled when the token is cancelled before the read starts.
    Platform::Task<std::optional<Engine::Article>> ArticleAsync(QString word, Platform::CancellationToken token = {});

protected:
    // Nothing when the dictionary is not ready, has no controller or is not open in the engine.
    // Waits for the controller's engine start (cancellable). A failure of the stem service reaches
    // the caller.
    Platform::Task<Lookups::Models::DictionaryDataPtr> GetDataFromSourceAsync(
        QString word, QString contextHtml, QString executableName, QString windowTitle, QString lookupId,
        Platform::CancellationToken token) override;
};

}  // namespace Lexiwand::Core::Dictionaries::Models
