/*
 * Runs an export of saved words inside one dialog that moves between three stacked panels:
 * options, progress and result. The constructor builds the widgets, binds them to a shared view
 * model and opens on the options. The Export button starts a coroutine that asks for a file, shows
 * the progress panel while the view model works, and ends on the result panel, or back on the
 * options after a failure or a cancellation. A cancellation source held in a member marks a run in
 * progress; closing or destroying the dialog cancels through it. The result buttons work from the
 * outcome that run stored.
 */
#include "Core/SavedWords/Views/ExportDialog.h"

#include "Components/DialogHost.h"
#include "Core/SavedWords/ViewModels/ExportViewModel.h"
#include "Core/Settings/SettingsController.h"
#include "Platform/AppHandles.h"
#include "Platform/CrashReporting.h"
#include "Platform/Exceptions.h"
#include "Platform/StringFormat.h"
#include "Platform/Tasks.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace Lexiwand::Core::SavedWords::Views {

using Platform::LocalizedText;

using Export::ExportKind;
using ViewModels::ExportViewModel;

namespace {

// An information bar: a framed label that takes space only while shown.
QLabel* NewBar(QWidget* parent, const char* objectName) {
    auto* bar = new QLabel(parent);
    bar->setObjectName(QString::fromLatin1(objectName));
    bar->setWordWrap(true);
    bar->setFrameShape(QFrame::StyledPanel);
    bar->setMargin(8);
    // Selectable text lets the user copy an error or a warning out of the bar.
    bar->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bar->hide();
    return bar;
}

// Shows the picker and returns the first chosen path, or nothing when it was dismissed, deleted or
// left without a selection. It is the initial value of m_filePicker, which PickFileAsync calls.
Platform::Task<std::optional<QString>> ShowPickerAsync(QFileDialog* picker) {
    QPointer<QFileDialog> guard(picker);
    const int code = co_await Components::DialogHost::OpenNowAsync(picker);
    // The guard is tested before selectedFiles() because the picker is a child of the export
    // dialog and can be deleted with it while this coroutine waits.
    if (code != QDialog::Accepted || !guard || guard->selectedFiles().isEmpty()) co_return std::nullopt;
    co_return guard->selectedFiles().constFirst();
}

}  // namespace

// Takes the settings from the shared controller and leaves everything else to the constructor
// below, which accepts any controller.
ExportDialog::ExportDialog(ExportKind kind, std::vector<ViewModels::CardViewModelPtr> selected,
                           std::vector<ViewModels::CardViewModelPtr> listed, bool selectionOnly, QWidget* parent)
    : ExportDialog(Settings::SettingsController::Instance(), kind, std::move(selected), std::move(listed), selectionOnly,
                   parent) {}

// The order of the body matters: BindViewModel writes to controls that BuildView creates, and
// SetScope ends in UpdateOptions, which touches the option widgets. The panel is chosen last, once
// every widget it shows or hides exists.
ExportDialog::ExportDialog(Settings::SettingsController& settings, ExportKind kind,
                           std::vector<ViewModels::CardViewModelPtr> selected,
                           std::vector<ViewModels::CardViewModelPtr> listed, bool selectionOnly, QWidget* parent)
    : QDialog(parent),
      m_vm(std::make_shared<ExportViewModel>(settings, kind, std::move(selected), std::move(listed))),
      m_filePicker(ShowPickerAsync) {
    BuildView();
    BindViewModel();
    // The selection can be the scope only when something is selected.
    const bool anySelected = m_vm->SelectionCount() > 0;
    m_scopeSelected->setEnabled(anySelected);
    const bool startOnSelection = selectionOnly && anySelected;
    // A request for the selection falls back to the listed words when nothing is selected:
    // selectionOnly = true with 0 selected cards starts on the list. Checking the button next
    // emits toggled, which sets the same scope again without further effect.
    SetScope(startOnSelection);
    (startOnSelection ? m_scopeSelected : m_scopeListed)->setChecked(true);
    ShowPanel(Panel::Options);
}

