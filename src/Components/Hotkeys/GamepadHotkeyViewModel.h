#pragma once
// What the gamepad hotkey box shows and records: the stored combination with the layout it is shown
// in, the buttons gathered while capturing (stored when every button is released), whether a pad is
// connected, and the store into "LookupGamepadHotkey". Capturing switches the gamepad watcher into
// capture mode; its reports come from the pad thread and are handed to the UI thread before they
// touch the view model. UI thread only.

#include "Core/Input/Gamepad/GamepadHotkey.h"
#include "Core/Input/Gamepad/IGamepadWatcher.h"
#include "Platform/Event.h"
#include "Platform/ObservableObject.h"

#include <functional>

namespace Lexiwand::Core::Settings {
class SettingsController;
}
namespace Lexiwand::Core::Input {
class HotkeyService;
}

namespace Lexiwand::Components::Hotkeys {

class GamepadHotkeyViewModel : public Platform::ObservableObject {
    Q_OBJECT
public:
    using LayoutDetector = std::function<Core::Input::Gamepad::GamepadLayout()>;

    // service may be null (nothing is recorded then); detect names the connected pads' layout
    // (GamepadLayoutProbe::Detect when empty).
    GamepadHotkeyViewModel(Core::Settings::SettingsController& settings, Core::Input::HotkeyService* service,
                           LayoutDetector detect = {}, QObject* parent = nullptr);
    ~GamepadHotkeyViewModel() override;

    Core::Input::Gamepad::GamepadHotkey Hotkey() const { return m_hotkey; }
    Core::Input::Gamepad::GamepadLayout HotkeyLayout() const { return m_hotkeyLayout; }
    Core::Input::Gamepad::GamepadHotkey Captured() const { return m_captured; }
    bool IsCapturing() const { return m_capturing; }
    bool IsGamepadConnected() const { return m_connected; }
    // Starting forgets the gathered buttons and detects the layout again.
    void SetIsCapturing(bool capturing);
    QString DisplayText() const;
    // "HotkeyBox_NotSet" when not capturing; while capturing the listening text, or the
    // no-gamepad text once the last pad has gone.
    QString PlaceholderText() const;
    bool IsClearVisible() const;

    void Reload();
    void Bind(const Core::Input::Gamepad::GamepadHotkey& hotkey);
    void Clear();
    // A capture report (UI thread).
    void OnCaptureUpdated(const Core::Input::Gamepad::GamepadCaptureState& state);

private:
    void SetConnected(bool connected);
    void SetCaptured(const Core::Input::Gamepad::GamepadHotkey& captured);
    void NotifyTexts();

    Core::Settings::SettingsController& m_settings;
    Core::Input::HotkeyService* m_service;
    LayoutDetector m_detect;
    Core::Input::Gamepad::GamepadHotkey m_hotkey;
    Core::Input::Gamepad::GamepadLayout m_hotkeyLayout = Core::Input::Gamepad::GamepadLayout::Unknown;
    Core::Input::Gamepad::GamepadHotkey m_captured;
    Core::Input::Gamepad::GamepadLayout m_captureLayout = Core::Input::Gamepad::GamepadLayout::Unknown;
    bool m_capturing = false;
    bool m_connected = false;
    Platform::Event<Core::Input::Gamepad::GamepadCaptureState>::Subscription m_updated;
    Platform::Event<>::Subscription m_timedOut;
};

}  // namespace Lexiwand::Components::Hotkeys
