/*
 * Builds the settings page as a single scrolled column of cards and keeps its controls and the
 * settings object in step. The constructor first builds the sections, then registers one refresh
 * function per setting name and attaches the table to the observable last, because those functions
 * use widgets that the build methods create. A change by the user travels the other way, from a
 * control's signal or callback to a setter on the settings object. Costly or optional content
 * comes later: the storage view on its first expansion, the gamepad box and games section when
 * other code adds them.
 */
#include "Core/Settings/Views/SettingsView.h"

#include "Components/Hotkeys/KeyboardHotkeyBox.h"
#include "Components/Hotkeys/MouseHotkeyBox.h"
#include "Core/Settings/SettingsController.h"
#include "Core/Settings/Views/AnimatedPanelSwitcher.h"
#include "Core/Settings/Views/AppModeSwitcher.h"
#include "Core/Settings/Views/AutostartToggle.h"
#include "Core/Settings/Views/Expander.h"
#include "Core/Settings/Views/RatingControl.h"
#include "Core/Settings/Views/SettingsObservable.h"
#include "Core/Settings/Views/TranslateToLanguagePicker.h"
#include "Core/Settings/Views/TranslationEngineSection.h"
#include "Helpers/PackageHelper.h"
#include "Helpers/System/LauncherHelper.h"
#include "Platform/CrashReporting.h"
#include "Platform/Exceptions.h"
#include "Platform/StringFormat.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace Lexiwand::Core::Settings::Views {

namespace {
// The stored mode that selects the translator panel; UpdateModeDependentSections treats any other
// number as dictionary mode.
constexpr int kTranslatorMode = 0;

// The opener lives in a function-local static, so it is constructed on first use and can be set
// before any page exists. Returning a reference lets the setter and OnRatingChanged work on the
// same object, which all pages share.
std::function<void(int)>& ReviewDialogOpener() {
    static std::function<void(int)> opener;
    return opener;
}

// The card is created without a parent; it gets one when the constructor adds it to the page's
// column.
QGroupBox* Card(const char* key, const char* fallback, const char* name) {
    auto* card = new QGroupBox(SettingsText(key, fallback));
    card->setObjectName(QString::fromLatin1(name));
    return card;
}

// Plain text format makes Qt show markup characters in a translated string literally instead of
// interpreting them.
QLabel* Caption(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}
}  // namespace

// Replaces any earlier opener. An empty function turns the dialog off again, since OnRatingChanged
// tests the opener before calling it.
void SettingsView::SetReviewDialogOpener(std::function<void(int stars)> opener) { ReviewDialogOpener() = std::move(opener); }