// Asks a running export to stop. ExportAsync keeps its own references to the view model and the
// cancellation source, so it can finish after this object is gone.
ExportDialog::~ExportDialog() {
    if (m_cancellation) m_cancellation->Cancel();
}

// The title depends on the format alone, so the options, the progress panel and the file picker
// share it; the result panel sets its own.
QString ExportDialog::Title() const {
    switch (m_vm->Format()) {
    case ExportKind::AnkiPackage: return LocalizedText("ExportDialog_Title_AnkiDeck", "Export Anki deck");
    case ExportKind::QuizletLines: return LocalizedText("ExportDialog_Title_Quizlet", "Export for Quizlet");
    default: return LocalizedText("ExportDialog_Title_WordList", "Export word list");
    }
}

// Puts the three panels above one button row in the same layout. All of them exist from the start
// and ShowPanel decides which is visible, so a widget of a hidden panel can be filled in at any
// time.
void ExportDialog::BuildView() {
    auto* layout = new QVBoxLayout(this);
    m_optionsArea = new QScrollArea(this);
    // Lets the panel follow the width of the scroll area, so its wrapped labels reflow instead of
    // being cut off.
    m_optionsArea->setWidgetResizable(true);
    m_optionsArea->setFrameShape(QFrame::NoFrame);
    m_optionsPanel = BuildOptionsPanel();
    m_optionsArea->setWidget(m_optionsPanel);
    layout->addWidget(m_optionsArea);
    m_progressPanel = BuildProgressPanel();
    layout->addWidget(m_progressPanel);
    m_resultPanel = BuildResultPanel();
    layout->addWidget(m_resultPanel);

    m_buttons = new QDialogButtonBox(this);
    // Export runs inside the dialog, so its button must not accept (close) it.
    m_exportButton =
        m_buttons->addButton(LocalizedText("ExportDialog_ExportButton", "Export"), QDialogButtonBox::ActionRole);
    m_exportButton->setDefault(true);
    m_closeButton =
        m_buttons->addButton(LocalizedText("ExportDialog_CancelButton", "Cancel"), QDialogButtonBox::RejectRole);
    // A click handler cannot await, so the coroutine is started detached under a name that
    // identifies it.
    connect(m_exportButton, &QPushButton::clicked, this,
            [this] { Platform::FireAndForget(ExportAsync(), QStringLiteral("ExportDialog.Export")); });
    // The reject path ends in done(), which also cancels a run that is waiting for its file.
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(m_buttons);
    resize(480, sizeHint().height());
}

QWidget* ExportDialog::BuildOptionsPanel() {
    // Created without a parent because the scroll area takes ownership of it in setWidget.
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);

    layout->addWidget(new QLabel(LocalizedText("ExportDialog_Scope_Header", "Words to export"), panel));
    m_scopeSelected = new QRadioButton(panel);
    m_scopeListed = new QRadioButton(panel);
    // The counts are written once, while the panel is built, so the view model must already exist;
    // the constructor's initializer list creates it before BuildView runs.
    m_scopeSelected->setText(
        Platform::Format(LocalizedText("ExportDialog_Scope_Selected", "Selected words ({0})"), m_vm->SelectionCount()));
    m_scopeListed->setText(
        Platform::Format(LocalizedText("ExportDialog_Scope_Listed", "All listed words ({0})"), m_vm->ListedCount()));
    auto* scope = new QButtonGroup(panel);
    scope->addButton(m_scopeSelected);
    scope->addButton(m_scopeListed);
    layout->addWidget(m_scopeSelected);
    layout->addWidget(m_scopeListed);
    // Switching the scope makes both radio buttons emit toggled, one with false and one with true.
    // Only the button that turned on acts, so a switch sets the scope once.
    connect(m_scopeSelected, &QRadioButton::toggled, this, [this](bool on) {
        if (on) SetScope(true);
    });
    connect(m_scopeListed, &QRadioButton::toggled, this, [this](bool on) {
        if (on) SetScope(false);
    });

    m_ankiOptions = new QWidget(panel);
    auto* anki = new QVBoxLayout(m_ankiOptions);
    anki->setContentsMargins(0, 8, 0, 0);
    m_wordAudio = new QCheckBox(LocalizedText("ExportDialog_WordAudio", "Include word audio"), m_ankiOptions);
    m_reverseCards = new QCheckBox(LocalizedText("ExportDialog_ReverseCards", "Add reverse cards"), m_ankiOptions);
    anki->addWidget(m_wordAudio);
    anki->addWidget(m_reverseCards);
    anki->addWidget(new QLabel(LocalizedText("ExportDialog_Screenshots", "Screenshots"), m_ankiOptions));
    m_screenshots = new QComboBox(m_ankiOptions);
    // In the order of the stored values: whole, sentence, none.
    m_screenshots->addItem(LocalizedText("ExportDialog_Screenshot_Whole", "Whole screenshot"));
    m_screenshots->addItem(LocalizedText("ExportDialog_Screenshot_Sentence", "Sentence only"));
    m_screenshots->addItem(LocalizedText("ExportDialog_Screenshot_None", "No screenshots"));
    anki->addWidget(m_screenshots);
    layout->addWidget(m_ankiOptions);

    m_formatHint = new QLabel(panel);
    m_formatHint->setWordWrap(true);
    layout->addWidget(m_formatHint);
    m_incompleteNotice = NewBar(panel, "IncompleteNotice");
    layout->addWidget(m_incompleteNotice);
    // The error bar belongs to the options panel, so a failed export shows its message beside the
    // settings the user can change before trying again.
    m_errorBar = NewBar(panel, "ErrorBar");
    layout->addWidget(m_errorBar);
    layout->addStretch(1);
    return panel;
}

