/*
 * Builds the dialog's three panels and drives them from four coroutines: connection check,
 * synchronisation, template reset and the lookup of removed notes. Button clicks start the
 * coroutines, which await the service, keep any exception, and return to the widgets only once the
 * dialog is known to exist still. A check ends in ApplyStatus, which decides whether syncing is
 * allowed; a synchronisation ends in the result panel, or back at the options with an error.
 * Option widgets and view model update each other through signals. Two cancellation sources are
 * shared: one per synchronisation, one for the time the dialog is open.
 */
#include "Core/SavedWords/Views/AnkiSyncDialog.h"

#include "Components/ThemeColors.h"
#include "Core/SavedWords/Sync/AnkiConnectException.h"
#include "Core/SavedWords/Sync/AnkiSyncTexts.h"
#include "Core/SavedWords/Sync/IAnkiSyncService.h"
#include "Core/SavedWords/ViewModels/AnkiSyncViewModel.h"
#include "Core/Settings/SettingsController.h"
#include "Helpers/Numeric.h"
#include "Platform/AppHandles.h"
#include "Platform/CrashReporting.h"
#include "Platform/Exceptions.h"
#include "Platform/ResourceLoader.h"
#include "Platform/StringFormat.h"
#include "Platform/Tasks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace Lexiwand::Core::SavedWords::Views {

using Platform::LocalizedText;

using Sync::AnkiConnectException;
using Sync::AnkiConnectStatus;

namespace {

// Has no default case: a value outside the listed ones leaves the switch and gives an empty line.
QString StatusLine(AnkiConnectStatus status) {
    switch (status) {
    case AnkiConnectStatus::NotReachable:
        return LocalizedText("AnkiSync_Status_NotReachable", "Anki is not reachable.");
    case AnkiConnectStatus::PermissionDenied:
        return LocalizedText("AnkiSync_Status_PermissionDenied", "Anki did not allow the connection.");
    case AnkiConnectStatus::Ready: return LocalizedText("AnkiSync_Status_Ready", "Connected to Anki.");
    case AnkiConnectStatus::Rejected: return LocalizedText("AnkiSync_Status_Rejected", "Anki refused the request.");
    case AnkiConnectStatus::ConnectionLost:
        return LocalizedText("AnkiSync_Status_ConnectionLost", "The connection to Anki was lost.");
    }
    return {};
}

// The status glyphs; their colours are the theme's success and caution colours.
constexpr char16_t kReadyGlyph = u'\u2713';
constexpr char16_t kCautionGlyph = u'\u26A0';

// Plain text format matters because some of these labels show messages from failures: with Qt's
// automatic detection, a text such as <b>x</b> would be rendered as markup instead of being shown
// as it is.
QLabel* WrappedLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

// The panels must be built before BindViewModel, which writes to their widgets, and the buttons
// before ShowPanel, which sets their texts. No check starts here; showEvent starts the first one.
AnkiSyncDialog::AnkiSyncDialog(Sync::IAnkiSyncService& service, Settings::SettingsController& settings, QWidget* parent)
    : QDialog(parent), m_service(service), m_settings(settings),
      m_viewModel(std::make_unique<ViewModels::AnkiSyncViewModel>(service, settings)) {
    setObjectName(QStringLiteral("AnkiSyncDialog"));
    auto* layout = new QVBoxLayout(this);
    m_title = new QLabel(this);
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    layout->addWidget(m_title);

    // The error bar sits in the dialog's own layout and not in a panel, so a message can stand
    // over the options as well as over the result.
    m_errorBar = WrappedLabel(this);
    m_errorBar->setObjectName(QStringLiteral("ErrorBar"));
    Components::ThemeColors::StyleInfoBar(m_errorBar, Components::InfoBarSeverity::Error, QStringLiteral("padding: 8px;"));
    m_errorBar->hide();
    layout->addWidget(m_errorBar);

    m_optionsArea = new QScrollArea(this);
    m_optionsArea->setWidgetResizable(true);
    m_optionsArea->setFrameShape(QFrame::NoFrame);
    // The options wrap to the dialog's width; only a low window scrolls them, and only up and down.
    m_optionsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_optionsArea->setWidget(BuildOptionsPanel());
    layout->addWidget(m_optionsArea);
    layout->addWidget(BuildProgressPanel());
    layout->addWidget(BuildResultPanel());

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_primary = new QPushButton(this);
    m_primary->setDefault(true);
    m_close = new QPushButton(this);
    buttons->addWidget(m_primary);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    connect(m_primary, &QPushButton::clicked, this, [this] { Platform::FireAndForget(SyncAsync(this), QStringLiteral("AnkiSyncDialog.Sync")); });
    // QDialog::reject ends in done(), so this button takes the same path of cancelling and
    // disposing as other ways of rejecting the dialog.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    BindViewModel();
    // setText emits textChanged, which calls OnPortEdited. Without this flag, filling the box
    // would write the setting back and start a check before the dialog is shown.
    m_fillingPort = true;
    m_port->setText(QString::number(m_settings.AnkiConnectPort()));
    m_fillingPort = false;
    ShowPanel(Panel::Options);
    // Nothing is known about the connection yet, so both actions that need Anki stay off until
    // ApplyStatus reports Ready.
    m_primary->setEnabled(false);
    m_resetTemplates->setEnabled(false);
}

// Covers a dialog destroyed without passing through done(). The coroutines hold a QPointer, so
// they find it null after their await and leave the widgets alone.
AnkiSyncDialog::~AnkiSyncDialog() {
    // The local copy keeps the source alive until Cancel returns, even if the member is reset in
    // the meantime.
    if (auto source = m_syncCancellation) source->Cancel();
    m_lifetime.Cancel();
}

// The row is created without a parent; adding it to the options layout gives it one. The icon and
// the busy bar take turns: CheckConnectionAsync shows the bar, ApplyStatus brings the icon back.
QWidget* AnkiSyncDialog::BuildConnectionRow() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    m_statusIcon = new QLabel(row);
    m_checkingIndicator = new QProgressBar(row);
    // Equal limits of 0 make the bar run without a value, as a check has no measurable progress.
    m_checkingIndicator->setRange(0, 0);
    m_checkingIndicator->setTextVisible(false);
    m_checkingIndicator->setFixedWidth(48);
    m_checkingIndicator->hide();
    m_statusText = WrappedLabel(row);
    m_recheck = new QPushButton(LocalizedText("AnkiSync_RecheckButton", "Check again"), row);
    layout->addWidget(m_statusIcon);
    layout->addWidget(m_checkingIndicator);
    layout->addWidget(m_statusText, 1);
    layout->addWidget(m_recheck);
    connect(m_recheck, &QPushButton::clicked, this, &AnkiSyncDialog::CheckConnection);
    return row;
}

