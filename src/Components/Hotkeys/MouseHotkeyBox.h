#pragma once
// Records the lookup mouse hotkey: a capture box showing the hotkey (or the modifiers and button
// held while recording) with a button that clears it. UI thread only.

#include <QWidget>

#include <memory>

namespace Lexiwand::Core::Settings {
class SettingsController;
}
namespace Lexiwand::Core::Input {
class HotkeyService;
}
namespace Lexiwand::Platform::X11 {
class IKeyboardState;
}

namespace Lexiwand::Components::Hotkeys {

class HotkeyCaptureBox;
class MouseHotkeyViewModel;

class MouseHotkeyBox : public QWidget {
    Q_OBJECT
public:
    // service may be null; keyboard must outlive the box.
    MouseHotkeyBox(Core::Settings::SettingsController& settings, Core::Input::HotkeyService* service,
                   Platform::X11::IKeyboardState& keyboard, QWidget* parent = nullptr);

    MouseHotkeyViewModel& ViewModel() const { return *m_viewModel; }
    HotkeyCaptureBox& CaptureBox() const { return *m_box; }
    QWidget& ClearButton() const { return *m_clear; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    MouseHotkeyViewModel* m_viewModel;
    HotkeyCaptureBox* m_box;
    QWidget* m_clear;
};

}  // namespace Lexiwand::Components::Hotkeys
