#pragma once
// The export dialog of the saved-words page: an Anki package, Quizlet lines or a word list of the
// selected or of every listed card. One dialog shows three panels in turn: the options (scope,
// Anki options or a format hint, an error bar after a failed try), the progress of the running
// export with its cancel button, and the result (summary, path, open / show in folder / copy for
// Quizlet). Export keeps the dialog open; a cancelled or failed export returns to the options.
// Closing the dialog in any way cancels a running export.
//
// Made by the page's dialog factory as `new ExportDialog(kind, selected, listed, selectionOnly,
// parent)` and shown through DialogHost. UI thread only.

#include "Core/SavedWords/Export/ExportKind.h"
#include "Core/SavedWords/ViewModels/ExportOutcome.h"
#include "Core/SavedWords/ViewModels/GroupInfoList.h"
#include "Platform/CancellationToken.h"
#include "Platform/Task.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFileDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QWidget;

namespace Lexiwand::Core::Settings {
class SettingsController;
}
namespace Lexiwand::Core::SavedWords::ViewModels {
class ExportViewModel;
}

namespace Lexiwand::Core::SavedWords::Views {

class ExportDialog : public QDialog {
    Q_OBJECT
public:
    enum class Panel { Options, Progress, Result };
    // Chooses the target file; none when the user chose nothing.
    using FilePicker = std::function<Platform::Task<std::optional<QString>>(QFileDialog* picker)>;

    ExportDialog(Export::ExportKind kind, std::vector<ViewModels::CardViewModelPtr> selected,
                 std::vector<ViewModels::CardViewModelPtr> listed, bool selectionOnly, QWidget* parent = nullptr);
    ExportDialog(Settings::SettingsController& settings, Export::ExportKind kind,
                 std::vector<ViewModels::CardViewModelPtr> selected, std::vector<ViewModels::CardViewModelPtr> listed,
                 bool selectionOnly, QWidget* parent = nullptr);
    ~ExportDialog() override;

    ViewModels::ExportViewModel& ViewModel() const { return *m_vm; }
    Panel CurrentPanel() const { return m_panel; }
    const std::optional<ViewModels::ExportOutcome>& Outcome() const { return m_outcome; }
    bool IsExporting() const { return m_cancellation != nullptr; }

    // Replaces how the save picker is shown (it is set up before); the default opens it and
    // awaits the user's choice.
    void SetFilePicker(FilePicker picker) { m_filePicker = std::move(picker); }
    // The save picker as Export shows it: suggested name, extension, folder, commit text.
    QFileDialog* CreateFilePicker();
    // `path` with `extension` appended unless it already ends with it (in any case).
    static QString WithExtension(const QString& path, const QString& extension);

    // The Export button: picks a file and runs the export; completes when the export has ended.
    Platform::Task<void> ExportAsync();
    // The progress panel's cancel button.
    void CancelExport();
    // Result buttons; each does nothing without an outcome.
    void OpenFile();
    void ShowInFolder();
    void CopyForQuizlet();

    // Widgets, for tests and the page's styling.
    QRadioButton* SelectedScope() const { return m_scopeSelected; }
    QRadioButton* ListedScope() const { return m_scopeListed; }
    QWidget* OptionsPanel() const { return m_optionsPanel; }
    QWidget* ProgressPanel() const { return m_progressPanel; }
    QWidget* ResultPanel() const { return m_resultPanel; }
    QWidget* AnkiOptions() const { return m_ankiOptions; }
    QCheckBox* WordAudioBox() const { return m_wordAudio; }
    QCheckBox* ReverseCardsBox() const { return m_reverseCards; }
    QComboBox* ScreenshotChoice() const { return m_screenshots; }
    QLabel* FormatHint() const { return m_formatHint; }
    QLabel* IncompleteNotice() const { return m_incompleteNotice; }
    QLabel* ErrorBar() const { return m_errorBar; }
    QProgressBar* ProgressBar() const { return m_progressBar; }
    QLabel* ProgressStageText() const { return m_progressStage; }
    QLabel* ProgressCountText() const { return m_progressText; }
    QPushButton* ProgressCancelButton() const { return m_progressCancel; }
    QPushButton* ExportButton() const { return m_exportButton; }
    QPushButton* CloseButton() const { return m_closeButton; }
    QLabel* Summary() const { return m_summary; }
    QLabel* PathText() const { return m_pathText; }
    QLabel* WarningBar() const { return m_warningBar; }
    QLabel* QuizletBar() const { return m_quizletBar; }
    QPushButton* OpenFileButton() const { return m_openFile; }
    QPushButton* ShowInFolderButton() const { return m_showInFolder; }
    QPushButton* CopyButton() const { return m_copy; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildView();
    QWidget* BuildOptionsPanel();
    QWidget* BuildProgressPanel();
    QWidget* BuildResultPanel();
    void BindViewModel();
    void SetScope(bool selectionOnly);
    void UpdateOptions();
    void ShowPanel(Panel panel);
    void ShowError(const QString& message);
    QString Title() const;
    Platform::Task<std::optional<QString>> PickFileAsync();

    std::shared_ptr<ViewModels::ExportViewModel> m_vm;
    Panel m_panel = Panel::Options;
    std::shared_ptr<Platform::CancellationTokenSource> m_cancellation;
    std::optional<ViewModels::ExportOutcome> m_outcome;
    FilePicker m_filePicker;

    QScrollArea* m_optionsArea = nullptr;
    QWidget* m_optionsPanel = nullptr;
    QWidget* m_progressPanel = nullptr;
    QWidget* m_resultPanel = nullptr;
    QRadioButton* m_scopeSelected = nullptr;
    QRadioButton* m_scopeListed = nullptr;
    QWidget* m_ankiOptions = nullptr;
    QCheckBox* m_wordAudio = nullptr;
    QCheckBox* m_reverseCards = nullptr;
    QComboBox* m_screenshots = nullptr;
    QLabel* m_formatHint = nullptr;
    QLabel* m_incompleteNotice = nullptr;
    QLabel* m_errorBar = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_progressStage = nullptr;
    QLabel* m_progressText = nullptr;
    QPushButton* m_progressCancel = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    QPushButton* m_exportButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_pathText = nullptr;
    QLabel* m_warningBar = nullptr;
    QLabel* m_quizletBar = nullptr;
    QPushButton* m_openFile = nullptr;
    QPushButton* m_showInFolder = nullptr;
    QPushButton* m_copy = nullptr;
};

}  // namespace Lexiwand::Core::SavedWords::Views