// Has a cancel button of its own, because ShowPanel hides the one in the button row during an
// export. This one stops the export and leaves the dialog open.
QWidget* ExportDialog::BuildProgressPanel() {
    auto* panel = new QWidget(this);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    m_progressStage = new QLabel(panel);
    m_progressStage->setWordWrap(true);
    m_progressBar = new QProgressBar(panel);
    m_progressBar->setTextVisible(false);
    m_progressText = new QLabel(panel);
    m_progressCancel = new QPushButton(LocalizedText("ExportDialog_Progress_CancelButton", "Cancel"), panel);
    connect(m_progressCancel, &QPushButton::clicked, this, &ExportDialog::CancelExport);
    layout->addWidget(m_progressStage);
    layout->addWidget(m_progressBar);
    auto* row = new QHBoxLayout;
    row->addWidget(m_progressText, 1);
    row->addWidget(m_progressCancel);
    layout->addLayout(row);
    return panel;
}

// Builds the result widgets without their data; ShowPanel fills in the summary, the path and the
// warning once an outcome exists. Only the Quizlet instructions are fixed text and are set here.
QWidget* ExportDialog::BuildResultPanel() {
    auto* panel = new QWidget(this);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    m_summary = new QLabel(panel);
    m_summary->setWordWrap(true);
    m_pathText = new QLabel(panel);
    m_pathText->setWordWrap(true);
    m_pathText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_warningBar = NewBar(panel, "WarningBar");
    m_quizletBar = NewBar(panel, "QuizletBar");
    m_quizletBar->setText(LocalizedText("ExportDialog_QuizletBar_Message",
                                        "In Quizlet, create a set, choose Import and paste the copied text."));
    layout->addWidget(m_summary);
    layout->addWidget(m_pathText);
    layout->addWidget(m_warningBar);
    layout->addWidget(m_quizletBar);
    auto* row = new QHBoxLayout;
    m_openFile = new QPushButton(LocalizedText("ExportDialog_OpenFileButton", "Open file"), panel);
    m_showInFolder = new QPushButton(LocalizedText("ExportDialog_ShowInFolderButton", "Show in folder"), panel);
    m_copy = new QPushButton(LocalizedText("ExportDialog_CopyButton", "Copy for Quizlet"), panel);
    connect(m_openFile, &QPushButton::clicked, this, &ExportDialog::OpenFile);
    connect(m_showInFolder, &QPushButton::clicked, this, &ExportDialog::ShowInFolder);
    connect(m_copy, &QPushButton::clicked, this, &ExportDialog::CopyForQuizlet);
    row->addWidget(m_openFile);
    row->addWidget(m_showInFolder);
    row->addWidget(m_copy);
    row->addStretch(1);
    layout->addLayout(row);
    return panel;
}

