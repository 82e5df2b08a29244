#pragma once
// Step 2: the language on screen (the settings page's OCR picker, which gets a Japanese, Chinese or
// Korean pack before it stores such a language), the user's native language (the translate-to
// picker), and in dictionary mode whether definitions come in the native or the learning language.
// The native language is seeded once per run from the system language. Next applies the choices
// (LanguageSetup::Apply) and moves on. UI thread only.

#include "Components/BindingTable.h"
#include "Onboarding/Windows/OnboardingServices.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class QComboBox;
class QFrame;
class QPushButton;

namespace Lexiwand::Core::Settings::Views {
class OcrLanguagePicker;
class SettingsObservable;
class TranslateToLanguagePicker;
}  // namespace Lexiwand::Core::Settings::Views
namespace Lexiwand::Onboarding::Windows {
class OnboardingWindow;
}

namespace Lexiwand::Onboarding::Views {

// One entry of the definition-language box.
struct LanguageOption {
    QString FlagTag;
    QString DisplayName;
};

class LanguagesStepPage : public QWidget {
public:
    LanguagesStepPage(const Windows::OnboardingServices& services, Windows::OnboardingWindow* window, QWidget* parent = nullptr);
    ~LanguagesStepPage() override;

    Core::Settings::Views::OcrLanguagePicker* OcrPicker() const { return m_ocrPicker; }
    Core::Settings::Views::TranslateToLanguagePicker* NativePicker() const { return m_nativePicker; }
    QFrame* DefinitionsCard() const { return m_definitionsCard; }
    QComboBox* DefinitionsBox() const { return m_definitions; }
    const std::vector<LanguageOption>& DefinitionOptions() const { return m_options; }
    QPushButton* NextButton() const { return m_next; }

    // Stores the translator language of the system language, once per run.
    void SeedNativeLanguageFromSystemOnce();
    // Shows, hides and fills the definitions card from the stored languages and mode.
    void UpdateDefinitionOptions();
    // The per-run memory of this page (seeding, the user's definition choice), for tests.
    static void ResetForTests();

private:
    QString SystemTag() const;
    void OnNext();

    Windows::OnboardingServices m_services;
    QPointer<Windows::OnboardingWindow> m_window;
    Core::Settings::Views::OcrLanguagePicker* m_ocrPicker;
    Core::Settings::Views::TranslateToLanguagePicker* m_nativePicker;
    QFrame* m_definitionsCard;
    QComboBox* m_definitions;
    QPushButton* m_next;
    std::vector<LanguageOption> m_options;
    bool m_suppress = false;
    Core::Settings::Views::SettingsObservable* m_source;
    Components::BindingTable m_bindings;
};

}  // namespace Lexiwand::Onboarding::Views
