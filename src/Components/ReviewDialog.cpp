/*
 * Adds a row of five star buttons to the feedback form and ties the Send button to the message
 * text. SetStars holds the rating in m_stars, whether it comes from the constructor or from a
 * click, and Compose packs it with the message. After a send, OnSent writes the rating to the
 * settings.
 */
#include "Components/ReviewDialog.h"

#include "Components/DialogHost.h"
#include "Core/Settings/SettingsController.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Lexiwand::Components {

ReviewDialog::ReviewDialog(int stars, QWidget* parent)
    : ReviewDialog(stars, Core::Settings::SettingsController::Instance(), parent) {}

ReviewDialog::ReviewDialog(int stars, Core::Settings::SettingsController& settings, QWidget* parent)
    : FeedbackDialog("ReviewDialog_Title", "ReviewDialog_MessagePlaceholder", parent), m_settings(settings) {
    setObjectName(QStringLiteral("ReviewDialog"));
    auto* rating = new QHBoxLayout;
    for (int star = 1; star <= 5; ++star) {
        auto* button = new QToolButton;
        button->setObjectName(QStringLiteral("Star%1").arg(star));
        button->setAutoRaise(true);
        button->setAccessibleName(QString::number(star));
        connect(button, &QToolButton::clicked, this, [this, star] { SetStars(star); });
        rating->addWidget(button);
        m_starButtons[star - 1] = button;
    }
    rating->addStretch(1);
    Body()->addLayout(rating);
    SetStars(stars);
    // The box starts empty and textChanged fires only on an edit, so the button has to be disabled
    // by hand here.
    SendButton()->setEnabled(false);
    connect(MessageBox(), &QPlainTextEdit::textChanged, this,
            [this] { SendButton()->setEnabled(!MessageBox()->toPlainText().trimmed().isEmpty()); });
}

void ReviewDialog::SetStars(int stars) {
    m_stars = std::clamp(stars, 0, 5);
    for (int star = 1; star <= 5; ++star) {
        QToolButton* button = m_starButtons[star - 1];
        button->setText(star <= m_stars ? QStringLiteral("★") : QStringLiteral("☆"));
        QFont font = button->font();
        font.setPointSizeF(std::max(font.pointSizeF(), 9.0) * 1.6);
        button->setFont(font);
    }
}

std::optional<FeedbackDialog::Feedback> ReviewDialog::Compose() {
    // The same trimmed test as the Send button's: a message of spaces alone gives no feedback.
    const QString message = MessageBox()->toPlainText().trimmed();
    if (message.isEmpty()) return std::nullopt;
    return Feedback{QStringLiteral("review"), message, m_stars};
}

void ReviewDialog::OnSent(const Feedback& feedback) {
    // Takes the rating from the feedback that was sent, not from m_stars, which a later click may
    // have changed.
    m_settings.SetStarRating(feedback.Rating.value_or(0));
}

Platform::Task<void> ReviewDialog::ShowAsync(QWidget* parent, int stars) {
    QPointer<ReviewDialog> dialog = new ReviewDialog(stars, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    co_await DialogHost::ShowAsync(dialog);
}

std::function<void(int)> ReviewDialog::Opener(QWidget* anchor) {
    return [anchor = QPointer<QWidget>(anchor), anchored = anchor != nullptr](int stars) {
        // A null QPointer alone cannot tell a destroyed anchor from one never given, so `anchored`
        // remembers which it was: a dead anchor opens nothing, no anchor means the active window.
        if (anchored && !anchor) return;
        QWidget* over = anchored ? anchor->window() : QApplication::activeWindow();
        Platform::FireAndForget(ShowAsync(over, stars), QStringLiteral("ReviewDialog.Show"));
    };
}

}  // namespace Lexiwand::Components
