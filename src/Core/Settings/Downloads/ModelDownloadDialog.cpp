/*
 * Runs a cancellable download inside a modal dialog, with subclasses supplying the transfer, the
 * discard action and the failure text. The primary button launches StartAsync, which creates an
 * Attempt, awaits DownloadAsync with its token, and then accepts, rejects or returns to idle with
 * an error shown for a retry. A set m_attempt marks a running download, so it doubles as the busy
 * flag. The dialog can be destroyed while the coroutine waits, so after a wait the code uses its
 * locals and checks the QPointer before it touches members.
 */
#include "Core/Settings/Downloads/ModelDownloadDialog.h"

#include "Platform/Exceptions.h"
#include "Platform/Tasks.h"
#include "Utils/Downloads/LexiwandServerDownload.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace Lexiwand::Core::Settings::Downloads {

namespace {

QLabel* NewText(QWidget* parent, const char* objectName, bool framed) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setWordWrap(true);
    // Failure messages end up in these labels, so any markup in them is shown literally.
    label->setTextFormat(Qt::PlainText);
    if (framed) {
        label->setFrameShape(QFrame::StyledPanel);
        label->setMargin(8);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    // Labels start hidden; BuildView shows the permanent ones, and the others appear when they
    // have text.
    label->hide();
    return label;
}

// Whether the attempt ended because its own source was cancelled (a time-out inside is a failure).
bool IsOwnCancellation(const std::exception_ptr& failure, const Platform::CancellationTokenSource& source) {
    try {
        std::rethrow_exception(failure);
    } catch (const Platform::OperationCanceled&) {
        return source.IsCancellationRequested();
    } catch (...) {
        return false;
    }
}

}  // namespace

// One attempt's state, shared with its coroutine: it outlives a dialog closed under it.
struct ModelDownloadDialog::Attempt {
    Platform::CancellationTokenSource Source;
    // Set by CancelDownload alone. It separates the Cancel button, which discards the fetched
    // data, from closing the dialog, which keeps it.
    bool CancelledByUser = false;
};

ModelDownloadDialog::ModelDownloadDialog(QWidget* parent) : QDialog(parent) { BuildView(); }

ModelDownloadDialog::~ModelDownloadDialog() {
    // The coroutine shares ownership of the attempt, so the cancelled source stays valid for it
    // after the dialog is gone.
    if (m_attempt) m_attempt->Source.Cancel();
}

