/*
 * Keeps the checked state of the header button as the only record of being open. Clicks and
 * SetExpanded both change that state, and the toggled handler alone updates the arrow, the content
 * and the callback, so the two routes behave alike.
 */
#include "Core/Settings/Views/Expander.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace Lexiwand::Core::Settings::Views {

Expander::Expander(const QString& header, QWidget* parent)
    : QWidget(parent), m_header(new QToolButton), m_content(new QWidget), m_contentLayout(new QVBoxLayout(m_content)) {
    m_header->setCheckable(true);
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_header->setArrowType(Qt::RightArrow);
    m_header->setAutoRaise(true);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_header->setText(header);
    m_contentLayout->setContentsMargins(16, 0, 0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_header);
    layout->addWidget(m_content);
    m_content->hide();
    // Qt emits toggled only on a real change, so SetExpanded with the current state does not reach
    // the callback. The callback runs last and finds the content already shown or hidden.
    connect(m_header, &QToolButton::toggled, this, [this](bool expanded) {
        m_header->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
        m_content->setVisible(expanded);
        if (OnExpandedChanged) OnExpandedChanged(expanded);
    });
}

void Expander::SetHeader(const QString& header) { m_header->setText(header); }
void Expander::AddContent(QWidget* widget) { m_contentLayout->addWidget(widget); }
bool Expander::IsExpanded() const { return m_header->isChecked(); }
void Expander::SetExpanded(bool expanded) { m_header->setChecked(expanded); }

}  // namespace Lexiwand::Core::Settings::Views
