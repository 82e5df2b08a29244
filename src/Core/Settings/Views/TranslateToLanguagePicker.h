#pragma once
// Chooses the target language of translations (the setting "SelectedTranslateToLanguage") among
// the translator's languages. A stored language the translator does not offer leaves the box
// without a selection and the setting untouched. Follows changes of the setting made anywhere.
// UI thread only; the settings must outlive the control.

#include "Components/BindingTable.h"
#include "Platform/Language.h"

#include <QWidget>
#include <vector>

class QComboBox;

namespace Lexiwand::Core::Settings {
class SettingsController;
}

namespace Lexiwand::Core::Settings::Views {

class SettingsObservable;

class TranslateToLanguagePicker : public QWidget {
public:
    // languages: the translator's target languages, in the order shown.
    TranslateToLanguagePicker(SettingsController& settings, std::vector<Platform::Language> languages,
                              QWidget* parent = nullptr);
    ~TranslateToLanguagePicker() override;

    QComboBox* LanguagesComboBox() const { return m_box; }
    void SyncSelectionFromSettings();

private:
    SettingsController& m_settings;
    std::vector<Platform::Language> m_languages;
    QComboBox* m_box;
    SettingsObservable* m_source;
    Components::BindingTable m_bindings;
};

}  // namespace Lexiwand::Core::Settings::Views
