/*
 * Wires a capture box to the view model that records the keyboard shortcut. The box's key and
 * capture signals go to the view model, and FollowViewModel carries the resulting text, capture
 * state and reset visibility back.
 */
#include "Components/Hotkeys/KeyboardHotkeyBox.h"

#include "Components/Hotkeys/HotkeyCaptureBox.h"
#include "Components/Hotkeys/KeyboardHotkeyViewModel.h"
#include "Platform/AppHandles.h"

#include <QToolButton>

namespace Lexiwand::Components::Hotkeys {

KeyboardHotkeyBox::KeyboardHotkeyBox(Core::Settings::SettingsController& settings, Core::Input::HotkeyService* service,
                                     QWidget* parent)
    : QWidget(parent),
      m_viewModel(new KeyboardHotkeyViewModel(settings, service, this)),
      m_box(new HotkeyCaptureBox(this)) {
    // Works because m_box was created with this widget as its parent, which FillParent fills.
    QToolButton* reset = m_box->FillParent(QStringLiteral("⌨"), QStringLiteral("↺"));
    m_reset = reset;
    const Platform::ResourceLoader& strings = Platform::AppHandles::ResourceLoader();
    // Set once here, since the view model declares no placeholder for FollowViewModel to copy.
    m_box->SetPlaceholderText(strings.GetString(QStringLiteral("HotkeyBox_Placeholder")));
    setToolTip(strings.GetString(QStringLiteral("HotkeyBox_Tooltip")));

    connect(reset, &QToolButton::clicked, m_viewModel, &KeyboardHotkeyViewModel::ResetToDefault);
    connect(m_box, &HotkeyCaptureBox::IsCapturingChanged, m_viewModel, &KeyboardHotkeyViewModel::SetIsCapturing);
    connect(m_box, &HotkeyCaptureBox::KeyPressed, m_viewModel, &KeyboardHotkeyViewModel::OnKeyPressed);
    connect(m_box, &HotkeyCaptureBox::KeyReleased, m_viewModel, &KeyboardHotkeyViewModel::OnKeyReleased);
    // Also syncs once at the end, so the box shows the stored shortcut straight away.
    FollowViewModel(m_box, m_reset, m_viewModel, &KeyboardHotkeyViewModel::IsResetVisible);
}

void KeyboardHotkeyBox::showEvent(QShowEvent* event) {
    // The view model does not watch the settings, so a shortcut changed elsewhere is picked up
    // when the box is shown.
    m_viewModel->Reload();
    QWidget::showEvent(event);
}

}  // namespace Lexiwand::Components::Hotkeys
