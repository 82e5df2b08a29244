#pragma once
// The texts a finished or failed synchronisation shows, shared by the saved-words page's sync bar
// and the sync dialog.

#include "Core/SavedWords/Sync/AnkiConnectStatus.h"

#include <QString>

#include <exception>

namespace Lexiwand::Core::SavedWords::Sync {

// "n cards sent to Anki.", or that Anki already has every saved word when `cards` is 0.
QString CardsSentText(int cards);
// What a failed AnkiConnect exchange means for the user: "AnkiSync_Error_" + the status name.
QString SyncFailureText(AnkiConnectStatus status);
// Any other failure, with its message.
QString UnexpectedSyncFailureText(const std::exception_ptr& failure);

}  // namespace Lexiwand::Core::SavedWords::Sync
