#pragma once
// The settings page of the main window. Every control writes its setting at once through the
// settings object and follows later changes made anywhere (the tray menu, onboarding); there is no
// apply step. It holds: the app-mode cards and the panel of the chosen mode (the translator panel
// with the translation engine, the dictionary panel with the save-words switch), the OCR and
// translate-to languages, the keyboard and mouse hotkey boxes, the gamepad card (its navigation
// switch is enabled only while a gamepad hotkey is set), the games section, autostart, the storage
// usage (scanned when its section opens, the scan cancelled when it closes) and the about section
// (version, update line, star rating, third-party notices).
//
// Places other areas fill (each empty and hidden until filled): AddGamepadHotkeyBox,
// AddGamesSection, and the process-wide review-dialog opener SetReviewDialogOpener. The OCR
// picker's pack download and the engine's model download have their own seams
// (OcrLanguagePicker::SetPackDownloader, TranslationEngineSection::SetModelDownloader).
// UI thread only; the services must outlive the page.

#include "Components/BindingTable.h"
#include "Core/Settings/Views/OcrLanguagePicker.h"
#include "Core/Settings/Views/StorageUsageView.h"
#include "Helpers/StartupTask.h"
#include "Platform/Language.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace Lexiwand::Core::Input {
class HotkeyService;
}
namespace Lexiwand::Platform::X11 {
class IKeyboardState;
}
namespace Lexiwand::Utils::TranslateGemma {
class TranslateGemmaService;
}

namespace Lexiwand::Core::Settings::Views {

class AnimatedPanelSwitcher;
class AppModeSwitcher;
class AutostartToggle;
class Expander;
class RatingControl;
class SettingsObservable;
class TranslateToLanguagePicker;
class TranslationEngineSection;

// What the page works with; App wires the program's services, tests their own.
struct SettingsViewServices {
    SettingsController* Settings = nullptr;
    OCR::Models::OcrLanguageList OcrLanguages;
    OcrLanguagePicker::AnalyzerLookup AnalyzerFor;
    OcrLanguagePicker::RecognitionCheck OcrLanguageRecognised;  // null: every OCR language is read
    std::vector<Platform::Language> TranslateToLanguages;
    Input::HotkeyService* Hotkeys = nullptr;             // null: hotkeys are not suspended while recording
    Platform::X11::IKeyboardState* Keyboard = nullptr;   // null: no mouse hotkey box
    Utils::TranslateGemma::TranslateGemmaService* Gemma = nullptr;  // null: no engine box
    Helpers::StartupTask Autostart;
    StorageFolders Storage = StorageFolders::OfPackage();
    // The third-party notices file.
    QString NoticesPath;
};

class SettingsView : public QWidget {
public:
    explicit SettingsView(SettingsViewServices services, QWidget* parent = nullptr);
    ~SettingsView() override;

    // Opens the feedback dialog for a rating of 1 to 4 stars; does nothing until set.
    static void SetReviewDialogOpener(std::function<void(int stars)> opener);

    // Puts the gamepad hotkey box (or anything the gamepad card should hold) above the navigation
    // switch; the page owns it.
    void AddGamepadHotkeyBox(QWidget* box);
    // Puts the games section into its expander and shows the expander; the page owns it.
    void AddGamesSection(QWidget* section);
    Expander* GamesExpander() const { return m_gamesExpander; }

    // The newer version the update check found (none: the update line is hidden).
    void SetLatestVersion(const std::optional<QString>& version);
    // Runs when the update line's link is clicked.
    std::function<void()> OnUpdateClicked;

    // Shows the panel of the stored mode (the translator panel is prepared on its first showing).
    void UpdateModeDependentSections(bool animate);

    AppModeSwitcher* ModeSwitcher() const { return m_modeSwitcher; }
    AnimatedPanelSwitcher* PanelSwitcher() const { return m_panels; }
    QWidget* TranslatorSettingsPanel() const { return m_translatorPanel; }
    QWidget* DictionarySettingsPanel() const { return m_dictionaryPanel; }
    OcrLanguagePicker* OcrPicker() const { return m_ocrPicker; }
    TranslateToLanguagePicker* TranslateToPicker() const { return m_translateTo; }
    TranslationEngineSection* EngineSection() const { return m_engine; }
    AutostartToggle* Autostart() const { return m_autostart; }
    QCheckBox* SaveWordsSwitch() const { return m_saveWords; }
    QWidget* GamepadNavigationCard() const { return m_gamepadCard; }
    QCheckBox* GamepadNavigationSwitch() const { return m_gamepadNavigation; }
    Expander* StorageExpander() const { return m_storageExpander; }
    // Created on the storage section's first expansion.
    StorageUsageView* StorageUsage() const { return m_storage; }
    RatingControl* Rating() const { return m_rating; }
    QWidget* UpdateLine() const { return m_updateLine; }
    QLabel* VersionText() const { return m_version; }
    QPushButton* LicensesButton() const { return m_licenses; }

    // The rating flow of a clicked star.
    void OnRatingChanged(int stars);

private:
    QWidget* BuildModeSection();
    QWidget* BuildLanguagesSection();
    QWidget* BuildHotkeysSection();
    QWidget* BuildGeneralSection();
    QWidget* BuildStorageSection();
    QWidget* BuildAboutSection();
    void OnStorageExpandedChanged(bool expanded);

    SettingsViewServices m_services;
    SettingsController& m_settings;
    SettingsObservable* m_source;
    Components::BindingTable m_bindings;
    AppModeSwitcher* m_modeSwitcher = nullptr;
    AnimatedPanelSwitcher* m_panels = nullptr;
    QWidget* m_translatorPanel = nullptr;
    QWidget* m_dictionaryPanel = nullptr;
    OcrLanguagePicker* m_ocrPicker = nullptr;
    TranslateToLanguagePicker* m_translateTo = nullptr;
    TranslationEngineSection* m_engine = nullptr;
    AutostartToggle* m_autostart = nullptr;
    QCheckBox* m_saveWords = nullptr;
    QWidget* m_gamepadCard = nullptr;
    QVBoxLayout* m_gamepadLayout = nullptr;
    QCheckBox* m_gamepadNavigation = nullptr;
    Expander* m_gamesExpander = nullptr;
    Expander* m_storageExpander = nullptr;
    StorageUsageView* m_storage = nullptr;
    RatingControl* m_rating = nullptr;
    QWidget* m_updateLine = nullptr;
    QLabel* m_updateText = nullptr;
    QLabel* m_version = nullptr;
    QPushButton* m_licenses = nullptr;
    bool m_modeShown = false;
};

}  // namespace Lexiwand::Core::Settings::Views
