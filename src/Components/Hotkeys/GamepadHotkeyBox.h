#pragma once
// Records the lookup gamepad combination: a capture box showing the combination (or the buttons
// gathered while recording, or what to do) with a button that clears it. A click elsewhere or Esc
// ends a recording without change; so does a pad time-out. UI thread only.

#include <QWidget>

namespace Lexiwand::Core::Settings {
class SettingsController;
}
namespace Lexiwand::Core::Input {
class HotkeyService;
}

namespace Lexiwand::Components::Hotkeys {

class HotkeyCaptureBox;
class GamepadHotkeyViewModel;

class GamepadHotkeyBox : public QWidget {
    Q_OBJECT
public:
    // The box takes ownership of viewModel.
    explicit GamepadHotkeyBox(GamepadHotkeyViewModel* viewModel, QWidget* parent = nullptr);
    // With a view model over the settings and the service (which may be null).
    GamepadHotkeyBox(Core::Settings::SettingsController& settings, Core::Input::HotkeyService* service,
                     QWidget* parent = nullptr);

    GamepadHotkeyViewModel& ViewModel() const { return *m_viewModel; }
    HotkeyCaptureBox& CaptureBox() const { return *m_box; }
    QWidget& ClearButton() const { return *m_clear; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    GamepadHotkeyViewModel* m_viewModel;
    HotkeyCaptureBox* m_box;
    QWidget* m_clear;
};

}  // namespace Lexiwand::Components::Hotkeys
