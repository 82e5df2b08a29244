/*
 * Builds the shared form and runs its send, with m_keepOpen as the gate that done() checks before
 * it lets the dialog close. A click on Send sets the gate, checks the address and asks the
 * subclass's Compose for the content, which SendAsync then hands to the gateway. Success calls
 * OnSent, clears the gate and accepts; failure fills the error bar and leaves the gate set. After
 * EmbedIn the dialog is a child widget, and an event filter on its host keeps it placed and closes
 * it when the host hides.
 */
#include "Components/FeedbackDialog.h"

#include "Platform/AppHandles.h"
#include "Platform/Rejoin.h"
#include "Utils/Gateway/GatewayAPIService.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace Lexiwand::Components {

namespace {
constexpr int kWidth = 480;

QString Text(const char* key) { return Platform::LocalizedText(key, key); }
}  // namespace

bool FeedbackDialog::IsValidEmail(const QString& text) {
    const QString email = text.trimmed();
    if (email.isEmpty()) return true;
    // A plausibility test only: "a@b" passes without a dot, while "a@" and "@b" fail.
    return email.contains(u'@') && !email.startsWith(u'@') && !email.endsWith(u'@');
}

FeedbackDialog::FeedbackDialog(const char* titleKey, const char* messagePlaceholderKey, QWidget* parent)
    : QDialog(parent),
      m_body(new QVBoxLayout),
      m_title(new QLabel(Text(titleKey))),
      m_message(new QPlainTextEdit),
      m_email(new QLineEdit),
      m_errorBar(new QFrame),
      m_errorTitle(new QLabel),
      m_errorMessage(new QLabel),
      m_progress(new QProgressBar),
      m_send(new QPushButton(Text("Feedback_SendButton"))),
      m_cancel(new QPushButton(Text("Feedback_CancelButton"))) {
    setWindowTitle(m_title->text());
    setMinimumWidth(kWidth);
    setMaximumWidth(kWidth);
    m_title->setObjectName(QStringLiteral("FeedbackTitle"));
    QFont bold = m_title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.25);
    m_title->setFont(bold);
    m_message->setObjectName(QStringLiteral("MessageBox"));
    m_message->setPlaceholderText(Text(messagePlaceholderKey));
    // Tab moves on to the next field instead of typing a tab into the message.
    m_message->setTabChangesFocus(true);
    m_message->setMinimumHeight(110);
    m_email->setObjectName(QStringLiteral("EmailBox"));
    m_send->setObjectName(QStringLiteral("SendButton"));
    m_send->setDefault(true);
    m_cancel->setObjectName(QStringLiteral("CancelButton"));

    m_errorBar->setObjectName(QStringLiteral("FeedbackErrorBar"));
    m_errorBar->setStyleSheet(QStringLiteral("#FeedbackErrorBar { background: #fde7e9; border-radius: 4px; }"
                                             "#FeedbackErrorBar QLabel { color: #5c0f16; }"));
    auto* errorLayout = new QVBoxLayout(m_errorBar);
    errorLayout->setContentsMargins(8, 6, 8, 6);
    for (QLabel* label : {m_errorTitle, m_errorMessage}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        errorLayout->addWidget(label);
    }
    QFont errorFont = m_errorTitle->font();
    errorFont.setBold(true);
    m_errorTitle->setFont(errorFont);
    m_errorBar->hide();

    // A running bar shows only while sending; it keeps its place so the dialog does not jump.
    m_progress->setObjectName(QStringLiteral("FeedbackProgress"));
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    m_progress->setRange(0, 1);
    QSizePolicy keep = m_progress->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_progress->setSizePolicy(keep);
    m_progress->hide();

    auto* emailHeader = new QLabel(Text("Feedback_EmailHeader"));
    emailHeader->setBuddy(m_email);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_send);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    // Still empty here; what the subclass adds to it later appears between the title and the
    // message box.
    layout->addLayout(m_body);
    layout->addWidget(m_message);
    layout->addWidget(emailHeader);
    layout->addWidget(m_email);
    layout->addWidget(m_errorBar);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);

    connect(m_send, &QPushButton::clicked, this, &FeedbackDialog::OnSendClicked);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // Cleared first, because reject() ends in done(), which would otherwise ignore the click.
        m_keepOpen = false;
        reject();
    });
}

QString FeedbackDialog::ErrorTitle() const { return m_errorTitle->text(); }
QString FeedbackDialog::ErrorMessage() const { return m_errorMessage->text(); }

void FeedbackDialog::done(int result) {
    // Escape, the window's close button and a click on Send all end here while a send may be
    // needed or running: only a finished send, Cancel or ForceClose let the dialog go.
    if (m_keepOpen) return;
    QDialog::done(result);
}

void FeedbackDialog::ForceClose() {
    m_keepOpen = false;
    reject();
}

