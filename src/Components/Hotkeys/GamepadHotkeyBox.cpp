#include "Components/Hotkeys/GamepadHotkeyBox.h"

#include "Components/Hotkeys/GamepadHotkeyViewModel.h"
#include "Components/Hotkeys/HotkeyCaptureBox.h"
#include "Platform/AppHandles.h"
#include "Platform/ResourceLoader.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace Lexiwand::Components::Hotkeys {

GamepadHotkeyBox::GamepadHotkeyBox(Core::Settings::SettingsController& settings, Core::Input::HotkeyService* service,
                                   QWidget* parent)
    : GamepadHotkeyBox(new GamepadHotkeyViewModel(settings, service), parent) {}

GamepadHotkeyBox::GamepadHotkeyBox(GamepadHotkeyViewModel* viewModel, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_box(new HotkeyCaptureBox(this)) {
    m_viewModel->setParent(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_box);
    auto* clear = new QToolButton;
    clear->setText(QStringLiteral("✕"));
    m_clear = clear;
    m_box->SetActionContent(clear);
    m_box->SetGlyph(QStringLiteral("🎮"));
    setToolTip(Platform::AppHandles::ResourceLoader().GetString(QStringLiteral("GamepadHotkeyBox_Tooltip")));

    connect(clear, &QToolButton::clicked, m_viewModel, &GamepadHotkeyViewModel::Clear);
    connect(m_box, &HotkeyCaptureBox::IsCapturingChanged, m_viewModel, &GamepadHotkeyViewModel::SetIsCapturing);
    FollowViewModel(m_box, m_clear, m_viewModel, &GamepadHotkeyViewModel::IsClearVisible);
}

void GamepadHotkeyBox::showEvent(QShowEvent* event) {
    m_viewModel->Reload();
    QWidget::showEvent(event);
}

}  // namespace Lexiwand::Components::Hotkeys
