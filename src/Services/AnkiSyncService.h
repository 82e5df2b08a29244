#pragma once
// Puts the saved words into a running Anki through AnkiConnect: prepares the cards, writes them
// into a temporary package with the program's note type and has Anki import it; keeps Anki's copy
// of the base stylesheet equal to ours, tags notes whose word was deleted "lexiwand::removed"
// (and untags them when the word comes back; never while the cards service holds fewer cards
// than the database: the outcome then says the tagging failed), optionally syncs Anki with AnkiWeb, and remembers
// the start time and options of the last successful sync so that the next one sends only what
// changed ("AnkiSyncLastSyncedAt", "AnkiSyncedOptions").
//
// UI thread only: the steps and every property change run there; only the package is written on
// a pool thread. Every AnkiConnect operation makes a client on the current "AnkiConnectPort".

#include "Core/SavedWords/Models/Card.h"
#include "Core/SavedWords/Sync/AnkiConnectClient.h"
#include "Core/SavedWords/Sync/AnkiConnectStatus.h"
#include "Core/SavedWords/Sync/AnkiSyncOutcome.h"
#include "Core/SavedWords/Sync/AnkiSyncPreview.h"
#include "Core/SavedWords/Sync/IAnkiSyncService.h"
#include "Platform/CancellationToken.h"
#include "Platform/Clock.h"
#include "Platform/Task.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace Lexiwand::Core::Settings {
class SettingsController;
}


namespace Lexiwand::Services {

class CardsService;

class AnkiSyncService : public Core::SavedWords::Sync::IAnkiSyncService {
public:
    using CardPtr = Core::SavedWords::Models::CardPtr;
    using AnkiConnectClient = Core::SavedWords::Sync::AnkiConnectClient;

    static inline const QString kRemovedTag = QStringLiteral("lexiwand::removed");

    // The program's service over SettingsController::Instance() and CardsService::Instance(),
    // created on first use (on the UI thread).
    static AnkiSyncService& Instance();

    AnkiSyncService(Core::Settings::SettingsController& settings, CardsService& cards,
                    Platform::IClock& clock = Platform::IClock::System());

    bool IsSyncing() const override { return m_isSyncing; }
    std::optional<QDateTime> LastSyncedAt() const override;
    QString ProgressStage() const override { return m_progressStage; }
    int ProgressValue() const override { return m_progressValue; }
    int ProgressMaximum() const override { return m_progressMaximum; }
    // "True|False|0": word audio, reverse cards, screenshot mode of the sync settings.
    QString CurrentOptionsStamp() const;

    // A new client on the current port, then its probe.
    Platform::Task<Core::SavedWords::Sync::AnkiConnectStatus> ProbeAsync(Platform::CancellationToken token) override;
    // The cards the next sync sends when Anki already has the program's decks, in collection order.
    std::vector<CardPtr> PendingWords() const;
    Core::SavedWords::Sync::AnkiSyncPreview PreviewPendingWords() const override;

    // One full sync. A probe other than Ready throws AnkiConnectException with that status
    // before anything else happens.
    Platform::Task<Core::SavedWords::Sync::AnkiSyncOutcome> SyncAsync(Platform::CancellationToken token) override;
    // Sends the program's current card templates of "Lexiwand Flash v2.0" to Anki.
    Platform::Task<void> ResetTemplatesAsync(Platform::CancellationToken token) override;
    // Opens Anki's browser on "tag:lexiwand::removed".
    Platform::Task<void> ShowRemovedNotesAsync(Platform::CancellationToken token) override;

    // Steps of a sync, public for tests.
    Platform::Task<void> BringBaseStylesheetUpToDateAsync(AnkiConnectClient& client, Platform::CancellationToken token);
    Platform::Task<int> MarkRemovedNotesAsync(AnkiConnectClient& client, Platform::CancellationToken token);

    // Whether an Anki deck name is the program's ("Lexiwand" or "Lexiwand::…", any case).
    static bool IsProgramDeck(const QString& deckName);

private:
    AnkiConnectClient MakeClient() const;
    // The stored last-sync time in ticks (UTC), as cards' times are compared with it.
    std::optional<Sql::DateTime> LastSyncedTicks() const;
    // Copies for the package writer, which reads them off the UI thread.
    static std::vector<Core::SavedWords::Models::Card> CopiesOf(const std::vector<CardPtr>& cards);
    // Sets ProgressValue from the writer's reports while the sync runs.
    std::function<void(int)> PackageProgress();
    // The sync after the probe, while IsSyncing is set.
    Platform::Task<Core::SavedWords::Sync::AnkiSyncOutcome> RunSyncAsync(AnkiConnectClient& client,
                                                                        Platform::CancellationToken token);
    void SetStage(const QString& key, int value, int maximum);
    void SetProgress(const QString& stage, int value, int maximum);

    Core::Settings::SettingsController& m_settings;
    CardsService& m_cards;
    Platform::IClock& m_clock;
    bool m_isSyncing = false;
    QString m_progressStage;
    int m_progressValue = 0;
    int m_progressMaximum = 0;
};

}  // namespace Lexiwand::Services
