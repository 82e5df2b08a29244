#pragma once
// Where a card view model gets what autofill writes: the vendor dictionary's entry, the
// translator's translation of the context, the language of explanations and audio playback.
// The program installs the implementation over its online dictionaries (CardLookups); until then
// every fetch fails with "not available".

#include "Platform/CancellationToken.h"
#include "Platform/Task.h"
#include "Utils/Gateway/LexinookResponse.h"

#include <QString>

#include <memory>
#include <optional>

namespace Lexiwand::Core::SavedWords::ViewModels {

struct DictionaryAnswer {
    Utils::Gateway::LexinookResponse Response;
    QString DefinitionLanguageTag;  // the definition language the request used
};

struct TranslationAnswer {
    QString TranslationHtml;
    QString TranslationLanguageTag;
};

class ICardLookups {
public:
    virtual ~ICardLookups() = default;
    // Nothing when the dictionary answered nothing. Gateway failures propagate.
    virtual Platform::Task<std::optional<DictionaryAnswer>> LookUpAsync(QString word, QString contextHtml,
                                                                         QString executableName, QString windowTitle,
                                                                         QString lookupId,
                                                                         Platform::CancellationToken token) = 0;
    virtual Platform::Task<std::optional<TranslationAnswer>> TranslateAsync(QString word, QString contextHtml,
                                                                             QString executableName,
                                                                             QString windowTitle, QString lookupId,
                                                                             Platform::CancellationToken token) = 0;
    // The language explanations are written in (the setting "SelectedLexinookTranslationLanguage").
    virtual QString ExplanationLanguageTag() const = 0;
    // Plays a file through the program's one media player, replacing what plays.
    virtual void PlayMedia(const QString& path) = 0;

    static void Install(std::shared_ptr<ICardLookups> lookups);
    static std::shared_ptr<ICardLookups> Current();
};

}  // namespace Lexiwand::Core::SavedWords::ViewModels