// Returned without a parent, because QScrollArea::setWidget takes ownership of the panel. The port
// box stays empty here and is filled by the constructor; the other options get their values in
// BindViewModel.
QWidget* AnkiSyncDialog::BuildOptionsPanel() {
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(BuildConnectionRow());
    m_requirements = WrappedLabel(panel);
    m_requirements->hide();
    layout->addWidget(m_requirements);

    auto* form = new QFormLayout;
    m_port = new QLineEdit(panel);
    m_port->setInputMethodHints(Qt::ImhDigitsOnly);
    form->addRow(LocalizedText("AnkiSync_PortLabel", "AnkiConnect port"), m_port);
    m_screenshots = new QComboBox(panel);
    // The order of these items is part of the contract with the view model: the index goes
    // unchanged to SetScreenshotMode and comes back from ScreenshotMode, so 0 is the whole
    // screenshot, 1 the sentence and 2 none. Inserting or moving an item would change what a
    // stored index means.
    m_screenshots->addItem(LocalizedText("AnkiSync_Screenshot_Whole", "Whole screenshot"));
    m_screenshots->addItem(LocalizedText("AnkiSync_Screenshot_Sentence", "Sentence only"));
    m_screenshots->addItem(LocalizedText("AnkiSync_Screenshot_None", "No screenshot"));
    form->addRow(LocalizedText("AnkiSync_ScreenshotLabel", "Screenshots"), m_screenshots);
    layout->addLayout(form);
    connect(m_port, &QLineEdit::textChanged, this, &AnkiSyncDialog::OnPortEdited);

    m_wordAudios = new QCheckBox(LocalizedText("AnkiSync_WordAudios", "Add word audio"), panel);
    m_reverseCards = new QCheckBox(LocalizedText("AnkiSync_ReverseCards", "Also make reverse cards"), panel);
    m_ankiWeb = new QCheckBox(LocalizedText("AnkiSync_ToAnkiWeb", "Sync Anki with AnkiWeb afterwards"), panel);
    layout->addWidget(m_wordAudios);
    layout->addWidget(m_reverseCards);
    layout->addWidget(m_ankiWeb);

    m_pending = WrappedLabel(panel);
    m_incomplete = WrappedLabel(panel);
    m_lastSynced = WrappedLabel(panel);
    layout->addWidget(m_pending);
    layout->addWidget(m_incomplete);
    layout->addWidget(m_lastSynced);

    m_resetTemplates =
        new QPushButton(LocalizedText("AnkiSync_ResetTemplatesButton", "Reset card templates in Anki"), panel);
    m_resetConfirmation = new QFrame(panel);
    auto* confirmLayout = new QHBoxLayout(m_resetConfirmation);
    auto* confirmText = WrappedLabel(m_resetConfirmation);
    confirmText->setText(
        LocalizedText("AnkiSync_ResetTemplates_Confirm", "Replace the card templates in Anki with the program's own?"));
    m_resetConfirm =
        new QPushButton(LocalizedText("AnkiSync_ResetTemplates_ConfirmButton", "Reset"), m_resetConfirmation);
    confirmLayout->addWidget(confirmText, 1);
    confirmLayout->addWidget(m_resetConfirm);
    m_resetConfirmation->hide();
    m_resetResult = WrappedLabel(panel);
    m_resetResult->hide();
    layout->addWidget(m_resetTemplates, 0, Qt::AlignLeft);
    layout->addWidget(m_resetConfirmation);
    layout->addWidget(m_resetResult);
    layout->addStretch();
    // The first button only opens or closes the question below it; nothing is sent to Anki until
    // the confirm button inside is clicked.
    connect(m_resetTemplates, &QPushButton::clicked, this, [this] { m_resetConfirmation->setVisible(!m_resetConfirmation->isVisible()); });
    connect(m_resetConfirm, &QPushButton::clicked, this, [this] {
        Platform::FireAndForget(ResetTemplatesAsync(this), QStringLiteral("AnkiSyncDialog.ResetTemplates"));
    });
    return panel;
}

