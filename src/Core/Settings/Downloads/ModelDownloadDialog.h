#pragma once
// The confirmation and progress dialog both downloadable models share (the local translation model
// and the analyzer packs). One dialog moves through these states:
// - Confirm: body text, optional warning bar and hint, the primary and close buttons;
// - Downloading: primary disabled, close hidden, the progress panel with its own cancel button;
// - then Done (accepted), Cancelled (what was fetched is discarded, rejected) or Failed (back to
//   Confirm with the error bar open; the primary button tries again and resumes from the partial
//   files).
// The close button (and Escape, and closing the window) cancels a running download without
// discarding it, so a later attempt resumes. At most one download runs per dialog.
//
// A kind supplies its texts, one download attempt and what a user's cancel discards. Shown through
// DialogHost by the kind's own ShowAsync. UI thread only; a running attempt holds what it uses by
// shared_ptr and reaches the dialog through a QPointer checked after each co_await.

#include "Platform/CancellationToken.h"
#include "Platform/Task.h"

#include <QDialog>
#include <QPointer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QDialogButtonBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace Lexiwand::Core::Settings::Downloads {

class ModelDownloadDialog : public QDialog {
    Q_OBJECT
public:
    ~ModelDownloadDialog() override;

    // The primary button's action: one download attempt. Completes when it has ended; true when
    // it succeeded (the dialog is then accepted).
    Platform::Task<bool> StartAsync();
    // The progress panel's cancel button: cancels the attempt and discards what was fetched.
    void CancelDownload();
    bool IsDownloading() const { return m_attempt != nullptr; }
    bool Succeeded() const { return m_succeeded; }

    // Widgets, for tests and styling.
    QLabel* BodyText() const { return m_body; }
    QLabel* WarningBar() const { return m_warning; }
    QLabel* HintText() const { return m_hint; }
    QLabel* ErrorBar() const { return m_error; }
    QWidget* ProgressPanel() const { return m_progressPanel; }
    QProgressBar* ProgressBar() const { return m_progressBar; }
    QLabel* ProgressText() const { return m_progressText; }
    QLabel* SpeedText() const { return m_speedText; }
    QPushButton* CancelButton() const { return m_cancel; }
    QPushButton* PrimaryButton() const { return m_primary; }
    QPushButton* CloseButton() const { return m_close; }

    void done(int result) override;

protected:
    struct Texts {
        QString Title;
        QString Body;
        QString Warning;  // empty: no warning bar
        QString Hint;     // empty: no hint
        QString Primary;
        QString Close;
        QString CancelDownload;
    };

    explicit ModelDownloadDialog(QWidget* parent);
    void SetTexts(Texts texts);

    // Before an attempt starts: the text to show in the error bar instead, or none to go on.
    virtual std::optional<QString> CheckBeforeStart() { return std::nullopt; }
    // One attempt. Must end with OperationCanceled once `token` fires. Progress reaches the
    // dialog on the UI thread through the kind's own receivers.
    virtual Platform::Task<void> DownloadAsync(Platform::CancellationToken token) = 0;
    // What the user's cancel discards; runs on a pool thread, so it must not touch the dialog.
    virtual std::function<void()> Discarder() const = 0;
    // The error bar's text for a failure without a text of the downloader's own.
    virtual QString FailedText(const QString& message) const = 0;
    // Sends a failure to crash reporting with the kind's tags.
    virtual void Report(const std::exception_ptr& failure) const = 0;

    // Progress shown by the kinds (UI thread).
    void SetFraction(std::optional<double> fraction);  // none: indeterminate
    void SetProgressText(const QString& text) const;
    void SetSpeedText(const QString& text) const;
    void SetCancelEnabled(bool enabled) const;

private:
    struct Attempt;
    void BuildView();
    void SetRunning(bool running);
    static Platform::Task<void> DiscardResult(Platform::Task<bool> task);

    Texts m_texts;
    std::shared_ptr<Attempt> m_attempt;  // the running attempt, or none
    bool m_succeeded = false;

    QLabel* m_body = nullptr;
    QLabel* m_warning = nullptr;
    QLabel* m_hint = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_progressPanel = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_progressText = nullptr;
    QLabel* m_speedText = nullptr;
    QPushButton* m_cancel = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    QPushButton* m_primary = nullptr;
    QPushButton* m_close = nullptr;
};

}  // namespace Lexiwand::Core::Settings::Downloads
