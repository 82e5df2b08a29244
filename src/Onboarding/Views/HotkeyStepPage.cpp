/*
 * Builds the page where the user records the lookup triggers, and keeps its key caps and conflict
 * warning in step with the settings. The hotkey boxes get the settings object, and bindings on the
 * two hotkey settings refresh the rest of the page. The constructor may first store a default
 * mouse button, at most once per run, guarded by a flag that all instances share. The next button
 * only asks the window to move on, as this page has no choices of its own left to store.
 */
#include "Onboarding/Views/HotkeyStepPage.h"

#include "Components/Hotkeys/KeyboardHotkeyBox.h"
#include "Components/Hotkeys/MouseHotkeyBox.h"
#include "Core/Input/Hotkeys/KeyboardHotkey.h"
#include "Core/Input/Hotkeys/MouseHotkey.h"
#include "Core/Settings/AppMode.h"
#include "Core/Settings/SettingsController.h"
#include "Core/Settings/Views/SettingsObservable.h"
#include "Onboarding/Logic/TriggerDescription.h"
#include "Onboarding/Views/TriggerKeysControl.h"
#include "Onboarding/Windows/OnboardingWindow.h"
#include "Platform/AppHandles.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Lexiwand::Onboarding::Views {

using namespace Core::Input::Hotkeys;

namespace {
// Outlives the page, so going back and forth between steps does not repeat the preselection.
bool s_mousePreselected = false;
}

// services.Settings must not be null: it is dereferenced here and again by later updates, so it
// has to outlive the page. Keyboard and HasSideButtons may be left unset.
HotkeyStepPage::HotkeyStepPage(const Windows::OnboardingServices& services, Windows::OnboardingWindow* window, QWidget* parent)
    : QWidget(parent), m_services(services), m_window(window), m_title(new QLabel), m_warning(new QLabel),
      m_next(new QPushButton(Platform::LocalizedText("Onboarding_Next", "Next"))),
      m_source(new Core::Settings::Views::SettingsObservable(*services.Settings, this)) {
    auto& settings = *services.Settings;
    m_title->setObjectName(QStringLiteral("Title"));
    // Any mode other than the screen translator gets the dictionary title. It is chosen once,
    // here, and does not follow a later change of mode.
    m_title->setText(settings.LexiwandMode() != static_cast<int>(Core::Settings::AppMode::ScreenTranslator)
                         ? Platform::LocalizedText("Onboarding_HotkeyStep_Title_Dictionary", "How do you want to look up a word?")
                         : Platform::LocalizedText("Onboarding_HotkeyStep_Title_Translator", "How do you want to translate the screen?"));
    QFont font = m_title->font();
    font.setPointSizeF(font.pointSizeF() * 1.8);
    m_title->setFont(font);
    // Runs before the boxes and key caps are created, so they start from settings that already
    // hold the preselected button.
    PreselectMouseButton();

    m_keyboard = new Components::Hotkeys::KeyboardHotkeyBox(settings, services.Hotkeys);
    // Without a keyboard source m_mouse stays null and the form leaves out its row below.
    if (services.Keyboard) m_mouse = new Components::Hotkeys::MouseHotkeyBox(settings, services.Hotkeys, *services.Keyboard);
    m_warning->setObjectName(QStringLiteral("ConflictWarning"));
    m_warning->setWordWrap(true);
    m_warning->setTextFormat(Qt::PlainText);
    m_warning->setText(Platform::LocalizedText(
        "Onboarding_HotkeyStep_Conflict",
        "Your desktop may keep this shortcut for itself, so it might never reach Lexiwand. A letter with Alt or Ctrl works best."));
    m_warning->setStyleSheet(QStringLiteral("QLabel { border: 1px solid #d9a400; border-radius: 6px; padding: 8px; }"));
    m_triggers = new TriggerKeysControl(settings);
    m_next->setObjectName(QStringLiteral("NextButton"));

    auto* form = new QFormLayout;
    form->addRow(Platform::LocalizedText("Settings_Hotkeys_Keyboard", "Keyboard shortcut"), m_keyboard);
    if (m_mouse) form->addRow(Platform::LocalizedText("Settings_Hotkeys_Mouse", "Mouse button"), m_mouse);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addLayout(form);
    layout->addWidget(m_warning);
    layout->addWidget(new QLabel(Platform::LocalizedText("Onboarding_HotkeyStep_Current", "Your lookup starts with:")));
    layout->addWidget(m_triggers);
    layout->addStretch();
    layout->addWidget(m_next, 0, Qt::AlignRight);
    // m_window is a QPointer, so a page without a window, or one whose window is gone, ignores the
    // click.
    connect(m_next, &QPushButton::clicked, this, [this] {
        if (m_window) m_window->GoNext();
    });

    // The warning depends on the keyboard shortcut alone, while the key caps show both triggers
    // and so listen to both settings.
    m_bindings.Add({"LookupKeyboardShortcut"}, [this] { UpdateConflictWarning(); });
    m_bindings.Add({"LookupKeyboardShortcut", "LookupMouseHotkey"}, [this] { m_triggers->Refresh(); });
    m_bindings.Attach(m_source);
    setFocusProxy(m_next);
}

HotkeyStepPage::~HotkeyStepPage() = default;

void HotkeyStepPage::ResetForTests() { s_mousePreselected = false; }

void HotkeyStepPage::PreselectMouseButton() {
    if (s_mousePreselected) return;
    // Set before the checks, so a visit that changes nothing also counts. A user who then clears
    // the mouse button does not get it back on returning to this step.
    s_mousePreselected = true;
    auto& settings = *m_services.Settings;
    MouseHotkey current;
    try {
        current = MouseHotkey::FromComposite(settings.LookupMouseHotkey());
    } catch (const std::exception&) {
        // A malformed stored hotkey is the user's to fix in the box, not to overwrite.
        return;
    }
    // A button the user already has is kept.
    if (!current.IsEmpty()) return;
    // An unset callback counts as a mouse without side buttons.
    if (!m_services.HasSideButtons || !m_services.HasSideButtons()) return;
    settings.SetLookupMouseHotkey(MouseHotkey{0, MouseButton::Button5}.ToComposite());
}

void HotkeyStepPage::UpdateConflictWarning() {
    // If parsing throws, the default-constructed hotkey is what gets checked, so the warning no
    // longer reflects an earlier shortcut.
    KeyboardHotkey hotkey;
    try {
        hotkey = KeyboardHotkey::FromComposite(m_services.Settings->LookupKeyboardShortcut());
    } catch (const std::exception&) {
    }
    m_warning->setVisible(Logic::TriggerDescription::ConflictsWithDesktop(hotkey.Modifiers, hotkey.Key));
}

}  // namespace Lexiwand::Onboarding::Views
