#include "Onboarding/Views/TriggerKeysControl.h"

#include "Onboarding/Logic/TriggerDescription.h"
#include "Platform/AppHandles.h"

#include <QHBoxLayout>
#include <QLabel>

namespace Lexiwand::Onboarding::Views {

namespace {
QLabel* Cap(const QString& name) {
    auto* cap = new QLabel;
    cap->setObjectName(name);
    cap->setTextFormat(Qt::PlainText);
    cap->setStyleSheet(QStringLiteral("QLabel { border: 1px solid palette(mid); border-bottom-width: 3px; border-radius: 6px;"
                                      " padding: 4px 10px; background: palette(base); }"));
    return cap;
}
}  // namespace

TriggerKeysControl::TriggerKeysControl(Core::Settings::SettingsController& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_keyboard(Cap(QStringLiteral("KeyboardCap"))),
      m_separator(new QLabel(Platform::LocalizedText("Onboarding_TriggerOr/Text", "or"))),
      m_mouse(Cap(QStringLiteral("MouseCap"))) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_keyboard);
    layout->addWidget(m_separator);
    layout->addWidget(m_mouse);
    layout->addStretch();
    SetKeyFontSize(14);
    Refresh();
}

bool TriggerKeysControl::Refresh() {
    const QString keyboard = Logic::TriggerDescription::Keyboard(m_settings);
    // The mouse cap names its button with a mouse glyph in front.
    const QString mouse = Logic::TriggerDescription::Mouse(m_settings);
    m_keyboard->setText(keyboard);
    m_mouse->setText(mouse.isEmpty() ? QString() : QStringLiteral("🖱 ") + mouse);
    m_keyboard->setVisible(!keyboard.isEmpty());
    m_mouse->setVisible(!mouse.isEmpty());
    m_separator->setVisible(!keyboard.isEmpty() && !mouse.isEmpty());
    m_empty = keyboard.isEmpty() && mouse.isEmpty();
    return m_empty;
}

void TriggerKeysControl::SetKeyFontSize(double size) {
    for (QLabel* cap : {m_keyboard, m_mouse}) {
        QFont font = cap->font();
        font.setPointSizeF(size);
        cap->setFont(font);
    }
}

}  // namespace Lexiwand::Onboarding::Views