// Joins the controls and the view model in both directions. An edit goes to the view model, whose
// change notification may set the control again; setting a value it already has emits no signal,
// so the round trip stops there. The connections use the dialog as context and end with it, so a
// view model kept alive by a running export no longer reaches these widgets.
void ExportDialog::BindViewModel() {
    ExportViewModel* vm = m_vm.get();
    auto refreshProgress = [this, vm] {
        // The range goes first because a progress bar ignores a value outside its current range:
        // with the maximum still at 10, a value of 20 would be dropped.
        m_progressBar->setRange(0, vm->ProgressMaximum());  // 0..0 shows a busy bar
        m_progressBar->setValue(vm->IsProgressIndeterminate() ? 0 : vm->ProgressValue());
        m_progressStage->setText(vm->ProgressStage());
        m_progressText->setText(vm->ProgressText());
    };
    refreshProgress();
    connect(vm, &ExportViewModel::PropertyChanged, this, [this, vm, refreshProgress](const QString& name) {
        // The prefix covers every progress property by name, such as ProgressStage and
        // ProgressText. One refresh rewrites the whole panel whichever of them changed.
        if (name.startsWith(u"Progress") || name == u"IsProgressIndeterminate") refreshProgress();
        else if (name == u"IncludeWordAudios") m_wordAudio->setChecked(vm->IncludeWordAudios());
        else if (name == u"IncludeReverseCards") m_reverseCards->setChecked(vm->IncludeReverseCards());
        else if (name == u"ScreenshotMode") m_screenshots->setCurrentIndex(vm->ScreenshotMode());
    });
    m_wordAudio->setChecked(vm->IncludeWordAudios());
    m_reverseCards->setChecked(vm->IncludeReverseCards());
    // The index is the stored value itself, so a value outside the three entries is pulled to the
    // nearest one: 5 selects entry 2 and -1 selects entry 0. This happens before the change
    // signals are connected, so opening the dialog does not write the clamped value back.
    m_screenshots->setCurrentIndex(std::clamp(vm->ScreenshotMode(), 0, 2));
    connect(m_wordAudio, &QCheckBox::toggled, this, [vm](bool on) { vm->SetIncludeWordAudios(on); });
    connect(m_reverseCards, &QCheckBox::toggled, this, [vm](bool on) { vm->SetIncludeReverseCards(on); });
    connect(m_screenshots, &QComboBox::currentIndexChanged, this, [vm](int index) {
        // The combo box reports -1 when it has no current entry, which is not a mode to store.
        if (index >= 0) vm->SetScreenshotMode(index);
    });
}

// The scope is set first because UpdateOptions reads the incomplete count from the view model, and
// the notice has to describe the words now in scope.
void ExportDialog::SetScope(bool selectionOnly) {
    m_vm->SetSelectionOnly(selectionOnly);
    UpdateOptions();
}

// Shows what applies to the format: Anki gets its own options and the notice about incomplete
// words, the other two get a line explaining their file.
void ExportDialog::UpdateOptions() {
    const ExportKind format = m_vm->Format();
    m_ankiOptions->setVisible(format == ExportKind::AnkiPackage);
    if (format == ExportKind::QuizletLines)
        m_formatHint->setText(
            LocalizedText("ExportDialog_QuizletFormatHint",
                          "Each line holds the word, a tab and its translation, as Quizlet imports them."));
    else if (format == ExportKind::WordList)
        m_formatHint->setText(LocalizedText("ExportDialog_WordListFormatHint", "One word per line, as it was saved."));
    m_formatHint->setVisible(format != ExportKind::AnkiPackage);
    // Counted for Anki only; the other formats use 0, which keeps the notice hidden. A count of 1
    // takes the singular sentence, while 3 puts the number into the plural one.
    const int incomplete = format == ExportKind::AnkiPackage ? m_vm->IncompleteCount() : 0;
    if (incomplete > 0)
        m_incompleteNotice->setText(
            incomplete == 1 ? LocalizedText("CardPreparation_Incomplete_MessageOne",
                                            "1 word lacks some data, which is looked up before it is exported.")
                            : Platform::Format(LocalizedText("CardPreparation_Incomplete_Message",
                                                             "{0} words lack some data, which is looked up before they are exported."),
                                               incomplete));
    m_incompleteNotice->setVisible(incomplete > 0);
}

