#include "App/AppServices.h"

#include "App/ExitSequence.h"
#include "Core/Dictionaries/DictionariesDataController.h"
#include "Core/Segmentation/Hunspell/HunspellEngineService.h"
#include "OCR/Logic/OcrEngineService.h"

namespace Lexiwand::App {

using Core::Input::Hotkeys::HotkeyEventArgs;

void AppServices::CreateOverlayWindow() {
    // The lookup overlay joins here:
    //   auto& factory = Lookups::LookupFactoryService::Instance();
    //   if (!factory.OverlayWindow()) factory.SetOverlayWindow(std::make_unique<Lookups::Windows::OverlayWindow>());
}

Platform::Task<> AppServices::MakeLookupAsync(HotkeyEventArgs hotkey) {
    // co_await Lookups::LookupFactoryService::Instance().MakeLookupAsync(hotkey);
    Q_UNUSED(hotkey);
    co_return;
}

void AppServices::InstallUiInputHooks() {
    // Core::Input::UiInputHooks::Install();
}

void AppServices::StartHotkeys(const HotkeyHandler& onHotkey) {
    // The hotkey service joins here (its events hand out subscriptions that must stay alive):
    //   static std::vector<Platform::Event<HotkeyEventArgs>::Subscription> subscriptions;
    //   auto& hotkeys = Core::Input::HotkeyService::Instance();
    //   subscriptions.push_back(hotkeys.KeyboardHotkeyPressed().Subscribe(onHotkey));
    //   hotkeys.StartKeyboardHotkey();
    //   subscriptions.push_back(hotkeys.MouseHotkeyClicked().Subscribe(onHotkey));
    //   hotkeys.StartMouseHotkey();
    //   subscriptions.push_back(hotkeys.GamepadHotkeyPressed().Subscribe(onHotkey));
    //   hotkeys.StartGamepadHotkey();
    Q_UNUSED(onHotkey);
}

void AppServices::CreateLongLivedServices() {
    // Reads the dictionary list and starts opening the enabled dictionaries in the background.
    Core::Dictionaries::DictionariesDataController::Instance();
    // The cards service and the games service join here once they exist.
}

void AppServices::AddServiceDisposals(ExitSequence& exit) {
    using Core::Segmentation::Hunspell::HunspellEngineService;
    exit.Add(QStringLiteral("Hunspell"), [] {
        if (auto* service = HunspellEngineService::InstanceIfCreated()) service->Dispose();
    });
    // Each service joins with one step, reached only when it was created:
    //   exit.Add("UiInputHooks", [] { Core::Input::UiInputHooks::Uninstall(); });
    //   exit.Add("Hotkeys", [] { Core::Input::HotkeyService::Instance().Dispose(); });  (created at launch)
    exit.Add(QStringLiteral("OcrEngine"), [] {
        if (auto* service = OCR::Logic::OcrEngineService::InstanceIfCreated()) service->Dispose();
    });
    //   gateway, media player (before the OCR engine), local translator (after it): the same pattern;
    //   exit.AddAsync("CardsService", [] { return CardsService::Instance().FlushPendingSavesAsync(); });
}

}  // namespace Lexiwand::App