QWidget* AnkiSyncDialog::BuildProgressPanel() {
    m_progressPanel = new QWidget(this);
    auto* layout = new QVBoxLayout(m_progressPanel);
    m_stage = WrappedLabel(m_progressPanel);
    m_progress = new QProgressBar(m_progressPanel);
    m_progress->setTextVisible(false);
    m_cancel = new QPushButton(LocalizedText("AnkiSync_CancelButton", "Cancel"), m_progressPanel);
    layout->addWidget(m_stage);
    layout->addWidget(m_progress);
    layout->addWidget(m_cancel, 0, Qt::AlignRight);
    // Cancelling is only a request: the progress panel stays until SyncAsync gets control back
    // from the service. The button is disabled so that the click is seen to have worked, and
    // ShowPanel enables it again for the next run.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_cancel->setEnabled(false);
        if (auto source = m_syncCancellation) source->Cancel();
    });
    return m_progressPanel;
}

QWidget* AnkiSyncDialog::BuildResultPanel() {
    m_resultPanel = new QWidget(this);
    auto* layout = new QVBoxLayout(m_resultPanel);
    m_summary = WrappedLabel(m_resultPanel);
    m_hint = WrappedLabel(m_resultPanel);
    m_showRemoved =
        new QPushButton(LocalizedText("AnkiSync_ShowRemovedButton", "Show notes of deleted words"), m_resultPanel);
    layout->addWidget(m_summary);
    layout->addWidget(m_hint);
    layout->addWidget(m_showRemoved, 0, Qt::AlignLeft);
    connect(m_showRemoved, &QPushButton::clicked, this, [this] {
        Platform::FireAndForget(ShowRemovedNotesAsync(this), QStringLiteral("AnkiSyncDialog.ShowRemovedNotes"));
    });
    return m_resultPanel;
}