// Sets titles, buttons and texts for the panel, then makes exactly one of the three visible.
// Panel::Result reads m_outcome, so ExportAsync stores the outcome before it asks for that panel.
void ExportDialog::ShowPanel(Panel panel) {
    m_panel = panel;
    switch (panel) {
    case Panel::Options:
        setWindowTitle(Title());
        m_exportButton->setText(LocalizedText("ExportDialog_ExportButton", "Export"));
        m_exportButton->setVisible(true);
        m_exportButton->setEnabled(true);
        m_closeButton->setText(LocalizedText("ExportDialog_CancelButton", "Cancel"));
        m_closeButton->setVisible(true);
        break;
    case Panel::Progress:
        setWindowTitle(Title());
        // Removes the message of an earlier attempt. The options case leaves the bar alone, so an
        // attempt that is cancelled returns to options without an old error.
        m_errorBar->hide();
        m_exportButton->setVisible(false);
        m_closeButton->setVisible(false);
        // CancelExport disables this button, so each new run has to enable it again.
        m_progressCancel->setEnabled(true);
        break;
    case Panel::Result: {
        const ExportKind format = m_vm->Format();
        setWindowTitle(LocalizedText("ExportDialog_Finished_Title", "Export finished"));
        m_exportButton->setVisible(false);
        // The same button that cancelled the options now reads Done. It still rejects the dialog,
        // so the dialog's result code does not tell whether an export succeeded.
        m_closeButton->setText(LocalizedText("ExportDialog_DoneButton", "Done"));
        m_closeButton->setVisible(true);
        m_summary->setText(Platform::Format(LocalizedText("ExportDialog_Finished_Summary", "{0} words exported."),
                                            m_outcome->WordCount));
        m_pathText->setText(QDir::toNativeSeparators(m_outcome->FilePath));
        if (m_outcome->IncompleteCount > 0)
            m_warningBar->setText(
                Platform::Format(LocalizedText("CardPreparation_WentOutIncomplete", "{0} of them went out incomplete."),
                                 m_outcome->IncompleteCount));
        // The text is replaced only for a count above 0, so visibility, not the text, decides
        // whether a warning applies.
        m_warningBar->setVisible(m_outcome->IncompleteCount > 0);
        m_quizletBar->setVisible(format == ExportKind::QuizletLines);
        m_copy->setVisible(format == ExportKind::QuizletLines);
        // Opening the file is the natural next step except for Quizlet, where copying is.
        const bool openIsAccent = format != ExportKind::QuizletLines;
        m_openFile->setProperty("accent", openIsAccent);
        // The default is taken from the hidden export button and given to the natural next step,
        // so Enter opens the file, or copies the text for Quizlet.
        m_exportButton->setDefault(false);
        m_openFile->setDefault(openIsAccent);
        m_copy->setDefault(!openIsAccent);
        break;
    }
    }
    m_optionsArea->setVisible(panel == Panel::Options);
    m_progressPanel->setVisible(panel == Panel::Progress);
    m_resultPanel->setVisible(panel == Panel::Result);
}

void ExportDialog::ShowError(const QString& message) {
    m_errorBar->setText(
        Platform::Format(LocalizedText("ExportDialog_Error_Message", "The export failed: {0}"), message));
    m_errorBar->show();
}

