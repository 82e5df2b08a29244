#pragma once
// Step 1: how lookups behave. Two choices, each with its preview: the pop-up dictionary
// (LexiwandMode 1) and the screen translator (0). A choice is stored and the window moves on at
// once; the page does not show the stored mode. UI thread only.

#include <QPointer>
#include <QWidget>

class QPushButton;

namespace Lexiwand::Core::Settings {
class SettingsController;
}
namespace Lexiwand::Onboarding::Windows {
class OnboardingWindow;
}

namespace Lexiwand::Onboarding::Views {

class ModeStepPage : public QWidget {
public:
    // window may be null: the choice is then only stored.
    ModeStepPage(Core::Settings::SettingsController& settings, Windows::OnboardingWindow* window, QWidget* parent = nullptr);

    QPushButton* DictionaryButton() const { return m_dictionary; }
    QPushButton* TranslatorButton() const { return m_translator; }

private:
    void Choose(int mode);

    Core::Settings::SettingsController& m_settings;
    QPointer<Windows::OnboardingWindow> m_window;
    QPushButton* m_dictionary;
    QPushButton* m_translator;
};

}  // namespace Lexiwand::Onboarding::Views
