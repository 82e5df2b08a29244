/*
 * Adapts the card widget and its view model to the interface the overlay drives. The constructor
 * builds the view model from the request, hands it to the tip and lays the tip out at once;
 * opening waits for Open. Calls that need the widget check a QPointer first, since the overlay
 * view, its parent, may already have deleted it. Saving, audio, opening and closing go to the view
 * model alone.
 */
#include "Lookups/Windows/LookupCard.h"

#include "Lookups/Views/CardFocusNavigator.h"
#include "Platform/Tasks.h"

namespace Lexiwand::Lookups::Windows {

// m_vm must stay declared before m_tip: members are initialised in that order, and the tip is
// given the view model.
LookupCard::LookupCard(const ViewModels::WordTeachingTipRequest& request,
                       Core::Dictionaries::DictionariesDataController& controller, Core::Settings::SettingsController& settings,
                       std::shared_ptr<const Rendering::IArticleResourceSource> resources, QWidget* overlayView)
    : m_vm(std::make_shared<ViewModels::LookupViewModel>(request.Words, request.Capture, request.Context, controller,
                                                         settings)),
      m_tip(new Views::WordTeachingTip(m_vm, std::move(resources), overlayView)) {
    m_tip->ApplySmartLayout();
}

// If the overlay view deleted the tip first, the pointer reads null and the delete does nothing.
LookupCard::~LookupCard() {
    // The view model outlives the widget when fetches still hold it; their answers land there.
    delete m_tip.data();
}

void LookupCard::Open() {
    Platform::FireAndForget(m_vm->Open(), QStringLiteral("LookupCard.Open"));
}

Platform::Task<void> LookupCard::CloseAsync(bool immediately) {
    // Holds the view model across the closing animation even if the overlay drops this card.
    auto vm = m_vm;
    co_await vm->Close(immediately);
}

QWidget* LookupCard::Widget() {
    return m_tip.data();
}

void LookupCard::MoveCardFocus(int direction) {
    if (m_tip) m_tip->MoveCardFocus(direction);
}

bool LookupCard::InvokeFocusedTarget() {
    Views::CardFocusNavigator* navigator = m_tip ? m_tip->FocusNavigator() : nullptr;
    if (!navigator || !navigator->HasCurrentTarget()) return false;
    // True means the action was started, not that it has finished.
    Platform::FireAndForget(navigator->Invoke(), QStringLiteral("LookupCard.Invoke"));
    return true;
}

bool LookupCard::TryGoBack() {
    Views::CardFocusNavigator* navigator = m_tip ? m_tip->FocusNavigator() : nullptr;
    return navigator && navigator->TryGoBack();
}

void LookupCard::ScrollBy(double verticalDelta) {
    if (m_tip) m_tip->ScrollBy(verticalDelta);
}

void LookupCard::ToggleSave() {
    auto& command = m_vm->ToggleSaveWordCommand();
    if (command.CanExecute()) command.Execute();
}

void LookupCard::PlayHeadwordAudio() {
    for (const auto& entry : *m_vm->EntriesItemsVM()->DictionaryEntries()) {
        if (!entry->LexinookData()) continue;
        auto& command = entry->PlayHeadwordAudioCommand();
        if (command.CanExecute()) command.Execute();
        // Only the first entry with Lexinook data counts: when its command cannot run, later
        // entries are not tried.
        return;
    }
}

}  // namespace Lexiwand::Lookups::Windows
