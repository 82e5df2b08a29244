/*
 * Shows the autostart task's state as a check box and passes the user's changes on to the task.
 * The task is the source of truth: after each attempt, successful or not, SyncUiState reads the
 * state again, so the box shows what took effect rather than what was clicked.
 */
#include "Core/Settings/Views/AutostartToggle.h"

#include "Core/Settings/Views/SettingsObservable.h"
#include "Platform/Exceptions.h"
#include "Platform/StringFormat.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace Lexiwand::Core::Settings::Views {

using Helpers::StartupTaskState;

AutostartToggle::AutostartToggle(Helpers::StartupTask task, QWidget* parent)
    : QWidget(parent), m_task(std::move(task)),
      m_switch(new QCheckBox(SettingsText("Settings_App_Setting_Startup", "Start Lexiwand when I log in"))),
      m_error(new QLabel) {
    m_switch->setObjectName(QStringLiteral("Startup"));
    m_error->setObjectName(QStringLiteral("StartupError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_switch);
    layout->addWidget(m_error);
    SyncUiState();
    connect(m_switch, &QCheckBox::toggled, this, &AutostartToggle::OnToggled);
}

void AutostartToggle::SyncUiState() {
    // Without the blocker, setChecked would emit toggled and OnToggled would change the task
    // again.
    const QSignalBlocker quiet(m_switch);
    const StartupTaskState state = m_task.State();
    m_switch->setChecked(state == StartupTaskState::Enabled);
    m_switch->setEnabled(state != StartupTaskState::DisabledByPolicy);
}

void AutostartToggle::OnToggled(bool on) {
    try {
        if (on) m_task.Enable();
        else m_task.Disable();
        m_error->hide();
    } catch (const Platform::Exception& e) {
        m_error->setText(Platform::Format(SettingsText("Settings_App_Setting_Startup_Failed", "The autostart entry could not be changed: {0}"), e.Message()));
        m_error->show();
    }
    SyncUiState();
}

void AutostartToggle::EnsureEnabled() {
    // OnToggled is called directly because setChecked(true) emits nothing when the box is already
    // checked from an outdated state.
    if (m_task.State() != StartupTaskState::Enabled) OnToggled(true);
    else SyncUiState();
}

}  // namespace Lexiwand::Core::Settings::Views
