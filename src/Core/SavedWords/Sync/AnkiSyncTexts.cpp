/*
 * Picks the localized sentence for the end of a synchronisation from the card count, the
 * AnkiConnect status or another exception.
 */
#include "Core/SavedWords/Sync/AnkiSyncTexts.h"

#include "Platform/AppHandles.h"
#include "Platform/Exceptions.h"
#include "Platform/StringFormat.h"

namespace Lexiwand::Core::SavedWords::Sync {

using Platform::LocalizedText;

QString CardsSentText(int cards) {
    return cards > 0 ? Platform::Format(LocalizedText("AnkiSync_Finished_Summary", "{0} cards sent to Anki."), cards)
                     : LocalizedText("AnkiSync_Finished_NothingToSend", "Anki already has every saved word.");
}

QString SyncFailureText(AnkiConnectStatus status) {
    // ConnectionLost looks up "AnkiSync_Error_ConnectionLost". The English text passed along is
    // the same for each status, so a renamed status needs its resource key renamed too.
    return LocalizedText(QStringLiteral("AnkiSync_Error_") + AnkiConnectStatusName(status), "The sync failed.");
}

QString UnexpectedSyncFailureText(const std::exception_ptr& failure) {
    return Platform::Format(LocalizedText("AnkiSync_Error_Unexpected", "The sync failed: {0}"),
                            Platform::MessageOf(failure));
}

}  // namespace Lexiwand::Core::SavedWords::Sync
