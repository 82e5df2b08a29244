#pragma once
// Step 3: the lookup shortcut and mouse button, recorded by the settings page's own hotkey boxes
// (the mouse box refuses a plain left click). Above them the title of the chosen mode; below them
// the current triggers as key caps and a warning for shortcuts the desktop usually takes first.
// On the first visit of a run, a mouse with side buttons and no mouse hotkey gets the second side
// button. UI thread only.

#include "Components/BindingTable.h"
#include "Onboarding/Windows/OnboardingServices.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace Lexiwand::Components::Hotkeys {
class KeyboardHotkeyBox;
class MouseHotkeyBox;
}  // namespace Lexiwand::Components::Hotkeys
namespace Lexiwand::Core::Settings::Views {
class SettingsObservable;
}
namespace Lexiwand::Onboarding::Windows {
class OnboardingWindow;
}

namespace Lexiwand::Onboarding::Views {

class TriggerKeysControl;

class HotkeyStepPage : public QWidget {
public:
    HotkeyStepPage(const Windows::OnboardingServices& services, Windows::OnboardingWindow* window, QWidget* parent = nullptr);
    ~HotkeyStepPage() override;

    QLabel* Title() const { return m_title; }
    QLabel* ConflictWarning() const { return m_warning; }
    TriggerKeysControl* Triggers() const { return m_triggers; }
    Components::Hotkeys::KeyboardHotkeyBox* KeyboardBox() const { return m_keyboard; }
    // Null without a keyboard-state source.
    Components::Hotkeys::MouseHotkeyBox* MouseBox() const { return m_mouse; }
    QPushButton* NextButton() const { return m_next; }

    // Once per run: the second side button when the mouse has side buttons and no mouse hotkey
    // is stored.
    void PreselectMouseButton();
    void UpdateConflictWarning();
    static void ResetForTests();

private:
    Windows::OnboardingServices m_services;
    QPointer<Windows::OnboardingWindow> m_window;
    QLabel* m_title;
    QLabel* m_warning;
    TriggerKeysControl* m_triggers;
    Components::Hotkeys::KeyboardHotkeyBox* m_keyboard;
    Components::Hotkeys::MouseHotkeyBox* m_mouse = nullptr;
    QPushButton* m_next;
    Core::Settings::Views::SettingsObservable* m_source;
    Components::BindingTable m_bindings;
};

}  // namespace Lexiwand::Onboarding::Views
