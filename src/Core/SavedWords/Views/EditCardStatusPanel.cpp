/*
 * Shows a card's error, quota notice and autofill buttons by two routes. Texts and visibility come
 * from property bindings set up once in the constructor; the enabled state comes from the
 * commands' own signals, which are connected anew for each card. SetCardVM switches both routes to
 * another card, and UpdateCommandStates is the one place that enables or disables the buttons.
 * Every handler reads m_card when it runs and copes with null.
 */
#include "Core/SavedWords/Views/EditCardStatusPanel.h"

#include "Components/ThemeColors.h"
#include "Platform/AppHandles.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Lexiwand::Core::SavedWords::Views {

using Platform::LocalizedText;

namespace {

// The object name identifies the frame from outside, and the severity decides how StyleInfoBar
// styles it.
QFrame* Bar(QWidget* parent, const char* name, Components::InfoBarSeverity severity) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    frame->setFrameShape(QFrame::StyledPanel);
    Components::ThemeColors::StyleInfoBar(frame, severity);
    return frame;
}

QLabel* WrappedLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    // Errors and quota texts may come from the gateway: never rich text.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}
}  // namespace

EditCardStatusPanel::EditCardStatusPanel(QWidget* parent) : QWidget(parent) {
    m_errorPanel = Bar(this, "ErrorPanel", Components::InfoBarSeverity::Error);
    m_errorText = WrappedLabel(m_errorPanel);
    (new QVBoxLayout(m_errorPanel))->addWidget(m_errorText);

    m_quotaBar = Bar(this, "QuotaBar", Components::InfoBarSeverity::Warning);
    m_quotaTitle = WrappedLabel(m_quotaBar);
    // The bold font is made from a copy of the label's own font, so family and size stay the same.
    QFont bold = m_quotaTitle->font();
    bold.setBold(true);
    m_quotaTitle->setFont(bold);
    m_quotaMessage = WrappedLabel(m_quotaBar);
    auto* quotaLayout = new QVBoxLayout(m_quotaBar);
    quotaLayout->addWidget(m_quotaTitle);
    quotaLayout->addWidget(m_quotaMessage);

    m_accept = new QPushButton(LocalizedText("SavedWords_AcceptAutofill_Button", "Keep filled-in values"), this);
    m_undo = new QPushButton(LocalizedText("SavedWords_UndoAutofill_Button", "Undo fill-in"), this);
    m_fetch = new QPushButton(LocalizedText("SavedWords_FetchMissingData_Button", "Fill in missing fields"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_accept);
    buttons->addWidget(m_undo);
    buttons->addStretch(1);
    buttons->addWidget(m_fetch);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_errorPanel);
    layout->addWidget(m_quotaBar);
    layout->addLayout(buttons);

    // The click handlers look up m_card at the moment of the click, so they are connected once and
    // need no change when the card does.
    connect(m_accept, &QPushButton::clicked, this, [this] { if (m_card) m_card->AcceptAutofillCommand()->Execute(); });
    connect(m_undo, &QPushButton::clicked, this, [this] { if (m_card) m_card->UndoAutofillCommand()->Execute(); });
    connect(m_fetch, &QPushButton::clicked, this, [this] { if (m_card) m_card->FetchMissingDataCommand()->Execute(); });

    // An absent message and an empty one are treated alike: both hide the panel, and so does
    // having no card.
    m_bindings.Add({"ErrorMessage"}, [this] {
        const QString message = m_card ? m_card->ErrorMessage().value_or(QString()) : QString();
        m_errorText->setText(message);
        m_errorPanel->setVisible(!message.isEmpty());
    });
    // The texts are set even while the bar is hidden, so it has its wording as soon as
    // IsQuotaReached turns true.
    m_bindings.Add({"IsQuotaReached", "QuotaReachedTitle", "QuotaReachedMessage"}, [this] {
        m_quotaTitle->setText(m_card ? m_card->QuotaReachedTitle().value_or(QString()) : QString());
        m_quotaMessage->setText(m_card ? m_card->QuotaReachedMessage().value_or(QString()) : QString());
        m_quotaBar->setVisible(m_card && m_card->IsQuotaReached());
    });
    // Accept and undo appear together, and only while there is something to review. The two fetch
    // properties are listed because their change can alter what the commands allow, so the enabled
    // states are read again here.
    m_bindings.Add({"HasAutofillToReview", "AiFilledFields", "IsFetchingDictionaryData", "IsFetchingTranslation"}, [this] {
        const bool review = m_card && m_card->HasAutofillToReview();
        m_accept->setVisible(review);
        m_undo->setVisible(review);
        UpdateCommandStates();
    });
    // This comes last because it needs the buttons and the bindings in place. It hides the fetch
    // button and disables all three buttons until a card is set.
    SetCardVM(nullptr);
}

// Both kinds of link are cut before the members are destroyed, so no late signal from the card or
// its commands reaches a panel that is partly gone.
EditCardStatusPanel::~EditCardStatusPanel() {
    for (const auto& connection : m_commandConnections) disconnect(connection);
    m_bindings.Detach();
}

void EditCardStatusPanel::SetCardVM(ViewModels::CardViewModelPtr card) {
    // Only a repeated non-null card is skipped. Null always passes, which the constructor relies
    // on: m_card is already null when it makes its first call.
    if (card && card == m_card) return;
    // m_card has to be replaced first, since BindCommands connects to the commands of whatever
    // card it holds.
    m_card = std::move(card);
    BindCommands();
    m_bindings.Attach(m_card.get());
    m_fetch->setVisible(m_card != nullptr);
}

// Connections are dropped by their stored handles, so the previous card is not needed for it.
// Without that, a card no longer shown would go on triggering updates. With no card the list stays
// empty and the final call disables the buttons.
void EditCardStatusPanel::BindCommands() {
    for (const auto& connection : m_commandConnections) disconnect(connection);
    m_commandConnections.clear();
    if (m_card) {
        // Fetching is the asynchronous command, so its running state is followed as well: the
        // fetch button is checked again when a run starts and when it ends.
        m_commandConnections << connect(m_card->AcceptAutofillCommand(), &Platform::RelayCommand::CanExecuteChanged, this,
                                        &EditCardStatusPanel::UpdateCommandStates)
                             << connect(m_card->UndoAutofillCommand(), &Platform::RelayCommand::CanExecuteChanged, this,
                                        &EditCardStatusPanel::UpdateCommandStates)
                             << connect(m_card->FetchMissingDataCommand(), &Platform::AsyncRelayCommand::CanExecuteChanged,
                                        this, &EditCardStatusPanel::UpdateCommandStates)
                             << connect(m_card->FetchMissingDataCommand(), &Platform::AsyncRelayCommand::IsRunningChanged,
                                        this, &EditCardStatusPanel::UpdateCommandStates);
    }
    UpdateCommandStates();
}

// The test of m_card comes first in each line, so without a card no command is touched and the
// button is disabled.
void EditCardStatusPanel::UpdateCommandStates() {
    m_accept->setEnabled(m_card && m_card->AcceptAutofillCommand()->CanExecute());
    m_undo->setEnabled(m_card && m_card->UndoAutofillCommand()->CanExecute());
    m_fetch->setEnabled(m_card && m_card->FetchMissingDataCommand()->CanExecute());
}

}  // namespace Lexiwand::Core::SavedWords::Views
