#pragma once
// The settings of the vendor's online dictionary: the language of definitions and of
// translations (both from the translator's languages, sorted by display name, each with its
// region's flag), automatic audio and hidden translations on cards. The switches follow later
// changes of the settings from anywhere (an unnamed change refreshes both); a stored language that
// is not among the choices leaves its box without a selection. UI thread only; the settings must
// outlive the control.

#include "Platform/Event.h"

#include <QWidget>

class QCheckBox;
class QComboBox;

namespace Lexiwand::Core::Settings {
class SettingsController;
}

namespace Lexiwand::Core::Dictionaries::Views {

class LexinookSettingsControl : public QWidget {
public:
    explicit LexinookSettingsControl(Settings::SettingsController& settings, QWidget* parent = nullptr);

    QComboBox* DefinitionLanguageBox() const { return m_definition; }
    QComboBox* TranslationLanguageBox() const { return m_translation; }
    QCheckBox* AutoplayAudioSwitch() const { return m_autoplay; }
    QCheckBox* HideTranslationsSwitch() const { return m_hideTranslations; }

private:
    void OnSettingChanged(const QString& name);
    void SelectStoredLanguages();

    Settings::SettingsController& m_settings;
    QComboBox* m_definition;
    QComboBox* m_translation;
    QCheckBox* m_autoplay;
    QCheckBox* m_hideTranslations;
    Platform::Event<QString>::Subscription m_subscription;
};

}  // namespace Lexiwand::Core::Dictionaries::Views