// Copies the model's values into the widgets first and connects afterwards, so that this first
// fill does not write the same values back as if the user had changed them.
void AnkiSyncDialog::BindViewModel() {
    ViewModels::AnkiSyncViewModel* model = m_viewModel.get();
    m_wordAudios->setChecked(model->WordAudios());
    m_reverseCards->setChecked(model->ReverseCards());
    m_ankiWeb->setChecked(model->SyncToAnkiWeb());
    m_screenshots->setCurrentIndex(model->ScreenshotMode());
    m_pending->setText(model->PendingSummary());
    m_incomplete->setText(model->IncompleteSummary());
    m_incomplete->setVisible(model->HasIncomplete());
    // Read once: the dialog is not open across two synchronisations' options.
    m_lastSynced->setText(model->LastSyncedSummary());
    m_lastSynced->setVisible(model->HasSyncedBefore());
    RefreshProgress();

    connect(m_wordAudios, &QCheckBox::toggled, model, &ViewModels::AnkiSyncViewModel::SetWordAudios);
    connect(m_reverseCards, &QCheckBox::toggled, model, &ViewModels::AnkiSyncViewModel::SetReverseCards);
    connect(m_ankiWeb, &QCheckBox::toggled, model, &ViewModels::AnkiSyncViewModel::SetSyncToAnkiWeb);
    // A combo box reports index -1 when nothing is selected; that is no mode, so it is not passed
    // on. Having the model as context object ends the connection when the model is destroyed.
    connect(m_screenshots, &QComboBox::currentIndexChanged, model, [model](int index) {
        if (index >= 0) model->SetScreenshotMode(index);
    });
    // Changes are told apart by property name, so renaming a property in the model without
    // changing it here silently stops its updates. Setting a check box or combo box to the value
    // it already has emits no signal, which keeps the two directions from calling each other
    // endlessly. The Progress prefix catches ProgressStage, ProgressValue and ProgressMaximum
    // together.
    connect(model, &Platform::ObservableObject::PropertyChanged, this, [this, model](const QString& name) {
        if (name == u"WordAudios") m_wordAudios->setChecked(model->WordAudios());
        else if (name == u"ReverseCards") m_reverseCards->setChecked(model->ReverseCards());
        else if (name == u"SyncToAnkiWeb") m_ankiWeb->setChecked(model->SyncToAnkiWeb());
        else if (name == u"ScreenshotMode") m_screenshots->setCurrentIndex(model->ScreenshotMode());
        else if (name == u"PendingSummary") m_pending->setText(model->PendingSummary());
        else if (name == u"IncompleteSummary") m_incomplete->setText(model->IncompleteSummary());
        else if (name == u"HasIncomplete") m_incomplete->setVisible(model->HasIncomplete());
        else if (name.startsWith(u"Progress") || name == u"IsProgressIndeterminate") RefreshProgress();
    });
}

void AnkiSyncDialog::RefreshProgress() {
    const ViewModels::AnkiSyncViewModel& model = *m_viewModel;
    m_stage->setText(model.ProgressStage());
    // A range of 0..0 is Qt's indeterminate bar.
    m_progress->setRange(0, model.IsProgressIndeterminate() ? 0 : model.ProgressMaximum());
    // The value is set after the range because QProgressBar ignores values outside its current
    // range. With a maximum of 20, a value of 25 is shown as 20.
    if (!model.IsProgressIndeterminate()) m_progress->setValue(std::clamp(model.ProgressValue(), 0, model.ProgressMaximum()));
}

// Makes exactly one panel visible and sets the shared title and buttons to match. It may be called
// again for the same panel.
void AnkiSyncDialog::ShowPanel(Panel panel) {
    m_panel = panel;
    m_optionsArea->setVisible(panel == Panel::Options);
    m_progressPanel->setVisible(panel == Panel::Progress);
    m_resultPanel->setVisible(panel == Panel::Result);
    switch (panel) {
    case Panel::Options:
        m_title->setText(LocalizedText("AnkiSync_Title", "Sync with Anki"));
        m_primary->setText(LocalizedText("AnkiSync_SyncButton", "Sync"));
        m_primary->show();
        // m_status is empty before the first check has finished, and an empty optional never
        // equals Ready, so the button is then off too. On return from a synchronisation this
        // restores the state from the last check.
        m_primary->setEnabled(!m_checking && m_status == AnkiConnectStatus::Ready);
        m_close->setText(LocalizedText("AnkiSync_CloseButton", "Close"));
        m_close->show();
        break;
    case Panel::Progress:
        // A new run starts without the message of the previous one. Both dialog buttons go away as
        // well, which leaves the panel's own cancel button as the one to use.
        m_errorBar->hide();
        m_primary->hide();
        m_close->hide();
        m_cancel->setEnabled(true);
        break;
    case Panel::Result:
        m_title->setText(LocalizedText("AnkiSync_Finished_Title", "Sync finished"));
        m_primary->hide();
        m_close->setText(LocalizedText("AnkiSync_DoneButton", "Done"));
        m_close->show();
        break;
    }
    // The progress panel sets no title of its own, so while it is shown the window keeps the title
    // of the options.
    setWindowTitle(m_title->text());
}

