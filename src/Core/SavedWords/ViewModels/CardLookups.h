#pragma once
// Autofill for saved cards from the program's online dictionaries: the vendor dictionary and the
// translator, with the user's language settings, and one media player for word audio. Installed
// at start-up (ICardLookups::Install). UI thread.

#include "Core/SavedWords/ViewModels/ICardLookups.h"

#include <memory>


namespace Lexiwand::Core::Settings {
class SettingsController;
}

namespace Lexiwand::Core::SavedWords::ViewModels {

class CardLookups : public ICardLookups {
public:
    // `settings` null: the program's settings.
    explicit CardLookups(Settings::SettingsController* settings = nullptr);
    ~CardLookups() override;

    Platform::Task<std::optional<DictionaryAnswer>> LookUpAsync(QString word, QString contextHtml,
                                                                 QString executableName, QString windowTitle,
                                                                 QString lookupId,
                                                                 Platform::CancellationToken token) override;
    Platform::Task<std::optional<TranslationAnswer>> TranslateAsync(QString word, QString contextHtml,
                                                                     QString executableName, QString windowTitle,
                                                                     QString lookupId,
                                                                     Platform::CancellationToken token) override;
    QString ExplanationLanguageTag() const override;
    void PlayMedia(const QString& path) override;

private:
    Settings::SettingsController* m_settings;
};

}  // namespace Lexiwand::Core::SavedWords::ViewModels