void FeedbackDialog::OnSendClicked() {
    // Set before any check, so after a rejected address Escape does nothing either.
    m_keepOpen = true;
    // The button stays enabled while sending, so this test is what stops a second send.
    if (m_sending) return;
    const auto emailIsValid = [this] {
        if (IsValidEmail(m_email->text())) return true;
        ShowError(Text("Feedback_InvalidEmail"), QString());
        return false;
    };
    // With the address checked first, Compose never runs for a bad one. In the other order, an
    // empty Compose result closes the dialog even when the address is bad.
    if (CheckEmailFirst() && !emailIsValid()) return;
    std::optional<Feedback> feedback = Compose();
    if (!feedback) {
        m_keepOpen = false;
        reject();
        return;
    }
    if (!CheckEmailFirst() && !emailIsValid()) return;
    // Message and address are taken at the click, so typing during the send does not change what
    // is sent.
    Platform::FireAndForget(SendAsync(this, std::move(*feedback), m_email->text().trimmed()),
                            QStringLiteral("FeedbackDialog.Send"));
}

// Static, with a guarded pointer and its arguments by value, because the dialog may be destroyed
// while the coroutine is suspended.
Platform::Task<void> FeedbackDialog::SendAsync(QPointer<FeedbackDialog> self, Feedback feedback, QString email) {
    self->m_sending = true;
    self->SetSendingLook(true);
    std::exception_ptr failure;
    try {
        // Inside the try, so an exception from getting the API is shown like a failed send.
        auto api = Utils::Gateway::GatewayAPIService::EnsureAPI();
        // The gateway turns a blank address into none.
        co_await Platform::Rejoined(api->SendFeedback(feedback.Kind, feedback.Message, email, feedback.Rating));
    } catch (...) {
        // Held until after the catch, so that both outcomes first pass the check that the dialog
        // still exists.
        failure = std::current_exception();
    }
    if (!self) co_return;
    self->m_sending = false;
    if (failure) {
        // Any failure, an unsuccessful status too: the user's text stays for another try.
        self->SetSendingLook(false);
        self->ShowError(Text("Feedback_SendFail_Title"), Text("Feedback_SendFail_Message"));
        co_return;
    }
    self->OnSent(feedback);
    // OnSent has run while the dialog was still open; the gate must be cleared before accept(), or
    // done() would refuse to close.
    self->m_keepOpen = false;
    self->accept();
}

void FeedbackDialog::ShowError(const QString& title, const QString& message) {
    m_errorTitle->setText(title);
    m_errorMessage->setText(message);
    // The address error has a title only; hiding the second label avoids a blank row in the bar.
    m_errorMessage->setVisible(!message.isEmpty());
    m_errorBar->show();
}

void FeedbackDialog::SetSendingLook(bool sending) {
    m_progress->setVisible(sending);
    m_progress->setRange(0, sending ? 0 : 1);  // busy while sending
    m_send->setText(Text(sending ? "Feedback_SendingButton" : "Feedback_SendButton"));
    if (sending) m_errorBar->hide();
}

void FeedbackDialog::setVisible(bool visible) {
    QDialog::setVisible(visible);
    // Opened in a window that has gone: no show event comes, so closing is queued here.
    if (visible && m_hostHidden) QMetaObject::invokeMethod(this, &FeedbackDialog::ForceClose, Qt::QueuedConnection);
}

void FeedbackDialog::mousePressEvent(QMouseEvent* event) {
    // Inside the overlay a click that reached the window would close it.
    event->accept();
}

void FeedbackDialog::EmbedIn(QWidget* host) {
    // As a plain widget the dialog is no longer a window, which PlaceInHost and eventFilter test
    // through isWindow(). Changing the parent also hides it, so it has to be shown afterwards.
    setParent(host, Qt::Widget);
    // A child widget paints no background of its own by default, and the host would show through.
    setAutoFillBackground(true);
    setObjectName(QStringLiteral("EmbeddedFeedbackDialog"));
    // Selecting by object name keeps the border off the labels and boxes inside.
    setStyleSheet(QStringLiteral("#EmbeddedFeedbackDialog { border: 1px solid palette(mid); border-radius: 8px; }"));
    host->installEventFilter(this);
    PlaceInHost();
}

void FeedbackDialog::PlaceInHost() {
    QWidget* host = parentWidget();
    if (!host || isWindow()) return;
    adjustSize();
    resize(kWidth, sizeHint().height());
    // Centred across and a third of the spare height down: a 400 high panel in a 1000 by 700 host
    // lands at (260, 100). In a host lower than the panel, y stays 0 so the title remains in view.
    move((host->width() - width()) / 2, std::max(0, (host->height() - height()) / 3));
    raise();
}

bool FeedbackDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && !isWindow()) {
        if (event->type() == QEvent::Resize) PlaceInHost();
        // A panel of a window that went away goes with it, even while sending; one still waiting
        // for its turn closes as soon as it opens.
        if (event->type() == QEvent::Hide) {
            // Remembered for a panel that is not open yet; setVisible reads it when the panel's
            // turn comes.
            m_hostHidden = true;
            // isHidden() asks about the panel's own state, not its host's, so it tells an open
            // panel from one still waiting.
            if (!isHidden()) ForceClose();
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace Lexiwand::Components
