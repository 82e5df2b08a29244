#pragma once
// The synchronisation of the saved words into a running Anki, as the saved-words page uses it.
// Every property announces its change through PropertyChanged with its name ("IsSyncing",
// "ProgressStage", "ProgressValue", "ProgressMaximum", "LastSyncedAt", "HasSyncedBefore").
// UI thread only.

#include "Core/SavedWords/Sync/AnkiConnectStatus.h"
#include "Core/SavedWords/Sync/AnkiSyncOutcome.h"
#include "Core/SavedWords/Sync/AnkiSyncPreview.h"
#include "Platform/CancellationToken.h"
#include "Platform/ObservableObject.h"
#include "Platform/Task.h"

#include <QDateTime>

#include <optional>

namespace Lexiwand::Core::SavedWords::Sync {

class IAnkiSyncService : public Platform::ObservableObject {
public:
    using Platform::ObservableObject::ObservableObject;

    // True while a synchronisation runs; callers start none meanwhile.
    virtual bool IsSyncing() const = 0;
    // When the last synchronisation succeeded (UTC); none when never.
    virtual std::optional<QDateTime> LastSyncedAt() const = 0;
    bool HasSyncedBefore() const { return LastSyncedAt().has_value(); }
    // The running stage's text, and its progress; a maximum of 0 means no measurable progress.
    virtual QString ProgressStage() const = 0;
    virtual int ProgressValue() const = 0;
    virtual int ProgressMaximum() const = 0;

    // One synchronisation. Fails with OperationCanceled when `token` is cancelled, with
    // AnkiConnectException when AnkiConnect fails, and with other failures otherwise.
    virtual Platform::Task<AnkiSyncOutcome> SyncAsync(Platform::CancellationToken token) = 0;

    // The sync dialog's tools. ProbeAsync answers how far a new connection on the current port
    // gets (its own failures, such as an invalid port, are thrown).
    virtual Platform::Task<AnkiConnectStatus> ProbeAsync(Platform::CancellationToken token) = 0;
    // The counts of the words the next synchronisation would send, as if Anki had the program's decks.
    virtual AnkiSyncPreview PreviewPendingWords() const = 0;
    // Sends the program's current card templates to Anki.
    virtual Platform::Task<void> ResetTemplatesAsync(Platform::CancellationToken token) = 0;
    // Opens Anki's browser on the notes of deleted words.
    virtual Platform::Task<void> ShowRemovedNotesAsync(Platform::CancellationToken token) = 0;
};

}  // namespace Lexiwand::Core::SavedWords::Sync