// The message stays until a synchronisation or a template reset starts. A connection check does
// not clear it, so callers can show an error and then call CheckConnection without losing the
// text.
void AnkiSyncDialog::ShowError(const QString& text) {
    m_errorBar->setText(text);
    m_errorBar->show();
}

// Builds the hint from one base sentence and a further sentence for each thing worth telling, then
// switches to the result panel. Partial failures, such as tags that could not be set, are told
// here and not in the error bar, since the cards themselves were sent.
void AnkiSyncDialog::ShowOutcome(const Sync::AnkiSyncOutcome& outcome) {
    // The outcome counts words but the text speaks of cards: 5 words at 2 cards per word are
    // reported as 10.
    m_summary->setText(Sync::CardsSentText(outcome.WordCount * m_viewModel->CardsPerWord()));
    QString hint = outcome.SyncedToAnkiWeb ? LocalizedText("AnkiSync_Finished_HintWithAnkiWeb",
                                                           "Anki has the cards and has synced with AnkiWeb.")
                                           : LocalizedText("AnkiSync_Finished_Hint", "The cards are in Anki.");
    auto append = [&hint](const QString& sentence) { hint += u' ' + sentence; };
    if (outcome.RemovedTagsFailed)
        append(LocalizedText("AnkiSync_Finished_MarkFailed", "Notes of deleted words could not be tagged."));
    if (outcome.AnkiWebFailed)
        append(LocalizedText("AnkiSync_Finished_AnkiWebFailed", "Anki could not sync with AnkiWeb."));
    if (outcome.IncompleteCount > 0)
        append(Platform::Format(LocalizedText("CardPreparation_WentOutIncomplete", "{0} of them went out incomplete."),
                                outcome.IncompleteCount));
    if (outcome.MarkedCount > 0)
        append(Platform::Format(LocalizedText("AnkiSync_Finished_Marked", "{0} notes of deleted words were tagged."),
                                outcome.MarkedCount));
    m_hint->setText(hint);
    // With no tagged notes there is nothing to open in Anki's browser.
    m_showRemoved->setVisible(outcome.MarkedCount > 0);
    ShowPanel(Panel::Result);
}

// Sizes are worked out here because the parent window's height and the size hints are needed, and
// the window may have changed since the last time.
void AnkiSyncDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    const QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    const int contentHeight = window ? window->height() : (screen() ? screen()->availableGeometry().height() : 0);
    // Keeps 240 pixels of the window's height for what surrounds the options, and never gives the
    // options less than 240. A window 800 high allows 560; one 400 high would leave 160, so 240 is
    // used. Without a parent the screen's free height counts instead.
    m_optionsArea->setMaximumHeight(std::max(240, contentHeight - 240));
    // A scroll area asks for little room of its own: size the dialog for the whole options panel
    // (as high as the window allows), so no button is cut off.
    const QSize panel = m_optionsArea->widget()->sizeHint();
    // The width of the vertical scroll bar is added because horizontal scrolling is off: when the
    // bar appears, it would otherwise take its room from the options.
    m_optionsArea->setMinimumWidth(panel.width() + m_optionsArea->verticalScrollBar()->sizeHint().width());
    m_optionsArea->setMinimumHeight(std::min(panel.height(), m_optionsArea->maximumHeight()));
    // Only ever enlarges the dialog, to at least 560 wide, so a larger size chosen by the user is
    // kept.
    resize(std::max(width(), std::max(560, sizeHint().width())), std::max(height(), sizeHint().height()));
    // done() leaves the source cancelled. Without a fresh one, the check started below would get a
    // cancelled token and its answer would be dropped.
    if (m_lifetime.IsCancellationRequested()) m_lifetime = Platform::CancellationTokenSource();  // shown again
    CheckConnection();
}

// Cancels the running work before the base class hides the dialog and emits finished, so listeners
// to that signal find the cancellation already requested.
void AnkiSyncDialog::done(int result) {
    if (auto source = m_syncCancellation) source->Cancel();
    m_lifetime.Cancel();
    m_viewModel->Dispose();
    QDialog::done(result);
}

