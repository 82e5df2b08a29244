#pragma once
// What the review dialog and the AI report dialog share: a message box, an e-mail box, an error
// bar and a progress bar, Send and Cancel, the e-mail rule, and one send to the gateway's feedback
// endpoint at a time. A click on Send keeps the dialog open (Escape and closing do nothing) until a
// send succeeds or Cancel is clicked; a failed send shows the failure and keeps the user's text.
// The dialog is made for one use; show it through DialogHost. UI thread only.

#include "Platform/Tasks.h"

#include <QDialog>
#include <QPointer>

#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace Lexiwand::Components {

class FeedbackDialog : public QDialog {
public:
    // What one send carries to API::SendFeedback.
    struct Feedback {
        QString Kind;  // "review" or "ai_report"
        QString Message;
        std::optional<int32_t> Rating;
    };

    // Empty, or an at sign with something on each side; the text is trimmed first.
    static bool IsValidEmail(const QString& text);

    QPlainTextEdit* MessageBox() const { return m_message; }
    QLineEdit* EmailBox() const { return m_email; }
    QPushButton* SendButton() const { return m_send; }
    QPushButton* CancelButton() const { return m_cancel; }
    QFrame* ErrorBar() const { return m_errorBar; }
    QString ErrorTitle() const;
    QString ErrorMessage() const;
    QProgressBar* Progress() const { return m_progress; }
    bool IsSending() const { return m_sending; }
    bool KeepsOpen() const { return m_keepOpen; }

    // Closes the dialog whatever it is doing (its window went away); a running send finishes
    // unseen.
    void ForceClose();
    // Turns the dialog into a panel drawn inside `host` (a window that must not be covered by
    // another window, like the overlay), centred and raised over its other children; it closes
    // when the host hides.
    void EmbedIn(QWidget* host);

    void done(int result) override;
    void setVisible(bool visible) override;

protected:
    // titleKey: the resource key of the title; messagePlaceholderKey: of the message box's hint.
    FeedbackDialog(const char* titleKey, const char* messagePlaceholderKey, QWidget* parent);

    // The layout the subclass adds its own elements to, above the e-mail box.
    QVBoxLayout* Body() const { return m_body; }
    // What a click on Send sends; nothing closes the dialog without sending. Called after the
    // e-mail rule (ReviewDialog) or before it (AiReportDialog): see CheckEmailFirst.
    virtual std::optional<Feedback> Compose() = 0;
    // Whether the e-mail rule is checked before Compose.
    virtual bool CheckEmailFirst() const = 0;
    // After a successful send, before the dialog closes.
    virtual void OnSent(const Feedback&) {}

    void mousePressEvent(QMouseEvent* event) override;

private:
    void OnSendClicked();
    static Platform::Task<void> SendAsync(QPointer<FeedbackDialog> self, Feedback feedback, QString email);
    void ShowError(const QString& title, const QString& message);
    void SetSendingLook(bool sending);
    void PlaceInHost();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QVBoxLayout* m_body;
    QLabel* m_title;
    QPlainTextEdit* m_message;
    QLineEdit* m_email;
    QFrame* m_errorBar;
    QLabel* m_errorTitle;
    QLabel* m_errorMessage;
    QProgressBar* m_progress;
    QPushButton* m_send;
    QPushButton* m_cancel;
    bool m_keepOpen = false;
    bool m_sending = false;
    bool m_hostHidden = false;  // an embedded dialog's window hid: it is not wanted any more
};

}  // namespace Lexiwand::Components
