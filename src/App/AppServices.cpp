#include "App/AppServices.h"

#include "App/ExitSequence.h"
#include "Core/Segmentation/Hunspell/HunspellEngineService.h"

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
    // auto& hotkeys = Core::Input::HotkeyService::Instance();
    // hotkeys.KeyboardHotkeyPressed().Subscribe(onHotkey); hotkeys.StartKeyboardHotkey();
    // hotkeys.MouseHotkeyClicked().Subscribe(onHotkey);    hotkeys.StartMouseHotkey();
    // hotkeys.GamepadHotkeyPressed().Subscribe(onHotkey);  hotkeys.StartGamepadHotkey();
    Q_UNUSED(onHotkey);
}

void AppServices::CreateLongLivedServices() {
    // Core::Dictionaries::DictionariesDataController::Instance();
    // Core::SavedWords::CardsService::Instance();   (once it exists)
    // Core::Games::GamesService::Instance();        (once it exists)
}

void AppServices::AddServiceDisposals(ExitSequence& exit) {
    using Core::Segmentation::Hunspell::HunspellEngineService;
    exit.Add(QStringLiteral("Hunspell"), [] {
        if (auto* service = HunspellEngineService::InstanceIfCreated()) service->Dispose();
    });
    // Each service joins with one step, reached only when it was created:
    //   exit.Add("UiInputHooks", [] { Core::Input::UiInputHooks::Uninstall(); });
    //   exit.Add("Hotkeys", [] { if (auto* s = Core::Input::HotkeyService::InstanceIfCreated()) s->Dispose(); });
    //   gateway, media player, OCR engine, local translator: the same pattern;
    //   exit.AddAsync("CardsService", [] { return CardsService::Instance().FlushPendingSavesAsync(); });
}

}  // namespace Lexiwand::App
