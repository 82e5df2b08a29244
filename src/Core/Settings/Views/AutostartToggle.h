#pragma once
// The switch that starts the program at logon. The autostart entry is the only record: the switch
// shows its state when the control is built and after each of its own actions, never a setting
// of ours. Switching on writes the entry, switching off removes it; a failure (an unwritable
// autostart folder) is shown under the switch and the switch returns to the entry's state.
// UI thread only.

#include "Helpers/StartupTask.h"

#include <QWidget>

class QCheckBox;
class QLabel;

namespace Lexiwand::Core::Settings::Views {

class AutostartToggle : public QWidget {
public:
    explicit AutostartToggle(Helpers::StartupTask task = Helpers::StartupTask(), QWidget* parent = nullptr);

    QCheckBox* Startup() const { return m_switch; }
    QLabel* ErrorText() const { return m_error; }
    // Sets the switch from the entry without counting as a user action.
    void SyncUiState();
    // Enables start at logon unless it is already on (onboarding calls it after a first lookup).
    void EnsureEnabled();

private:
    void OnToggled(bool on);

    Helpers::StartupTask m_task;
    QCheckBox* m_switch;
    QLabel* m_error;
};

}  // namespace Lexiwand::Core::Settings::Views