// Limits the options area each time the dialog is shown, when the size of the window behind it is
// known. Taller options scroll, which leaves room for the button row.
void ExportDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    const QWidget* host = parentWidget() ? parentWidget()->window() : this;
    // Leaves 240 pixels of the host window for the rest but never goes below 240 for the options:
    // a host 900 high allows 660, and one 400 high allows 240 rather than 160. Without a parent
    // the dialog measures itself.
    m_optionsArea->setMaximumHeight(std::max(240, host->height() - 240));
}

// Accepting and rejecting both pass through here, so closing the dialog by button or Escape
// cancels the run. The source stays in place; ExportAsync checks it after the picker returns and
// clears it.
void ExportDialog::done(int result) {
    if (m_cancellation) m_cancellation->Cancel();
    QDialog::done(result);
}

// Prepares a save dialog owned by this one, with folder, name and file type filled in.
// PickFileAsync shows it and schedules its deletion.
QFileDialog* ExportDialog::CreateFilePicker() {
    const QString extension = m_vm->FileExtension();
    auto* picker = new QFileDialog(this, Title());
    picker->setAcceptMode(QFileDialog::AcceptSave);
    picker->setFileMode(QFileDialog::AnyFile);
    // The extension carries its leading dot, which the filter needs and the default suffix must
    // not have: ".txt" becomes the suffix "txt" and the filter "*.txt".
    picker->setDefaultSuffix(extension.mid(1));
    picker->setNameFilter(QStringLiteral("*") + extension);
    picker->setLabelText(QFileDialog::Accept, LocalizedText("ExportDialog_FilePicker_CommitButton", "Export"));
    // A folder that exists: the dialog would otherwise open in the working directory.
    QString folder = m_vm->LastExportFolder().value_or(QString());
    // Tries the last export folder, then the documents folder, then the home directory. A
    // remembered folder that has since been deleted or unmounted fails the isDir test and is
    // passed over.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
    picker->setDirectory(folder);
    picker->selectFile(ExportViewModel::SuggestedFileName() + extension);
    return picker;
}

// Returns the chosen path with the right extension, or nothing. Everything it needs from the
// dialog is copied before the wait, and no member is touched afterwards, because the dialog may be
// deleted while the picker is open.
Platform::Task<std::optional<QString>> ExportDialog::PickFileAsync() {
    QPointer<QFileDialog> picker = CreateFilePicker();
    const QString extension = m_vm->FileExtension();
    FilePicker show = m_filePicker;
    std::optional<QString> path = co_await show(picker);
    // The pointer is null when the picker went away together with its parent dialog.
    if (picker) picker->deleteLater();
    if (!path || path->isEmpty()) co_return std::nullopt;
    co_return WithExtension(*path, extension);
}

// One export from click to result. After each wait it checks that the dialog still exists before
// touching a member, and relies on local copies until then. Every path on which the dialog
// survives clears m_cancellation, which is what permits the next run.
Platform::Task<void> ExportDialog::ExportAsync() {
    // A second click does nothing. The cancellation source is set from the start, so it also
    // covers the time the picker is open, when the panel is still Options.
    if (m_cancellation || m_panel != Panel::Options) co_return;
    QPointer<ExportDialog> self(this);
    // The view model and the cancellation live on while the export ends, even when the dialog is
    // deleted under it.
    std::shared_ptr<ExportViewModel> vm = m_vm;
    auto cancellation = std::make_shared<Platform::CancellationTokenSource>();
    m_cancellation = cancellation;
    m_exportButton->setEnabled(false);

    std::optional<QString> path = co_await PickFileAsync();
    if (!self) co_return;
    // A dialog closed while its picker was open exports nothing.
    if (!path || cancellation->IsCancellationRequested()) {
        // The options panel never left the screen on this path, so restoring the button is enough
        // to allow another attempt.
        m_cancellation.reset();
        m_exportButton->setEnabled(true);
        co_return;
    }
    ShowPanel(Panel::Progress);
    std::optional<ViewModels::ExportOutcome> outcome;
    std::exception_ptr failure;
    try {
        outcome = co_await vm->ExportAsync(*path, cancellation->Token());
    } catch (...) {
        // The exception is kept rather than handled here, so the check for a deleted dialog comes
        // before anything is shown.
        failure = std::current_exception();
    }
    if (!self) co_return;
    m_cancellation.reset();
    if (outcome) {
        m_outcome = std::move(outcome);
        ShowPanel(Panel::Result);
        co_return;
    }
    // Without an outcome there is a failure to rethrow below. The panel is switched before
    // ShowError so that the message appears on visible options.
    ShowPanel(Panel::Options);
    // Only the user's own cancellation ends quietly; a time-out inside the export is a failure.
    bool canceled = false;
    // Rethrowing is how the type of a stored exception is found. An OperationCanceled counts as
    // the user's only when this run's own source was cancelled; one raised for another reason
    // leaves canceled false and is shown and reported.
    try {
        std::rethrow_exception(failure);
    } catch (const Platform::OperationCanceled&) {
        canceled = cancellation->IsCancellationRequested();
    } catch (...) {
    }
    if (canceled) co_return;
    ShowError(Platform::MessageOf(failure));
    Platform::CrashReporting::CaptureException(failure, QStringLiteral("ExportDialog.Export"), true);
}

