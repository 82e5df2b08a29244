/*
 * Gives a view the sync options, the pending counts and the running progress. The options live in
 * the settings, not here: a setter writes the setting, announces the property and, where the
 * option affects what is sent, fetches a new preview. The summaries of pending words are built on
 * request from m_preview, a snapshot of the service's counts. Progress notifications are relayed
 * from the service until Dispose cuts the connection.
 */
#include "Core/SavedWords/ViewModels/AnkiSyncViewModel.h"

#include "Core/Settings/SettingsController.h"
#include "Platform/AppHandles.h"
#include "Platform/ResourceLoader.h"
#include "Platform/StringFormat.h"

#include <QLocale>

namespace Lexiwand::Core::SavedWords::ViewModels {

using Platform::LocalizedText;

AnkiSyncViewModel::AnkiSyncViewModel(Sync::IAnkiSyncService& service, Settings::SettingsController& settings,
                                     QObject* parent)
    : Platform::ObservableObject(parent), m_service(service), m_settings(settings), m_preview(service.PreviewPendingWords()) {
    // The handle is kept so that Dispose can end the relay before the object itself is destroyed.
    m_serviceConnection = connect(&service, &Platform::ObservableObject::PropertyChanged, this,
                                  [this](const QString& name) { OnServicePropertyChanged(name); });
}

AnkiSyncViewModel::~AnkiSyncViewModel() { Dispose(); }

// Runs again from the destructor after an explicit call; disconnecting a connection already cut
// just returns false.
void AnkiSyncViewModel::Dispose() { disconnect(m_serviceConnection); }

void AnkiSyncViewModel::OnServicePropertyChanged(const QString& name) {
    if (name == u"ProgressStage" || name == u"ProgressValue") {
        OnPropertyChanged(name);
    } else if (name == u"ProgressMaximum") {
        OnPropertyChanged(name);
        // A maximum of 0 means no measurable progress, so a new maximum can change this property
        // as well.
        OnPropertyChanged(QStringLiteral("IsProgressIndeterminate"));
    }
}

bool AnkiSyncViewModel::WordAudios() const { return m_settings.AnkiSyncWordAudios(); }
void AnkiSyncViewModel::SetWordAudios(bool value) {
    // An unchanged value ends here, so a control that writes back what it was just told causes no
    // second write or notification.
    if (value == WordAudios()) return;
    m_settings.SetAnkiSyncWordAudios(value);
    Announce("WordAudios", true);
}

bool AnkiSyncViewModel::ReverseCards() const { return m_settings.AnkiSyncReverseCards(); }
void AnkiSyncViewModel::SetReverseCards(bool value) {
    if (value == ReverseCards()) return;
    // Stored before announcing, because PendingSummary reads this setting through CardsPerWord
    // when a listener asks again.
    m_settings.SetAnkiSyncReverseCards(value);
    Announce("ReverseCards", true);
}

int AnkiSyncViewModel::ScreenshotMode() const { return m_settings.AnkiSyncScreenshotMode(); }
void AnkiSyncViewModel::SetScreenshotMode(int value) {
    if (value == ScreenshotMode()) return;
    m_settings.SetAnkiSyncScreenshotMode(value);
    Announce("ScreenshotMode", true);
}

bool AnkiSyncViewModel::SyncToAnkiWeb() const { return m_settings.AnkiSyncToAnkiWeb(); }
void AnkiSyncViewModel::SetSyncToAnkiWeb(bool value) {
    // Where the cards go afterwards does not change what is sent: no refresh.
    if (value == SyncToAnkiWeb()) return;
    m_settings.SetAnkiSyncToAnkiWeb(value);
    Announce("SyncToAnkiWeb", false);
}

void AnkiSyncViewModel::Announce(const char* option, bool refreshPending) {
    OnPropertyChanged(QString::fromLatin1(option));
    if (refreshPending) RefreshPending();
}

int AnkiSyncViewModel::CardsPerWord() const { return m_settings.AnkiSyncReverseCards() ? 2 : 1; }

void AnkiSyncViewModel::RefreshPending() {
    // Replaced before the announcements, since a listener may read the summaries at once.
    // PendingSummary is announced even when the counts stay equal, because ReverseCards alone
    // changes its numbers.
    m_preview = m_service.PreviewPendingWords();
    OnPropertyChanged(QStringLiteral("PendingSummary"));
    OnPropertyChanged(QStringLiteral("HasIncomplete"));
    OnPropertyChanged(QStringLiteral("IncompleteSummary"));
}

QString AnkiSyncViewModel::PendingSummary() const {
    const int m = CardsPerWord();
    // The preview counts words, the text counts cards: 3 new and 2 updated words with reverse
    // cards on give 6 and 4.
    const int added = m * m_preview.NewCount;
    const int updated = m * m_preview.UpdatedCount;
    if (added > 0 && updated > 0)
        return Platform::Format(
            LocalizedText("AnkiSync_Pending_NewAndUpdated", "{0} new and {1} updated cards to send."), added, updated);
    if (added > 0) return Platform::Format(LocalizedText("AnkiSync_Pending_New", "{0} new cards to send."), added);
    if (updated > 0)
        return Platform::Format(LocalizedText("AnkiSync_Pending_Updated", "{0} updated cards to send."), updated);
    return LocalizedText("AnkiSync_Finished_NothingToSend", "Anki already has every saved word.");
}

// This text speaks of words, so the count is not multiplied by CardsPerWord.
QString AnkiSyncViewModel::IncompleteSummary() const {
    return Platform::Format(
        LocalizedText("CardPreparation_Incomplete_Message", "{0} words are incomplete and will be completed first."),
        m_preview.IncompleteCount);
}

QString AnkiSyncViewModel::LastSyncedSummary() const {
    // The service's time is UTC and is shown in local time; before the first success the text is
    // empty.
    const std::optional<QDateTime> last = m_service.LastSyncedAt();
    if (!last) return {};
    return Platform::Format(LocalizedText("AnkiSync_LastSynced", "Last synced {0}"),
                            QLocale().toString(last->toLocalTime(), QLocale::ShortFormat));
}

}  // namespace Lexiwand::Core::SavedWords::ViewModels
