/*
 * Lays out the settings card and keeps its switch and enabled state in line with two settings. A
 * user toggle writes the setting, and a change of either setting comes back through the
 * subscription to Sync, which updates the widgets. Both directions compare values first, which
 * stops a change from echoing back and forth.
 */
#include "Components/Hotkeys/GamepadNavigationCard.h"

#include "Components/Hotkeys/GamepadLegendControl.h"
#include "Core/Settings/SettingsController.h"
#include "Platform/AppHandles.h"
#include "Platform/ResourceLoader.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace Lexiwand::Components::Hotkeys {

GamepadNavigationCard::GamepadNavigationCard(Core::Settings::SettingsController& settings, GamepadLegendControl* legend,
                                             QWidget* parent)
    : QFrame(parent),
      m_settings(settings),
      m_switch(new QCheckBox),
      m_legend(legend ? legend : new GamepadLegendControl) {
    setFrameShape(QFrame::StyledPanel);
    const Platform::ResourceLoader& strings = Platform::AppHandles::ResourceLoader();
    auto* header = new QLabel(strings.GetString(QStringLiteral("Settings_GamepadNavigation_Header")));
    header->setTextFormat(Qt::PlainText);
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    auto* description = new QLabel(strings.GetString(QStringLiteral("Settings_GamepadNavigation_Description")));
    description->setTextFormat(Qt::PlainText);
    description->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(header, 1);
    top->addWidget(m_switch);
    // The header and the switch get the card as their parent here, when their row joins the card's
    // layout.
    layout->addLayout(top);
    layout->addWidget(description);
    layout->addWidget(m_legend);
    // The check box has no text of its own, so a screen reader needs the header's.
    m_switch->setAccessibleName(header->text());

    connect(m_switch, &QCheckBox::toggled, this, [this](bool on) {
        // When Sync moves the switch, the setting already holds this value and nothing is written.
        if (on != m_settings.GamepadOverlayNavigation()) m_settings.SetGamepadOverlayNavigation(on);
    });
    // Settings may change on any thread; the widgets follow on theirs.
    QPointer<GamepadNavigationCard> self(this);
    m_settingsChanged = m_settings.PropertyChanged().Subscribe([self](const QString& name) {
        // The first name decides whether the card is enabled, the second whether the switch is on;
        // no other setting affects Sync.
        if (name != QLatin1String("LookupGamepadHotkey") && name != QLatin1String("GamepadOverlayNavigation")) return;
        QMetaObject::invokeMethod(self.data(), [self] { if (self) self->Sync(); });
    });
    // The subscription reports only later changes, so the initial state is read here.
    Sync();
}

bool GamepadNavigationCard::IsGamepadBound() const { return !m_settings.LookupGamepadHotkey().isEmpty(); }

void GamepadNavigationCard::Sync() {
    // Disabling the card disables its children too: the switch stops reacting and the legend dims
    // itself through its changeEvent.
    setEnabled(IsGamepadBound());
    const bool on = m_settings.GamepadOverlayNavigation();
    if (m_switch->isChecked() != on) m_switch->setChecked(on);
}

}  // namespace Lexiwand::Components::Hotkeys
