#pragma once
// What the onboarding window and its steps work with. App wires the program's own services;
// tests give their own. Everything must outlive the window.

#include "Core/Settings/Views/OcrLanguagePicker.h"
#include "Helpers/StartupTask.h"
#include "OCR/Models/OcrLanguage.h"
#include "Platform/Language.h"

#include <QString>
#include <functional>
#include <vector>

namespace Lexiwand::Core::Settings {
class SettingsController;
}
namespace Lexiwand::Core::Input {
class HotkeyService;
}
namespace Lexiwand::Platform {
class IClock;
}
namespace Lexiwand::Platform::X11 {
class IKeyboardState;
}
namespace Lexiwand::Lookups::Windows {
class LookupFactoryService;
}

namespace Lexiwand::Onboarding::Windows {

struct OnboardingServices {
    Core::Settings::SettingsController* Settings = nullptr;
    OCR::Models::OcrLanguageList OcrLanguages;
    Core::Settings::Views::OcrLanguagePicker::AnalyzerLookup AnalyzerFor;
    // Whether the installed recognition model reads a language; null: every OCR language is read.
    Core::Settings::Views::OcrLanguagePicker::RecognitionCheck OcrLanguageRecognised;
    // The translator's target languages, in the order the native-language box shows them.
    std::vector<Platform::Language> TranslateToLanguages;
    Core::Input::HotkeyService* Hotkeys = nullptr;            // null: hotkeys are not suspended while recording
    Platform::X11::IKeyboardState* Keyboard = nullptr;        // null: no mouse hotkey box
    // The factory whose overlay the try-it step watches; null: the step cannot notice a lookup.
    Lookups::Windows::LookupFactoryService* Lookups = nullptr;
    Helpers::StartupTask Autostart;
    // Whether a mouse with side buttons is attached; empty: none is assumed.
    std::function<bool()> HasSideButtons;
    // Loads the OCR engine of the chosen language in the background; may be empty.
    std::function<void()> WarmUpOcr;
    // The user's preferred language tag; empty: the system's.
    std::function<QString()> SystemLanguageTag;
    // The try-it step's 25-second timer; null: the system clock.
    Platform::IClock* Clock = nullptr;
};

}  // namespace Lexiwand::Onboarding::Windows
