/*
 * Draws a rating as filled and empty stars and reports clicks. SetValue only redraws, so an owner
 * can show a stored rating without triggering ValueChanged.
 */
#include "Core/Settings/Views/RatingControl.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace Lexiwand::Core::Settings::Views {

RatingControl::RatingControl(QWidget* parent) : QWidget(parent), m_caption(new QLabel) {
    setObjectName(QStringLiteral("RatingControl"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    for (int index = 0; index < 5; ++index) {
        auto* star = new QToolButton;
        star->setObjectName(QStringLiteral("Star%1").arg(index + 1));
        star->setAutoRaise(true);
        star->setAccessibleName(QString::number(index + 1));
        // The value is set before the callback, so a handler that reads Value() gets the new
        // rating.
        connect(star, &QToolButton::clicked, this, [this, index] {
            SetValue(index + 1);
            if (ValueChanged) ValueChanged(index + 1);
        });
        m_stars[index] = star;
        layout->addWidget(star);
    }
    m_caption->setTextFormat(Qt::PlainText);
    layout->addWidget(m_caption);
    layout->addStretch(1);
    // Needs all five buttons in place, and gives them their first, empty stars.
    SetValue(-1);
}

void RatingControl::SetValue(int stars) {
    m_value = stars;
    // With 3, indexes 0 to 2 are filled and 3 and 4 are empty; 0 and -1 both leave all empty.
    for (int index = 0; index < 5; ++index) m_stars[index]->setText(index < stars ? QStringLiteral("★") : QStringLiteral("☆"));
}

void RatingControl::SetCaption(const QString& caption) {
    m_caption->setText(caption);
    m_caption->setVisible(!caption.isEmpty());
}

}  // namespace Lexiwand::Core::Settings::Views