void ModelDownloadDialog::BuildView() {
    setObjectName(QStringLiteral("ModelDownloadDialog"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    m_body = NewText(this, "BodyText", false);
    m_body->show();
    m_warning = NewText(this, "WarningBar", true);
    m_hint = NewText(this, "HintText", false);
    m_error = NewText(this, "ErrorBar", true);
    layout->addWidget(m_body);
    layout->addWidget(m_warning);
    layout->addWidget(m_hint);

    m_progressPanel = new QWidget(this);
    m_progressPanel->setObjectName(QStringLiteral("ProgressPanel"));
    auto* progress = new QVBoxLayout(m_progressPanel);
    progress->setContentsMargins(0, 0, 0, 0);
    m_progressBar = new QProgressBar(m_progressPanel);
    m_progressBar->setTextVisible(false);
    auto* row = new QHBoxLayout();
    m_progressText = NewText(m_progressPanel, "ProgressText", false);
    m_speedText = NewText(m_progressPanel, "SpeedText", false);
    m_progressText->show();
    m_speedText->show();
    m_cancel = new QPushButton(m_progressPanel);
    m_cancel->setObjectName(QStringLiteral("CancelButton"));
    connect(m_cancel, &QPushButton::clicked, this, &ModelDownloadDialog::CancelDownload);
    row->addWidget(m_progressText, 1);
    row->addWidget(m_speedText);
    row->addWidget(m_cancel);
    progress->addWidget(m_progressBar);
    progress->addLayout(row);
    m_progressPanel->hide();
    layout->addWidget(m_progressPanel);
    layout->addWidget(m_error);

    m_buttons = new QDialogButtonBox(this);
    // The primary button keeps the dialog open while it works: an action, not an accepting button.
    m_primary = m_buttons->addButton(QString(), QDialogButtonBox::ActionRole);
    m_primary->setDefault(true);
    m_close = m_buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    // Without this, Close would become the default button on getting focus, and Enter would
    // trigger it.
    m_close->setAutoDefault(false);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_primary, &QPushButton::clicked, this,
            [this] { Platform::FireAndForget(DiscardResult(StartAsync()), QStringLiteral("ModelDownloadDialog.Start")); });
    layout->addWidget(m_buttons);
}

// Turns StartAsync's Task<bool> into the Task<void> passed to FireAndForget. The task is taken by
// value so that it lives in this coroutine's frame.
Platform::Task<void> ModelDownloadDialog::DiscardResult(Platform::Task<bool> task) { co_await std::move(task); }

void ModelDownloadDialog::SetTexts(Texts texts) {
    m_texts = std::move(texts);
    setWindowTitle(m_texts.Title);
    m_body->setText(m_texts.Body);
    m_warning->setText(m_texts.Warning);
    m_warning->setVisible(!m_texts.Warning.isEmpty());
    m_hint->setText(m_texts.Hint);
    m_hint->setVisible(!m_texts.Hint.isEmpty());
    m_primary->setText(m_texts.Primary);
    m_close->setText(m_texts.Close);
    m_cancel->setText(m_texts.CancelDownload);
}

void ModelDownloadDialog::SetRunning(bool running) {
    m_primary->setEnabled(!running);
    // While it runs, cancelling goes through the progress panel's own button.
    m_close->setVisible(!running);
    m_progressPanel->setVisible(running);
    // Only a start clears the previous error, bar and texts; when an attempt ends, StartAsync
    // decides whether an error is shown.
    if (!running) return;
    m_error->hide();
    // The previous attempt may have left the button disabled, through a cancel or through
    // unpacking.
    m_cancel->setEnabled(true);
    SetFraction(std::nullopt);
    m_progressText->clear();
    m_speedText->clear();
}

Platform::Task<bool> ModelDownloadDialog::StartAsync() {
    // One attempt at a time: a second start returns false and leaves the running one alone.
    if (m_attempt) co_return false;
    if (const std::optional<QString> refused = CheckBeforeStart()) {
        m_error->setText(*refused);
        m_error->show();
        co_return false;
    }
    QPointer<ModelDownloadDialog> self(this);
    auto attempt = std::make_shared<Attempt>();
    m_attempt = attempt;
    // Fetched before the wait, because this virtual call is impossible once the dialog is
    // destroyed, while the discard may still have to run then.
    const std::function<void()> discard = Discarder();
    SetRunning(true);

    std::exception_ptr failure;
    try {
        co_await DownloadAsync(attempt->Source.Token());
    } catch (...) {
        // A handler cannot contain co_await, so the exception is kept and dealt with after the
        // block.
        failure = std::current_exception();
    }
    if (!failure) {
        if (self) {
            // Cleared before accept, which goes through done; done would otherwise cancel the
            // source of the finished attempt.
            m_attempt.reset();
            m_succeeded = true;
            accept();
        }
        co_return true;
    }
    if (IsOwnCancellation(failure, attempt->Source)) {
        // The user's cancel discards what was fetched; closing the dialog keeps it for a resume.
        if (attempt->CancelledByUser) co_await Platform::RunOnPool(discard);
        // Checked only after the discard, so a user's cancel still removes the data when the
        // dialog has vanished meanwhile.
        if (!self) co_return false;
        m_attempt.reset();
        SetRunning(false);
        // Only the Cancel button needs this; a cancel that came from done has already closed the
        // dialog.
        if (attempt->CancelledByUser) reject();
        co_return false;
    }
    if (!self) co_return false;
    // Report and FailedText are virtual calls on the dialog, so a failure that arrives after its
    // destruction is dropped above.
    Report(failure);
    m_attempt.reset();
    SetRunning(false);
    // The downloader's own description is preferred; without one, the exception's message is
    // wrapped by FailedText.
    const std::optional<QString> described = Utils::Downloads::LexiwandServerDownload::DescribeFailure(failure);
    m_error->setText(described ? *described : FailedText(Platform::MessageOf(failure)));
    m_error->show();
    co_return false;
}

void ModelDownloadDialog::CancelDownload() {
    if (!m_attempt) return;
    // Set before Cancel, since cancelling may resume StartAsync at once and that code reads the
    // flag. The dialog itself stays open until the attempt has ended.
    m_attempt->CancelledByUser = true;
    m_cancel->setEnabled(false);
    m_attempt->Source.Cancel();
}

// Accepting, rejecting, Escape and the window's close button all pass through here, so closing
// stops a running transfer without marking it as the user's cancel.
void ModelDownloadDialog::done(int result) {
    if (m_attempt) m_attempt->Source.Cancel();
    QDialog::done(result);
}

void ModelDownloadDialog::SetFraction(std::optional<double> fraction) {
    if (!fraction) {
        // An empty range makes QProgressBar show its busy animation.
        m_progressBar->setRange(0, 0);
        return;
    }
    // The range is restored before the value, because QProgressBar ignores a value outside its
    // range. The bar has 1000 steps: 0.4567 becomes 457, and a fraction of 1.2 is held at 1000.
    m_progressBar->setRange(0, 1000);
    m_progressBar->setValue(static_cast<int>(std::lround(std::clamp(*fraction, 0.0, 1.0) * 1000)));
}

void ModelDownloadDialog::SetProgressText(const QString& text) const { m_progressText->setText(text); }
void ModelDownloadDialog::SetSpeedText(const QString& text) const { m_speedText->setText(text); }
void ModelDownloadDialog::SetCancelEnabled(bool enabled) const { m_cancel->setEnabled(enabled); }

}  // namespace Lexiwand::Core::Settings::Downloads
