#pragma once
// The settings card for driving the overlay with a gamepad: a header, a description, the switch of
// "GamepadOverlayNavigation" (two-way) and the button legend. The card is enabled only while a
// gamepad hotkey is stored ("LookupGamepadHotkey" not empty), since navigation needs one; it follows
// both settings as they change. UI thread only.

#include "Platform/Event.h"

#include <QFrame>

class QCheckBox;

namespace Lexiwand::Core::Settings {
class SettingsController;
}

namespace Lexiwand::Components::Hotkeys {

class GamepadLegendControl;

class GamepadNavigationCard : public QFrame {
    Q_OBJECT
public:
    // legend may be null for one over the connected pads; the card takes ownership.
    explicit GamepadNavigationCard(Core::Settings::SettingsController& settings, GamepadLegendControl* legend = nullptr,
                                   QWidget* parent = nullptr);

    // Whether a gamepad hotkey is stored.
    bool IsGamepadBound() const;
    QCheckBox& Switch() const { return *m_switch; }
    GamepadLegendControl& Legend() const { return *m_legend; }

private:
    void Sync();

    Core::Settings::SettingsController& m_settings;
    QCheckBox* m_switch;
    GamepadLegendControl* m_legend;
    Platform::Event<QString>::Subscription m_settingsChanged;
};

}  // namespace Lexiwand::Components::Hotkeys