// Only requests the stop. The progress panel stays until the export returns and ExportAsync
// switches panels, and the disabled button prevents a second request meanwhile.
void ExportDialog::CancelExport() {
    if (!m_cancellation) return;
    m_progressCancel->setEnabled(false);
    // Set through the view model rather than on the label, because the next progress refresh
    // copies the stage from there and would overwrite a text set directly.
    m_vm->SetProgressStage(LocalizedText("ExportDialog_Progress_Cancelling", "Cancelling…"));
    m_cancellation->Cancel();
}

namespace {
// A failure of a result button is reported and otherwise ignored.
template <typename Fn>
void ReportFailures(const char* source, Fn fn) {
    // Everything is caught because these functions run as Qt slots, and an exception must not
    // travel back through Qt's signal delivery.
    try {
        fn();
    } catch (...) {
        Platform::CrashReporting::CaptureException(std::current_exception(), QString::fromLatin1(source), true);
    }
}
}  // namespace

void ExportDialog::OpenFile() {
    if (!m_outcome) return;
    ReportFailures("ExportDialog.OpenFile", [&] {
        // openUrl reports failure by returning false; throwing turns that into the same report as
        // any other error. fromLocalFile escapes the path, so spaces or a # in a file name
        // survive.
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(m_outcome->FilePath)))
            throw Platform::IoError(QStringLiteral("No program opens %1").arg(m_outcome->FilePath));
    });
}

void ExportDialog::ShowInFolder() {
    if (!m_outcome) return;
    // Desktops differ in how a file manager is asked to select a file; opening its folder works everywhere.
    ReportFailures("ExportDialog.ShowInFolder", [&] {
        // For /data/words.txt this is /data.
        const QString folder = QFileInfo(m_outcome->FilePath).absolutePath();
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
            throw Platform::IoError(QStringLiteral("No program opens %1").arg(folder));
    });
}

// Copies what was written to disk by reading the exported file back, so a file moved or deleted
// since then ends in a report and leaves the clipboard unchanged.
void ExportDialog::CopyForQuizlet() {
    if (!m_outcome) return;
    ReportFailures("ExportDialog.CopyForQuizlet", [&] {
        QFile file(m_outcome->FilePath);
        if (!file.open(QIODevice::ReadOnly)) throw Platform::IoError(file.errorString() + QStringLiteral(": ") + m_outcome->FilePath);
        QGuiApplication::clipboard()->setText(QString::fromUtf8(file.readAll()));
        // Reached only after the text is on the clipboard, so the label confirms a copy that took
        // place.
        m_copy->setText(LocalizedText("ExportDialog_CopiedButton", "Copied"));
    });
}

// Appends the extension unless the path already ends with it in any letter case: with ".txt",
// "Words.TXT" stays as it is, while "words.csv" becomes "words.csv.txt" because another ending is
// not replaced.
QString ExportDialog::WithExtension(const QString& path, const QString& extension) {
    return path.endsWith(extension, Qt::CaseInsensitive) ? path : path + extension;
}

}  // namespace Lexiwand::Core::SavedWords::Views
