#pragma once
// Where the application object meets the process-wide services that other areas own: the lookup
// factory with its overlay window, the hotkey service and the input hooks, the dictionary
// controller, and whatever the ordered exit must release. Each service is wired in here in a few
// lines; a service that does not exist yet leaves its hook empty and the program runs without it.
// UI thread only.

#include "Core/Input/Hotkeys/HotkeyEventArgs.h"
#include "Core/MainPage.h"
#include "Platform/Tasks.h"

#include <functional>

class QWidget;

namespace Lexiwand::Onboarding::Windows {
class OnboardingWindow;
}

namespace Lexiwand::App {

class ExitSequence;

class AppServices {
public:
    using HotkeyHandler = std::function<void(const Core::Input::Hotkeys::HotkeyEventArgs&)>;

    // Tells the gateway slot how to build the client from its configuration (no network I/O).
    static void RegisterGateway();
    // Creates the lookup factory and gives it its overlay window when it has none (not shown).
    static void CreateOverlayWindow();
    // Starts a lookup for a fired hotkey; called on the UI thread, not awaited by the caller.
    static Platform::Task<> MakeLookupAsync(Core::Input::Hotkeys::HotkeyEventArgs hotkey);
    static void InstallUiInputHooks();
    // Subscribes `onHotkey` to the keyboard, mouse and gamepad hotkeys (raised on the input
    // thread) and starts them, in this order.
    static void StartHotkeys(const HotkeyHandler& onHotkey);
    // The dictionary controller (which opens the stored dictionaries on worker threads), the cards
    // service and the games service.
    static void CreateLongLivedServices();
    // The games section of the settings page (game profiles over the games service).
    static QWidget* CreateGamesSettingsSection(QWidget* parent = nullptr);
    // The first-run window over the program's own services (not shown).
    static Onboarding::Windows::OnboardingWindow* CreateOnboardingWindow();
    // The view of a main-window page, or null for a page that has none yet.
    static QWidget* CreateMainPage(Core::MainPage page);
    // Adds, in exit order, the release of every service that exists: the overlay (which resumes a
    // paused game), the freeze helper and the game profile saves, the Hunspell engines, the
    // input hooks, the hotkeys, the gateway client, the media player, the OCR engine, the local
    // translator, then waiting for the cards service's pending saves.
    static void AddServiceDisposals(ExitSequence& exit);
    // Before the exit starts: false when the user keeps the program running because changed saved
    // words cannot be written.
    static Platform::Task<bool> ConfirmExitAsync();
};

}  // namespace Lexiwand::App