// Runs at every change of the text: typing 8765 saves 8, 87, 876 and 8765 and starts four checks,
// of which only the last may show its answer. Text that is no number, including an empty box,
// leaves the saved port as it was.
void AnkiSyncDialog::OnPortEdited(const QString& text) {
    if (m_fillingPort) return;
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) return;
    // Fractions are cut off, so 87.9 is saved as 87. The TCP range is not tested here; a port
    // outside it shows up as a failure of the check.
    m_settings.SetAnkiConnectPort(Helpers::SaturatingCast<int32_t>(std::trunc(value)));
    CheckConnection();
}

void AnkiSyncDialog::CheckConnection() { Platform::FireAndForget(CheckConnectionAsync(this), QStringLiteral("AnkiSyncDialog.Check")); }

// Ends a check: clears m_checking and brings all widgets that depend on the connection in line
// with the status. The new status is kept for ShowPanel, which needs it when the options come
// back.
void AnkiSyncDialog::ApplyStatus(AnkiConnectStatus status) {
    m_checking = false;
    m_status = status;
    const bool ready = status == AnkiConnectStatus::Ready;
    m_checkingIndicator->hide();
    m_statusIcon->setText(QString(QChar(ready ? kReadyGlyph : kCautionGlyph)));
    const QColor colour = Components::ThemeColors::StatusText(
        ready ? Components::InfoBarSeverity::Success : Components::InfoBarSeverity::Warning,
        Components::ThemeColors::IsDark(palette()));
    m_statusIcon->setStyleSheet(QStringLiteral("color: %1; font-size: 16pt;").arg(colour.name()));
    m_statusIcon->show();
    m_recheck->setEnabled(true);
    m_statusText->setText(StatusLine(status));
    // The text key is put together from the status name, so each status can have its own advice;
    // the English default is the same for all. When ready, the label is hidden and its old text
    // does not matter.
    if (!ready)
        m_requirements->setText(
            LocalizedText(QStringLiteral("AnkiSync_Requirements_") + Sync::AnkiConnectStatusName(status),
                          "Anki must be running with the AnkiConnect add-on."));
    m_requirements->setVisible(!ready);
    m_primary->setEnabled(ready);
    m_resetTemplates->setEnabled(ready);
}

// Static and given a QPointer, because the dialog can be deleted while the coroutine is suspended.
// Several checks may overlap; each takes a number, and only the one with the highest may touch the
// widgets afterwards.
Platform::Task<void> AnkiSyncDialog::CheckConnectionAsync(QPointer<AnkiSyncDialog> self) {
    const int generation = ++self->m_checkGeneration;
    self->m_checking = true;
    self->m_recheck->setEnabled(false);
    self->m_statusIcon->hide();
    self->m_checkingIndicator->show();
    self->m_statusText->setText(LocalizedText("AnkiSync_Status_Checking", "Checking the connection to Anki…"));
    self->m_requirements->hide();
    self->m_primary->setEnabled(false);
    self->m_resetTemplates->setEnabled(false);

    Sync::IAnkiSyncService& service = self->m_service;
    const Platform::CancellationToken token = self->m_lifetime.Token();
    AnkiConnectStatus status = AnkiConnectStatus::NotReachable;
    // The exception is kept and not handled in the catch block, so that success and failure both
    // pass the test below before any widget is used.
    std::exception_ptr failure;
    try {
        status = co_await service.ProbeAsync(token);
    } catch (...) {
        failure = std::current_exception();
    }
    // Drops the answer if the dialog is gone, a newer check has started or the dialog was closed.
    // If check 1 returns after check 2 began, 1 differs from 2 and m_checking stays set until
    // check 2 ends. The null test must come first, as the others read through self.
    if (!self || generation != self->m_checkGeneration || token.IsCancellationRequested()) co_return;
    // A check that cannot even start (a port outside the TCP range) reaches nothing; say why.
    if (failure) self->ShowError(Sync::UnexpectedSyncFailureText(failure));
    self->ApplyStatus(failure ? AnkiConnectStatus::NotReachable : status);
}

