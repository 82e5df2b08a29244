/*
 * Joins a capture box to a gamepad view model and leaves the recording to the latter. Clicks on
 * the clear button and changes of the box's capturing state go to the view model through signals,
 * while FollowViewModel ties the box and the clear button to it.
 */
#include "Components/Hotkeys/GamepadHotkeyBox.h"

#include "Components/Hotkeys/GamepadHotkeyViewModel.h"
#include "Components/Hotkeys/HotkeyCaptureBox.h"
#include "Platform/AppHandles.h"
#include "Platform/ResourceLoader.h"

#include <QToolButton>

namespace Lexiwand::Components::Hotkeys {

GamepadHotkeyBox::GamepadHotkeyBox(Core::Settings::SettingsController& settings, Core::Input::HotkeyService* service,
                                   QWidget* parent)
    : GamepadHotkeyBox(new GamepadHotkeyViewModel(settings, service), parent) {}

GamepadHotkeyBox::GamepadHotkeyBox(GamepadHotkeyViewModel* viewModel, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_box(new HotkeyCaptureBox(this)) {
    // The parent makes the view model live as long as this widget, whichever constructor supplied
    // it.
    m_viewModel->setParent(this);
    QToolButton* clear = m_box->FillParent(QStringLiteral("🎮"), QStringLiteral("✕"));
    m_clear = clear;
    setToolTip(Platform::AppHandles::ResourceLoader().GetString(QStringLiteral("GamepadHotkeyBox_Tooltip")));

    connect(clear, &QToolButton::clicked, m_viewModel, &GamepadHotkeyViewModel::Clear);
    connect(m_box, &HotkeyCaptureBox::IsCapturingChanged, m_viewModel, &GamepadHotkeyViewModel::SetIsCapturing);
    FollowViewModel(m_box, m_clear, m_viewModel, &GamepadHotkeyViewModel::IsClearVisible);
}

// The setting may have changed while the box was hidden, so it is read again before showing.
void GamepadHotkeyBox::showEvent(QShowEvent* event) {
    m_viewModel->Reload();
    QWidget::showEvent(event);
}

}  // namespace Lexiwand::Components::Hotkeys
