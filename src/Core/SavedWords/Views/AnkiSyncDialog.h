#pragma once
// The dialog that syncs the saved words into a running Anki. It checks the AnkiConnect connection
// on opening (and again on the re-check button or a new port) and says what is missing, shows the
// sync options with the pending counts, runs a synchronisation with progress (cancellable), shows
// its outcome, and offers two tools: resetting the card templates in Anki and opening Anki's
// browser on the notes of deleted words. Panels: options (with an error bar over it), progress,
// result; the dialog stays open across them. Closing it cancels a running synchronisation.
// Show it through Components::DialogHost. UI thread only; the service and the settings must outlive it.

#include "Core/SavedWords/Sync/AnkiConnectStatus.h"
#include "Platform/CancellationToken.h"
#include "Platform/Task.h"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;

namespace Lexiwand::Core::Settings {
class SettingsController;
}

namespace Lexiwand::Core::SavedWords::Sync {
class IAnkiSyncService;
struct AnkiSyncOutcome;
}  // namespace Lexiwand::Core::SavedWords::Sync

namespace Lexiwand::Core::SavedWords::ViewModels {
class AnkiSyncViewModel;
}

namespace Lexiwand::Core::SavedWords::Views {

class AnkiSyncDialog : public QDialog {
    Q_OBJECT
public:
    enum class Panel { Options, Progress, Result };

    AnkiSyncDialog(Sync::IAnkiSyncService& service, Settings::SettingsController& settings, QWidget* parent = nullptr);
    ~AnkiSyncDialog() override;

    // Checks the connection again, as the re-check button does.
    void CheckConnection();

    Panel CurrentPanel() const { return m_panel; }
    // The status of the last finished check; none before the first has finished or while one runs.
    std::optional<Sync::AnkiConnectStatus> Status() const { return m_checking ? std::nullopt : m_status; }
    bool IsChecking() const { return m_checking; }
    bool IsSyncRunning() const { return m_syncCancellation != nullptr; }
    ViewModels::AnkiSyncViewModel* ViewModel() const { return m_viewModel.get(); }

    QLabel* TitleText() const { return m_title; }
    QLabel* ErrorBar() const { return m_errorBar; }
    QScrollArea* OptionsArea() const { return m_optionsArea; }
    QLabel* StatusIcon() const { return m_statusIcon; }
    QProgressBar* CheckingIndicator() const { return m_checkingIndicator; }
    QLabel* StatusText() const { return m_statusText; }
    QLabel* RequirementsText() const { return m_requirements; }
    QPushButton* RecheckButton() const { return m_recheck; }
    QLineEdit* PortBox() const { return m_port; }
    QLabel* PendingText() const { return m_pending; }
    QLabel* IncompleteText() const { return m_incomplete; }
    QLabel* LastSyncedText() const { return m_lastSynced; }
    QCheckBox* WordAudiosBox() const { return m_wordAudios; }
    QCheckBox* ReverseCardsBox() const { return m_reverseCards; }
    QCheckBox* AnkiWebBox() const { return m_ankiWeb; }
    QComboBox* ScreenshotChoice() const { return m_screenshots; }
    QPushButton* ResetTemplatesButton() const { return m_resetTemplates; }
    QWidget* ResetConfirmation() const { return m_resetConfirmation; }
    QPushButton* ResetConfirmButton() const { return m_resetConfirm; }
    QLabel* ResetResultText() const { return m_resetResult; }
    QWidget* ProgressPanel() const { return m_progressPanel; }
    QLabel* StageText() const { return m_stage; }
    QProgressBar* ProgressBar() const { return m_progress; }
    QPushButton* CancelButton() const { return m_cancel; }
    QWidget* ResultPanel() const { return m_resultPanel; }
    QLabel* SummaryText() const { return m_summary; }
    QLabel* HintText() const { return m_hint; }
    QPushButton* ShowRemovedButton() const { return m_showRemoved; }
    QPushButton* PrimaryButton() const { return m_primary; }
    QPushButton* CloseButton() const { return m_close; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    static Platform::Task<void> CheckConnectionAsync(QPointer<AnkiSyncDialog> self);
    static Platform::Task<void> SyncAsync(QPointer<AnkiSyncDialog> self);
    static Platform::Task<void> ResetTemplatesAsync(QPointer<AnkiSyncDialog> self);
    static Platform::Task<void> ShowRemovedNotesAsync(QPointer<AnkiSyncDialog> self);

    QWidget* BuildOptionsPanel();
    QWidget* BuildConnectionRow();
    QWidget* BuildProgressPanel();
    QWidget* BuildResultPanel();
    void BindViewModel();
    void RefreshProgress();
    void ShowPanel(Panel panel);
    void ShowError(const QString& text);
    void ShowOutcome(const Sync::AnkiSyncOutcome& outcome);
    void OnPortEdited(const QString& text);
    void ApplyStatus(Sync::AnkiConnectStatus status);

    Sync::IAnkiSyncService& m_service;
    Settings::SettingsController& m_settings;
    std::unique_ptr<ViewModels::AnkiSyncViewModel> m_viewModel;
    std::optional<Sync::AnkiConnectStatus> m_status;
    bool m_checking = false;
    int m_checkGeneration = 0;  // only the newest check shows its answer
    std::shared_ptr<Platform::CancellationTokenSource> m_syncCancellation;
    Platform::CancellationTokenSource m_lifetime;  // cancelled when the dialog closes
    bool m_fillingPort = false;
    Panel m_panel = Panel::Options;

    QLabel* m_title = nullptr;
    QLabel* m_errorBar = nullptr;
    QScrollArea* m_optionsArea = nullptr;
    QLabel* m_statusIcon = nullptr;
    QProgressBar* m_checkingIndicator = nullptr;
    QLabel* m_statusText = nullptr;
    QLabel* m_requirements = nullptr;
    QPushButton* m_recheck = nullptr;
    QLineEdit* m_port = nullptr;
    QLabel* m_pending = nullptr;
    QLabel* m_incomplete = nullptr;
    QLabel* m_lastSynced = nullptr;
    QCheckBox* m_wordAudios = nullptr;
    QCheckBox* m_reverseCards = nullptr;
    QCheckBox* m_ankiWeb = nullptr;
    QComboBox* m_screenshots = nullptr;
    QPushButton* m_resetTemplates = nullptr;
    QWidget* m_resetConfirmation = nullptr;
    QPushButton* m_resetConfirm = nullptr;
    QLabel* m_resetResult = nullptr;
    QWidget* m_progressPanel = nullptr;
    QLabel* m_stage = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
    QWidget* m_resultPanel = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_hint = nullptr;
    QPushButton* m_showRemoved = nullptr;
    QPushButton* m_primary = nullptr;
    QPushButton* m_close = nullptr;
};

}  // namespace Lexiwand::Core::SavedWords::Views
