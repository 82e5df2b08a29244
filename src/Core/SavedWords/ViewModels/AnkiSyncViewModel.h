#pragma once
// The observable state behind the Anki sync dialog: the sync options (written through to the
// settings), the pending counts of the last preview, the last-sync text and the service's progress,
// passed on under the same names ("ProgressStage", "ProgressValue", "ProgressMaximum" together with
// "IsProgressIndeterminate"). Option changes announce their own name; those that change what a
// synchronisation sends also refresh the preview and announce "PendingSummary", "HasIncomplete" and
// "IncompleteSummary". UI thread only; the service and the settings must outlive it.

#include "Core/SavedWords/Sync/IAnkiSyncService.h"
#include "Platform/ObservableObject.h"

#include <QMetaObject>

namespace Lexiwand::Core::Settings {
class SettingsController;
}

namespace Lexiwand::Core::SavedWords::ViewModels {

class AnkiSyncViewModel : public Platform::ObservableObject {
public:
    AnkiSyncViewModel(Sync::IAnkiSyncService& service, Settings::SettingsController& settings, QObject* parent = nullptr);
    ~AnkiSyncViewModel() override;

    bool WordAudios() const;
    void SetWordAudios(bool value);
    bool ReverseCards() const;
    void SetReverseCards(bool value);
    // The screenshot choice: 0 the whole screenshot, 1 the sentence only, 2 none.
    int ScreenshotMode() const;
    void SetScreenshotMode(int value);
    bool SyncToAnkiWeb() const;
    void SetSyncToAnkiWeb(bool value);

    const Sync::AnkiSyncPreview& Preview() const { return m_preview; }
    // Takes a new preview from the service and announces the texts built from it.
    void RefreshPending();
    QString PendingSummary() const;
    bool HasIncomplete() const { return m_preview.IncompleteCount > 0; }
    QString IncompleteSummary() const;
    // Empty without a last synchronisation; otherwise its local time in the short date-time form.
    QString LastSyncedSummary() const;
    bool HasSyncedBefore() const { return m_service.HasSyncedBefore(); }

    QString ProgressStage() const { return m_service.ProgressStage(); }
    int ProgressValue() const { return m_service.ProgressValue(); }
    int ProgressMaximum() const { return m_service.ProgressMaximum(); }
    bool IsProgressIndeterminate() const { return m_service.ProgressMaximum() == 0; }

    // Stops passing the service's notifications on; further calls do nothing.
    void Dispose();

    Sync::IAnkiSyncService& Service() const { return m_service; }
    Settings::SettingsController& SettingsRef() const { return m_settings; }
    // 2 when reverse cards are made (every note then gives two Anki cards), else 1.
    int CardsPerWord() const;

private:
    void OnServicePropertyChanged(const QString& name);
    // Announces a changed option and, when it changes what is sent, refreshes the pending counts.
    void Announce(const char* option, bool refreshPending);

    Sync::IAnkiSyncService& m_service;
    Settings::SettingsController& m_settings;
    Sync::AnkiSyncPreview m_preview;
    QMetaObject::Connection m_serviceConnection;
};

}  // namespace Lexiwand::Core::SavedWords::ViewModels
