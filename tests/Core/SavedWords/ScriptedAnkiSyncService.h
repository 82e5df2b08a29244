/*
 * Implements IAnkiSyncService on top of public fields: a test fills in answers, failures and
 * progress, runs the code that uses the service, and reads the counters afterwards. An operation
 * first counts the call, then waits at its gate if it has one, then throws its stored exception or
 * gives the stored answer. Changing a field directly tells no listener; SetProgress is the one
 * method here that raises change notices.
 */
#pragma once
// A sync service whose answers the test scripts: the connection check and the synchronisation can
// be held at a gate, each operation can fail with a given error, and calls are counted.

#include "Core/SavedWords/Sync/IAnkiSyncService.h"
#include "Platform/Tasks.h"

#include <QDateTime>

namespace Lexiwand::Testing {

class ScriptedAnkiSyncService : public Core::SavedWords::Sync::IAnkiSyncService {
public:
    using Status = Core::SavedWords::Sync::AnkiConnectStatus;
    using Outcome = Core::SavedWords::Sync::AnkiSyncOutcome;
    using Preview = Core::SavedWords::Sync::AnkiSyncPreview;

    bool IsSyncing() const override { return syncing; }
    std::optional<QDateTime> LastSyncedAt() const override { return last; }
    QString ProgressStage() const override { return stage; }
    int ProgressValue() const override { return value; }
    int ProgressMaximum() const override { return maximum; }

    Platform::Task<Outcome> SyncAsync(Platform::CancellationToken token) override {
        ++syncCalls;
        // Set before the wait, so IsSyncing is true for as long as the test holds the gate.
        syncing = true;
        try {
            // The gate starts with no permits, so every sync stays pending until the test releases
            // it or the token is cancelled.
            co_await syncGate.WaitAsync(token);
        } catch (...) {
            // A cancelled wait skips the lines below, so the flag has to be cleared here as well.
            syncing = false;
            syncCancelled = true;
            throw;
        }
        syncing = false;
        // Looked at after the gate, so a test can still choose the failure while the sync is held.
        if (syncFailure) std::rethrow_exception(syncFailure);
        co_return outcome;
    }
    Platform::Task<Status> ProbeAsync(Platform::CancellationToken token) override {
        ++probeCalls;
        if (holdProbe) co_await probeGate.WaitAsync(token);
        if (probeFailure) std::rethrow_exception(probeFailure);
        co_return status;
    }
    Preview PreviewPendingWords() const override {
        ++previewCalls;
        return preview;
    }
    Platform::Task<void> ResetTemplatesAsync(Platform::CancellationToken) override {
        ++resetCalls;
        if (resetFailure) std::rethrow_exception(resetFailure);
        co_return;
    }
    Platform::Task<void> ShowRemovedNotesAsync(Platform::CancellationToken) override {
        ++showRemovedCalls;
        if (showRemovedFailure) std::rethrow_exception(showRemovedFailure);
        co_return;
    }

    void SetProgress(const QString& s, int v, int m) {
        // All three values are in place before the first notice, so a handler that reads the
        // others sees no mix of old and new.
        stage = s, value = v, maximum = m;
        for (const char* name : {"ProgressStage", "ProgressValue", "ProgressMaximum"}) OnPropertyChanged(QString::fromLatin1(name));
    }

    bool syncing = false;
    bool syncCancelled = false;
    std::optional<QDateTime> last;
    QString stage;
    int value = 0;
    int maximum = 0;
    Status status = Status::Ready;
    bool holdProbe = false;
    Platform::AsyncSemaphore probeGate{0};
    Platform::AsyncSemaphore syncGate{0};
    Preview preview;
    Outcome outcome;
    // Null means the operation succeeds. A stored exception is thrown on each call until the test
    // clears it.
    std::exception_ptr syncFailure, probeFailure, resetFailure, showRemovedFailure;
    int syncCalls = 0, probeCalls = 0, resetCalls = 0, showRemovedCalls = 0;
    // Mutable because PreviewPendingWords is const but still counts.
    mutable int previewCalls = 0;
};

}  // namespace Lexiwand::Testing
