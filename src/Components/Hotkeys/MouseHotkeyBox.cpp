/*
 * Joins a capture box to a view model so that a mouse button, together with the modifiers held,
 * can be recorded as a hotkey. The capture box reports its capture state, key events and button
 * events; the view model turns them into a pending or a stored hotkey. The widget keeps no hotkey
 * state of its own.
 */
#include "Components/Hotkeys/MouseHotkeyBox.h"

#include "Components/Hotkeys/HotkeyCaptureBox.h"
#include "Components/Hotkeys/KeyEventKeys.h"
#include "Components/Hotkeys/MouseHotkeyViewModel.h"
#include "Platform/AppHandles.h"

#include <QToolButton>

namespace Lexiwand::Components::Hotkeys {

MouseHotkeyBox::MouseHotkeyBox(Core::Settings::SettingsController& settings, Core::Input::HotkeyService* service,
                               Platform::X11::IKeyboardState& keyboard, QWidget* parent)
    : QWidget(parent),
      m_viewModel(new MouseHotkeyViewModel(settings, service, keyboard, this)),
      m_box(new HotkeyCaptureBox(this)) {
    QToolButton* clear = m_box->FillParent(QStringLiteral("🖱"), QStringLiteral("✕"));
    m_clear = clear;
    setToolTip(Platform::AppHandles::ResourceLoader().GetString(QStringLiteral("MouseHotkeyBox_Tooltip")));

    connect(clear, &QToolButton::clicked, m_viewModel, &MouseHotkeyViewModel::Clear);
    connect(m_box, &HotkeyCaptureBox::IsCapturingChanged, m_viewModel, &MouseHotkeyViewModel::SetIsCapturing);
    // Modifiers pressed or let go while recording show at once.
    connect(m_box, &HotkeyCaptureBox::KeyPressed, m_viewModel, &MouseHotkeyViewModel::ReadHeldModifiers);
    connect(m_box, &HotkeyCaptureBox::KeyReleased, m_viewModel, &MouseHotkeyViewModel::ReadHeldModifiers);
    // A button for which MouseButtonOf gives no value is dropped here, so it neither becomes
    // pending nor ends the capture.
    connect(m_box, &HotkeyCaptureBox::ButtonPressed, m_viewModel, [this](Qt::MouseButton button) {
        if (const auto mouseButton = MouseButtonOf(button)) m_viewModel->Press(*mouseButton);
    });
    connect(m_box, &HotkeyCaptureBox::ButtonReleased, m_viewModel, [this](Qt::MouseButton button) {
        if (const auto mouseButton = MouseButtonOf(button)) m_viewModel->Release(*mouseButton);
    });
    FollowViewModel(m_box, m_clear, m_viewModel, &MouseHotkeyViewModel::IsClearVisible);
}

void MouseHotkeyBox::showEvent(QShowEvent* event) {
    // The view model does not listen to the settings, so a hotkey changed elsewhere while this box
    // was hidden shows up only through this reload.
    m_viewModel->Reload();
    QWidget::showEvent(event);
}

}  // namespace Lexiwand::Components::Hotkeys
