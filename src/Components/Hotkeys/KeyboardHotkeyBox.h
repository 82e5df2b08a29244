#pragma once
// Records the lookup keyboard shortcut: a capture box showing the shortcut (or the modifiers held
// while recording) with a button that restores the default. UI thread only.

#include <QWidget>

namespace Lexiwand::Core::Settings {
class SettingsController;
}
namespace Lexiwand::Core::Input {
class HotkeyService;
}

namespace Lexiwand::Components::Hotkeys {

class HotkeyCaptureBox;
class KeyboardHotkeyViewModel;

class KeyboardHotkeyBox : public QWidget {
    Q_OBJECT
public:
    // service may be null (the shortcut is then not suspended while recording).
    KeyboardHotkeyBox(Core::Settings::SettingsController& settings, Core::Input::HotkeyService* service,
                      QWidget* parent = nullptr);

    KeyboardHotkeyViewModel& ViewModel() const { return *m_viewModel; }
    HotkeyCaptureBox& CaptureBox() const { return *m_box; }
    QWidget& ResetButton() const { return *m_reset; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    KeyboardHotkeyViewModel* m_viewModel;
    HotkeyCaptureBox* m_box;
    QWidget* m_reset;
};

}  // namespace Lexiwand::Components::Hotkeys