// Runs one synchronisation from the progress panel to the result or back to the options. A set
// m_syncCancellation also marks the run as active, which is why it is tested before and reset
// after.
Platform::Task<void> AnkiSyncDialog::SyncAsync(QPointer<AnkiSyncDialog> self) {
    // One synchronisation at a time, also against one the saved-words page started.
    if (!self || self->m_syncCancellation || self->m_service.IsSyncing()) co_return;
    auto source = std::make_shared<Platform::CancellationTokenSource>();
    self->m_syncCancellation = source;
    self->ShowPanel(Panel::Progress);

    Sync::IAnkiSyncService& service = self->m_service;
    std::optional<Sync::AnkiSyncOutcome> outcome;
    std::exception_ptr failure;
    try {
        outcome = co_await service.SyncAsync(source->Token());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    // Must be reset on every outcome, or the test at the top would refuse all later runs.
    self->m_syncCancellation.reset();
    if (outcome) {
        self->ShowOutcome(*outcome);
        co_return;
    }
    self->ShowPanel(Panel::Options);
    try {
        // Rethrowing sorts the stored exception by type. A cancelled run returns to the options
        // without a message, since the user asked for it.
        std::rethrow_exception(failure);
    } catch (const Platform::OperationCanceled&) {
    } catch (const AnkiConnectException& e) {
        self->ShowError(Sync::SyncFailureText(e.Status()));
        // Of the connection failures only a refused request is reported; the others are just
        // shown. The check that follows brings the status line up to date with what the failure
        // revealed.
        if (e.Status() == AnkiConnectStatus::Rejected) Platform::CrashReporting::CaptureException(failure, QStringLiteral("AnkiSyncDialog.Sync"));
        self->CheckConnection();
    } catch (...) {
        self->ShowError(Sync::UnexpectedSyncFailureText(failure));
        Platform::CrashReporting::CaptureException(failure, QStringLiteral("AnkiSyncDialog.Sync"));
    }
}

// Uses the lifetime token, so closing the dialog cancels the reset. The confirm button is off
// meanwhile, which prevents a second reset from being started with it, and is enabled again
// whatever the outcome.
Platform::Task<void> AnkiSyncDialog::ResetTemplatesAsync(QPointer<AnkiSyncDialog> self) {
    self->m_resetConfirmation->hide();
    self->m_resetResult->hide();
    self->m_errorBar->hide();
    self->m_resetConfirm->setEnabled(false);
    Sync::IAnkiSyncService& service = self->m_service;
    std::exception_ptr failure;
    try {
        co_await service.ResetTemplatesAsync(self->m_lifetime.Token());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    self->m_resetConfirm->setEnabled(true);
    if (!failure) {
        self->m_resetResult->setText(
            LocalizedText("AnkiSync_ResetTemplates_Done", "The card templates in Anki were reset."));
        self->m_resetResult->show();
        co_return;
    }
    auto failed = [&] {
        self->ShowError(Platform::Format(
            LocalizedText("AnkiSync_ResetTemplates_Failed", "The card templates could not be reset: {0}"),
            Platform::MessageOf(failure)));
    };
    try {
        std::rethrow_exception(failure);
    } catch (const Platform::OperationCanceled&) {
    } catch (const AnkiConnectException& e) {
        // A refusal means Anki did answer, so its message is shown and no new check is made. With
        // any other status the connection itself is in doubt and is checked again.
        if (e.Status() == AnkiConnectStatus::Rejected) {
            failed();
        } else {
            self->ShowError(Sync::SyncFailureText(e.Status()));
            self->CheckConnection();
        }
    } catch (...) {
        failed();
        Platform::CrashReporting::CaptureException(failure, QStringLiteral("AnkiSyncDialog.ResetTemplates"));
    }
}

// Success shows nothing in the dialog, as the effect is seen in Anki. Failures other than
// cancellation appear in the error bar over the result panel and are reported.
Platform::Task<void> AnkiSyncDialog::ShowRemovedNotesAsync(QPointer<AnkiSyncDialog> self) {
    Sync::IAnkiSyncService& service = self->m_service;
    std::exception_ptr failure;
    try {
        co_await service.ShowRemovedNotesAsync(self->m_lifetime.Token());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !failure) co_return;
    try {
        std::rethrow_exception(failure);
    } catch (const Platform::OperationCanceled&) {
    } catch (...) {
        self->ShowError(Sync::UnexpectedSyncFailureText(failure));
        Platform::CrashReporting::CaptureException(failure, QStringLiteral("AnkiSyncDialog.ShowRemovedNotes"));
    }
}

}  // namespace Lexiwand::Core::SavedWords::Views
