#pragma once
// The stored lookup triggers drawn as key caps: the keyboard shortcut, "or", the mouse button.
// It reads the settings when Refresh runs (at construction and whenever its page asks), not on
// every change. UI thread only; the settings must outlive the control.

#include <QWidget>

class QFrame;
class QLabel;

namespace Lexiwand::Core::Settings {
class SettingsController;
}

namespace Lexiwand::Onboarding::Views {

class TriggerKeysControl : public QWidget {
public:
    explicit TriggerKeysControl(Core::Settings::SettingsController& settings, QWidget* parent = nullptr);

    // Fills the caps; true when neither trigger is set (nothing shows).
    bool Refresh();
    bool IsEmpty() const { return m_empty; }
    void SetKeyFontSize(double size);

    QLabel* KeyboardCap() const { return m_keyboard; }
    QLabel* Separator() const { return m_separator; }
    // The mouse cap: a mouse glyph and the button's name.
    QFrame* MouseCap() const { return m_mouseCap; }
    QLabel* MouseText() const { return m_mouse; }

private:
    Core::Settings::SettingsController& m_settings;
    QLabel* m_keyboard;
    QLabel* m_separator;
    QFrame* m_mouseCap;
    QLabel* m_mouseGlyph;
    QLabel* m_mouse;
    bool m_empty = true;
};

}  // namespace Lexiwand::Onboarding::Views