// The initialisers depend on the declaration order in the class: m_services is filled first, then
// m_settings is bound to the object it points at, then m_source is built on m_settings.
// services.Settings must not be null, as it is dereferenced here without a test.
SettingsView::SettingsView(SettingsViewServices services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_settings(*m_services.Settings),
      m_source(new SettingsObservable(m_settings, this)) {
    setObjectName(QStringLiteral("Settings"));
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* title = new QLabel(SettingsText("Settings_Title", "Settings"));
    QFont titleFont = title->font();
    // Scales the default size instead of fixing one, so the title follows the application font: 10
    // pt becomes 16 pt.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    title->setFont(titleFont);
    column->addWidget(title);
    column->addWidget(BuildModeSection());
    column->addWidget(BuildLanguagesSection());
    column->addWidget(BuildHotkeysSection());
    column->addWidget(BuildGeneralSection());
    // Created empty and hidden at its final place in the column, so a section added later appears
    // between the general and storage cards without any reordering.
    m_gamesExpander = new Expander(SettingsText("Settings_Games_Header_Empty", "Games"));
    m_gamesExpander->setObjectName(QStringLiteral("GamesExpander"));
    m_gamesExpander->hide();
    column->addWidget(m_gamesExpander);
    column->addWidget(BuildStorageSection());
    column->addWidget(BuildAboutSection());
    column->addStretch(1);

    auto* scroll = new QScrollArea;
    // The scroll area takes ownership of the page, which was created without a parent.
    scroll->setWidget(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // m_modeShown stays false until the constructor's last line, so a run of this function during
    // Attach switches panels without animation, while later mode changes are animated.
    m_bindings.Add({"LexiwandMode"}, [this] { UpdateModeDependentSections(m_modeShown); });
    m_bindings.Add({"SaveWordsByDefault"}, [this] {
        // setChecked emits toggled when the state changes, and the toggled handler writes the
        // setting. Blocking the signal keeps a refresh from the settings from being written
        // straight back to them.
        const QSignalBlocker quiet(m_saveWords);
        m_saveWords->setChecked(m_settings.SaveWordsByDefault());
    });
    m_bindings.Add({"GamepadOverlayNavigation"}, [this] {
        const QSignalBlocker quiet(m_gamepadNavigation);
        m_gamepadNavigation->setChecked(m_settings.GamepadOverlayNavigation());
    });
    // Only the enabled state follows the hotkey; the check mark and the stored navigation setting
    // stay as they were.
    m_bindings.Add({"LookupGamepadHotkey"}, [this] { m_gamepadNavigation->setEnabled(!m_settings.LookupGamepadHotkey().isEmpty()); });
    m_bindings.Add({"StarRating"}, [this] {
        const int stars = m_settings.StarRating();
        m_rating->SetValue(stars);
        // The invitation to rate is shown only while no stars are stored; any positive rating
        // clears the caption.
        m_rating->SetCaption(stars > 0 ? QString() : SettingsText("Tabs_About_RatingControl/Caption", "Rate Lexiwand"));
    });
    m_bindings.Add({"Version3Digit"}, [this] { m_version->setText(m_settings.Version3Digit()); });
    // Must come after the widgets are built and the functions above are added.
    m_bindings.Attach(m_source);
    m_modeShown = true;
}

// The registered functions capture this, so they are detached while the members are still alive.
// m_source still exists too: it is a child object, deleted by the base class destructor after this
// body has run.
SettingsView::~SettingsView() { m_bindings.Detach(); }

// Stacks the mode switcher above a panel switcher that holds both mode panels. Nothing here
// chooses between them; the LexiwandMode binding does that through UpdateModeDependentSections, so
// both panels must have been added before it runs.
QWidget* SettingsView::BuildModeSection() {
    auto* card = Card("Settings_AppMode_Header", "Mode", "ModeCard");
    auto* layout = new QVBoxLayout(card);
    m_modeSwitcher = new AppModeSwitcher(m_settings);
    layout->addWidget(m_modeSwitcher);
    m_panels = new AnimatedPanelSwitcher;
    m_panels->setObjectName(QStringLiteral("PanelSwitcher"));

    m_translatorPanel = new QWidget;
    m_translatorPanel->setObjectName(QStringLiteral("TranslatorSettingsPanel"));
    auto* translator = new QFormLayout(m_translatorPanel);
    // Without the service m_engine stays null, which is why UpdateModeDependentSections tests it
    // before use.
    if (m_services.Gemma) {
        m_engine = new TranslationEngineSection(m_settings, *m_services.Gemma);
        translator->addRow(SettingsText("Settings_TranslationEngine", "Translation engine"), m_engine);
    }
    translator->addRow(Caption(SettingsText("Settings_TranslatorPanel_Hint",
                                            "Screen translations are laid over the paragraphs of the screen you point at.")));

    m_dictionaryPanel = new QWidget;
    m_dictionaryPanel->setObjectName(QStringLiteral("DictionarySettingsPanel"));
    auto* dictionary = new QVBoxLayout(m_dictionaryPanel);
    m_saveWords = new QCheckBox(SettingsText("Settings_SaveWordsByDefault", "Save looked-up words by default"));
    m_saveWords->setObjectName(QStringLiteral("SaveWordsSwitch"));
    // toggled fires for changes made in code as well as for clicks, hence the signal blocker in
    // the matching binding.
    connect(m_saveWords, &QCheckBox::toggled, this, [this](bool on) { m_settings.SetSaveWordsByDefault(on); });
    dictionary->addWidget(m_saveWords);

    m_panels->AddPanel(m_translatorPanel);
    m_panels->AddPanel(m_dictionaryPanel);
    layout->addWidget(m_panels);
    return card;
}

// Both pickers receive the settings object itself, and the constructor registers no binding for
// either of them.
QWidget* SettingsView::BuildLanguagesSection() {
    auto* card = Card("Settings_Languages_Header", "Languages", "LanguagesCard");
    auto* layout = new QFormLayout(card);
    m_ocrPicker = new OcrLanguagePicker(m_settings, m_services.OcrLanguages, m_services.AnalyzerFor, m_services.OcrLanguageRecognised);
    layout->addRow(SettingsText("Settings_OcrLanguage", "Language on the screen"), m_ocrPicker);
    m_translateTo = new TranslateToLanguagePicker(m_settings, m_services.TranslateToLanguages);
    layout->addRow(SettingsText("Settings_TranslateToLanguage", "Translate to"), m_translateTo);
    return card;
}

QWidget* SettingsView::BuildHotkeysSection() {
    auto* card = Card("Settings_Hotkeys_Header", "Lookup hotkeys", "HotkeysCard");
    auto* layout = new QFormLayout(card);
    auto* keyboard = new Components::Hotkeys::KeyboardHotkeyBox(m_settings, m_services.Hotkeys);
    keyboard->setObjectName(QStringLiteral("KeyboardHotkeyBox"));
    layout->addRow(SettingsText("Settings_Hotkeys_Keyboard", "Keyboard shortcut"), keyboard);
    // The mouse box takes the keyboard state by reference, so its row can exist only when the
    // pointer is set. The Hotkeys pointer is handed on as it is and may be null.
    if (m_services.Keyboard) {
        auto* mouse = new Components::Hotkeys::MouseHotkeyBox(m_settings, m_services.Hotkeys, *m_services.Keyboard);
        mouse->setObjectName(QStringLiteral("MouseHotkeyBox"));
        layout->addRow(SettingsText("Settings_Hotkeys_Mouse", "Mouse button"), mouse);
    }
    m_gamepadCard = new QWidget;
    m_gamepadCard->setObjectName(QStringLiteral("GamepadNavigationCard"));
    // Kept in a member so that AddGamepadHotkeyBox can insert above the checkbox after the page is
    // built.
    m_gamepadLayout = new QVBoxLayout(m_gamepadCard);
    m_gamepadLayout->setContentsMargins(0, 0, 0, 0);
    m_gamepadNavigation = new QCheckBox(SettingsText("Settings_GamepadOverlayNavigation", "Move between words and cards with the gamepad"));
    m_gamepadNavigation->setObjectName(QStringLiteral("GamepadNavigationSwitch"));
    m_gamepadNavigation->setToolTip(SettingsText("Settings_GamepadOverlayNavigation_Tooltip", "Needs a gamepad hotkey."));
    connect(m_gamepadNavigation, &QCheckBox::toggled, this, [this](bool on) { m_settings.SetGamepadOverlayNavigation(on); });
    m_gamepadLayout->addWidget(m_gamepadNavigation);
    layout->addRow(SettingsText("Settings_Hotkeys_Gamepad", "Gamepad"), m_gamepadCard);
    return card;
}

QWidget* SettingsView::BuildGeneralSection() {
    auto* card = Card("Settings_App_Header", "App", "AppCard");
    auto* layout = new QVBoxLayout(card);
    m_autostart = new AutostartToggle(m_services.Autostart);
    layout->addWidget(m_autostart);
    return card;
}

// Creates only the expander. The view that measures the folders is made by
// OnStorageExpandedChanged, so a page whose storage section stays closed starts no scan.
QWidget* SettingsView::BuildStorageSection() {
    m_storageExpander = new Expander(SettingsText("Settings_Storage_Header", "Storage"));
    m_storageExpander->setObjectName(QStringLiteral("StorageExpander"));
    m_storageExpander->OnExpandedChanged = [this](bool expanded) { OnStorageExpandedChanged(expanded); };
    return m_storageExpander;
}

// Closing cancels the scan but keeps the view, so its last figures are still there on reopening.
// Each opening starts a new scan; only the first also creates the view.
void SettingsView::OnStorageExpandedChanged(bool expanded) {
    if (!expanded) {
        if (m_storage) m_storage->CancelScan();
        return;
    }
    if (!m_storage) {
        m_storage = new StorageUsageView(m_services.Storage);
        m_storageExpander->AddContent(m_storage);
    }
    Platform::FireAndForget(m_storage->Refresh(), QStringLiteral("SettingsView.StorageUsage"));
}

QWidget* SettingsView::BuildAboutSection() {
    auto* card = Card("Settings_About_Header", "About", "AboutCard");
    auto* layout = new QVBoxLayout(card);
    auto* versionRow = new QHBoxLayout;
    versionRow->addWidget(Caption(SettingsText("Settings_About_Version", "Version")));
    m_version = new QLabel;
    m_version->setObjectName(QStringLiteral("VersionText"));
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    versionRow->addWidget(m_version);
    versionRow->addStretch(1);
    layout->addLayout(versionRow);

    m_updateLine = new QWidget;
    m_updateLine->setObjectName(QStringLiteral("UpdateLine"));
    auto* update = new QHBoxLayout(m_updateLine);
    update->setContentsMargins(0, 0, 0, 0);
    m_updateText = Caption(QString());
    auto* updateButton = new QPushButton(SettingsText("Tabs_About_UpdateButton", "Download"));
    updateButton->setObjectName(QStringLiteral("UpdateHyperlinkButton"));
    connect(updateButton, &QPushButton::clicked, this, [this] {
        // Qt does not support exceptions leaving a slot, so they are caught and reported here.
        // OnUpdateClicked is read at click time and can therefore be assigned after construction.
        try {
            if (OnUpdateClicked) OnUpdateClicked();
        } catch (...) {
            Platform::CrashReporting::CaptureException(std::current_exception(), QStringLiteral("UpdateHyperlinkButton_Click"));
        }
    });
    update->addWidget(m_updateText, 1);
    update->addWidget(updateButton);
    m_updateLine->hide();
    layout->addWidget(m_updateLine);

    m_rating = new RatingControl;
    m_rating->ValueChanged = [this](int stars) { OnRatingChanged(stars); };
    layout->addWidget(m_rating);

    m_licenses = new QPushButton(SettingsText("Tabs_About_Licenses", "Third-party notices"));
    m_licenses->setObjectName(QStringLiteral("LicensesHyperlinkButton"));
    connect(m_licenses, &QPushButton::clicked, this, [this] {
        // The path is chosen on each click: a NoticesPath given by the caller wins, and an empty
        // one falls back to the file in the installed package.
        const QString path = m_services.NoticesPath.isEmpty()
                                 ? Helpers::PackageHelper::InstalledPath() + QStringLiteral("/Assets/THIRD-PARTY-NOTICES.txt")
                                 : m_services.NoticesPath;
        Helpers::System::LauncherHelper::OpenFile(path);
    });
    // The trailing stretch takes the spare width, so the button is not widened to the full card.
    auto* licenses = new QHBoxLayout;
    licenses->addWidget(m_licenses);
    licenses->addStretch(1);
    layout->addLayout(licenses);
    return card;
}

// Index 0 puts the box above the navigation switch; with several calls the latest box ends up on
// top.
void SettingsView::AddGamepadHotkeyBox(QWidget* box) {
    m_gamepadLayout->insertWidget(0, box);
}

void SettingsView::AddGamesSection(QWidget* section) {
    m_gamesExpander->AddContent(section);
    m_gamesExpander->show();
}

// With no value only the line is hidden and its old text stays. With "3.2.0" the fallback text
// reads "Version 3.2.0 is available."
void SettingsView::SetLatestVersion(const std::optional<QString>& version) {
    m_updateLine->setVisible(version.has_value());
    if (version) m_updateText->setText(Platform::Format(SettingsText("Tabs_About_UpdateAvailable", "Version {0} is available."), *version));
}

void SettingsView::UpdateModeDependentSections(bool animate) {
    QWidget* panel = m_dictionaryPanel;
    if (m_settings.LexiwandMode() == kTranslatorMode) {
        // Runs each time translator mode is applied, not just the first time, and before the panel
        // is shown.
        if (m_engine) m_engine->SetUpTranslatorPanel();
        panel = m_translatorPanel;
    }
    m_panels->ShowPanel(panel, animate);
}

void SettingsView::OnRatingChanged(int stars) {
    try {
        // Zero or a negative value, as for a cleared rating, leaves the stored rating untouched.
        if (stars < 1) return;
        // No store review exists on this platform: the rating is kept, and a rating below five
        // stars asks what to improve.
        m_settings.SetStarRating(stars);
        // The rating is already stored at this point, so a failing dialog cannot lose it. Three
        // stars are stored and open the dialog; five are only stored. Calling an empty
        // std::function would throw, hence the test.
        if (stars <= 4 && ReviewDialogOpener()) ReviewDialogOpener()(stars);
    } catch (...) {
        Platform::CrashReporting::CaptureException(std::current_exception(), QStringLiteral("RatingControl_ValueChanged"));
    }
}

}  // namespace Lexiwand::Core::Settings::Views
