/*
 * Builds the list row of one dictionary and keeps it current: property changes run the refreshes
 * bound to them, and the switch writes back through SetIsEnabled. Position and selection are not
 * properties of the dictionary, so they are pushed in from outside through ShowPosition and
 * SetSelected.
 */
#include "Core/Dictionaries/Views/DictionaryRowWidget.h"

#include "Core/Dictionaries/Views/ElidedLabel.h"
#include "Core/Dictionaries/Views/ProgressRing.h"
#include "Core/Dictionaries/Views/ViewText.h"
#include "Platform/PlainText.h"
#include "Utils/Gateway/GatewayAPIService.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QStyle>

namespace Lexiwand::Core::Dictionaries::Views {

// `dictionary` must not be null: the switch and the refreshes use it without a check.
DictionaryRowWidget::DictionaryRowWidget(Models::DictionaryPtr dictionary, QWidget* parent)
    : QWidget(parent),
      m_dictionary(std::move(dictionary)),
      m_position(new QLabel),
      m_name(new ElidedLabel),
      m_enabled(new QCheckBox),
      m_busyPanel(new QWidget),
      m_ring(new ProgressRing),
      m_errorMark(new QLabel),
      m_aiBadge(new QLabel(ViewText("DictionariesPage_AiBadge"))),
      m_notSetUp(new QLabel(ViewText("DictionariesPage_NotSetUp"))) {
    m_position->setObjectName(QStringLiteral("PositionTextBlock"));
    m_name->setObjectName(QStringLiteral("NameTextBlock"));
    m_enabled->setObjectName(QStringLiteral("EnableSwitch"));
    m_busyPanel->setObjectName(QStringLiteral("BusyPanel"));
    m_ring->setObjectName(QStringLiteral("ProgressRing"));
    m_errorMark->setObjectName(QStringLiteral("ErrorMark"));
    m_aiBadge->setObjectName(QStringLiteral("AiBadge"));
    m_notSetUp->setObjectName(QStringLiteral("NotSetUpText"));
    m_notSetUp->setTextFormat(Qt::PlainText);
    m_notSetUp->setForegroundRole(QPalette::PlaceholderText);
    m_notSetUp->setToolTip(ViewText("DictionariesPage_NotSetUp_Tooltip"));

    m_position->setTextFormat(Qt::PlainText);
    // Room for three digits, so the names start at the same place for positions 1 to 999.
    m_position->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("000")));
    m_position->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_position->setForegroundRole(QPalette::PlaceholderText);
    m_enabled->setToolTip(ViewText("DictionariesPage_Enabled"));
    m_errorMark->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(18, 18));
    m_aiBadge->setTextFormat(Qt::PlainText);
    // Gives the badge its border and colour now; otherwise it would stay unstyled until the first
    // call from outside.
    SetSelected(false);
    m_aiBadge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Everything but the switch lets presses through to the list (selection, dragging, menu).
    for (QWidget* passive : {static_cast<QWidget*>(m_position), static_cast<QWidget*>(m_name),
                             static_cast<QWidget*>(m_ring), static_cast<QWidget*>(m_aiBadge)})
        passive->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* busy = new QHBoxLayout(m_busyPanel);
    busy->setContentsMargins(0, 0, 0, 0);
    busy->addWidget(m_ring);
    busy->addWidget(m_errorMark);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 8, 4);
    layout->addWidget(m_position);
    layout->addWidget(m_name, 1);
    layout->addWidget(m_aiBadge, 0, Qt::AlignVCenter);
    layout->addWidget(m_notSetUp, 0, Qt::AlignVCenter);
    layout->addWidget(m_enabled);
    layout->addWidget(m_busyPanel);

    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) { m_dictionary->SetIsEnabled(on); });

    Models::Dictionary* d = m_dictionary.get();
    m_bindings.Add({"Name"}, [this, d] { m_name->SetText(d->Name()); });
    m_bindings.Add({"IsEnabled"}, [this, d] {
        // setChecked emits toggled just as a click does; without the blocker, a change coming from
        // the dictionary would be written back to it by the handler above.
        const QSignalBlocker quiet(m_enabled);
        m_enabled->setChecked(d->IsEnabled());
    });
    // A ready dictionary that failed to open keeps its switch and shows the warning mark beside it.
    m_bindings.Add({"IsReady", "LastError"}, [this, d] {
        // Three cases: not ready shows the panel without the switch, ready without an error the
        // switch alone, ready with an error both. An empty error text counts as none.
        const bool failed = d->LastError().has_value() && !d->LastError()->isEmpty();
        m_enabled->setVisible(d->IsReady());
        m_busyPanel->setVisible(!d->IsReady() || failed);
    });
    m_bindings.Add({"IsBusyIndeterminate"}, [this, d] { m_ring->SetIsIndeterminate(d->IsBusyIndeterminate()); });
    m_bindings.Add({"DownloadProgress"}, [this, d] { m_ring->SetValue(d->DownloadProgress()); });
    m_bindings.Add({"LastError"}, [this, d] {
        // Ring and mark share the panel, and an error replaces the ring even while the dictionary
        // is not ready. The tooltip is emptied once the error is gone, so no old message lingers.
        const bool failed = d->LastError().has_value() && !d->LastError()->isEmpty();
        m_ring->setVisible(!failed);
        m_errorMark->setVisible(failed);
        m_errorMark->setToolTip(failed ? Platform::PlainToolTip(*d->LastError()) : QString());
    });
    m_bindings.Add({"IsAiPowered"}, [this, d] {
        m_aiBadge->setVisible(d->IsAiPowered());
        // Without a gateway the online kinds cannot answer: said here, not by the cards.
        m_notSetUp->setVisible(d->IsAiPowered() && !Utils::Gateway::GatewayAPIService::IsConfigured());
    });
    m_bindings.Attach(d);
}

// The number is shown as passed, with no offset added, in the default locale: 1000 may appear with
// a group separator.
void DictionaryRowWidget::ShowPosition(int position) {
    m_position->setText(QLocale().toString(position));
}

// An ignored press goes on to the parent widget, which lets the list select the row or start a
// drag; an accepted one would end here.
void DictionaryRowWidget::mousePressEvent(QMouseEvent* event) {
    event->ignore();
}

// A selected row has the highlight colour behind it, where a badge in that same colour would
// vanish, so the border and text both switch to the colour of highlighted text.
void DictionaryRowWidget::SetSelected(bool selected) {
    const QString colour = selected ? QStringLiteral("palette(highlighted-text)") : QStringLiteral("palette(highlight)");
    m_aiBadge->setStyleSheet(QStringLiteral("QLabel { border: 1px solid %1; border-radius: 4px; padding: 0 4px;"
                                            " color: %1; font-weight: bold; }").arg(colour));
}

}  // namespace Lexiwand::Core::Dictionaries::Views
