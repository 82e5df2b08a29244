#pragma once
// The translator dictionary's one setting: whether its cards start with the translation hidden.
// The switch follows later changes of the setting from anywhere. UI thread only; the settings must
// outlive the control.

#include "Platform/Event.h"

#include <QWidget>

#include <functional>

class QCheckBox;

namespace Lexiwand::Core::Settings {
class SettingsController;
}

namespace Lexiwand::Core::Dictionaries::Views {

class TranslatorSettingsControl : public QWidget {
public:
    explicit TranslatorSettingsControl(Settings::SettingsController& settings, QWidget* parent = nullptr);

    QCheckBox* HideTranslationsSwitch() const { return m_hideTranslations; }

private:
    Settings::SettingsController& m_settings;
    QCheckBox* m_hideTranslations;
    Platform::Event<QString>::Subscription m_subscription;
};

// Runs `refresh` on the UI thread (at once when called there) unless `widget` is gone by then:
// settings announce changes on whatever thread set them.
void RunOnWidgetThread(QWidget* widget, std::function<void()> refresh);

}  // namespace Lexiwand::Core::Dictionaries::Views
