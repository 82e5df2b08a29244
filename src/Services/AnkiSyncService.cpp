/*
 * Sends saved words to a running Anki through AnkiConnect. A sync picks the cards changed since
 * the last one, prepares them, writes them to a temporary package and has Anki import it. It then
 * updates the stylesheet, tags notes whose words are gone and, if set, syncs to AnkiWeb. The time
 * and options of a finished sync are stored in the settings, and the next sync decides from them
 * what is pending. They are written last, so a sync that throws leaves its words pending.
 */
#include "Services/AnkiSyncService.h"

#include "Core/SavedWords/Export/AnkiCardExporter.h"
#include "Core/SavedWords/Export/CardPreparer.h"
#include "Core/SavedWords/Export/LexiwandFlashV20NoteType.h"
#include "Core/Settings/SettingsController.h"
#include "Helpers/PackageHelper.h"
#include "Platform/AppHandles.h"
#include "Platform/Tasks.h"
#include "Services/CardsService.h"
#include "Sql/DateTime.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QPointer>
#include <QUuid>

#include <set>

namespace Lexiwand::Services {

using Core::SavedWords::Export::AnkiCardExporter;
using Core::SavedWords::Export::CardExportOptions;
using Core::SavedWords::Export::CardPreparationProgress;
using Core::SavedWords::Export::CardPreparer;
using Core::SavedWords::Export::LexiwandFlashV20NoteType;
using Core::SavedWords::Export::ScreenshotExport;
using Core::SavedWords::Sync::AnkiConnectException;
using Core::SavedWords::Sync::AnkiConnectStatus;
using Core::SavedWords::Sync::AnkiConnectStatusName;
using Core::SavedWords::Sync::AnkiModelTemplate;
using Core::SavedWords::Sync::AnkiNoteInfo;
using Core::SavedWords::Sync::AnkiSyncOutcome;
using Core::SavedWords::Sync::AnkiSyncPreview;
using Platform::CancellationToken;
using Platform::Task;

namespace {

// The round-trip text of a UTC time: "2026-12-17T12:43:52.1234567Z".
QString RoundTripText(const Sql::DateTime& time) {
    // The fraction is padded to seven digits because it counts ten-millionths of a second: 5 must
    // become .0000005, while an unpadded .5 would read back as half a second.
    return QStringLiteral("%1-%2-%3T%4:%5:%6.%7Z")
        .arg(time.Year(), 4, 10, QLatin1Char('0'))
        .arg(time.Month(), 2, 10, QLatin1Char('0'))
        .arg(time.Day(), 2, 10, QLatin1Char('0'))
        .arg(time.Hour(), 2, 10, QLatin1Char('0'))
        .arg(time.Minute(), 2, 10, QLatin1Char('0'))
        .arg(time.Second(), 2, 10, QLatin1Char('0'))
        .arg(time.FractionTicks(), 7, 10, QLatin1Char('0'));
}

QString StageText(const QString& key) {
    return Platform::AppHandles::ResourceLoader().GetStringOr(key, key);
}

bool HasRemovedTag(const AnkiNoteInfo& note) {
    // Case is ignored, so a tag retyped in another case still counts and the note is not tagged
    // twice.
    for (const QString& tag : note.Tags)
        if (tag.compare(AnkiSyncService::kRemovedTag, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Deletes the temporary package however the sync ends.
struct PackageFile {
    QString path;
    // The object lives in the coroutine's frame, so the file survives the awaits of export and
    // import and goes on return or exception alike.
    ~PackageFile() { QFile::remove(path); }
};

}  // namespace

AnkiSyncService& AnkiSyncService::Instance() {
    // Created on first use and never deleted, so no destructor runs at exit while other statics
    // are being torn down.
    static AnkiSyncService* instance =
        new AnkiSyncService(Core::Settings::SettingsController::Instance(), CardsService::Instance());
    return *instance;
}

AnkiSyncService::AnkiSyncService(Core::Settings::SettingsController& settings, CardsService& cards,
                                 Platform::IClock& clock)
    : m_settings(settings), m_cards(cards), m_clock(clock) {}

std::optional<Sql::DateTime> AnkiSyncService::LastSyncedTicks() const {
    // The round-trip text; a time with an offset is moved to UTC, so it compares with the cards' times.
    try {
        return Sql::DateTime::Parse(m_settings.AnkiSyncLastSyncedAt());
    } catch (const Platform::Exception&) {
        // Empty or unreadable text means no earlier sync, which makes every card pending.
        return std::nullopt;
    }
}

std::optional<QDateTime> AnkiSyncService::LastSyncedAt() const {
    const std::optional<Sql::DateTime> time = LastSyncedTicks();
    if (!time) return std::nullopt;
    const auto sinceEpoch = time->ToTimePoint().time_since_epoch();
    // Milliseconds drop the last four digits: .1234567 becomes .123. Comparisons with card times
    // therefore use LastSyncedTicks.
    return QDateTime::fromMSecsSinceEpoch(std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count(),
                                          Qt::UTC);
}

// Identifies the options that shape the exported cards. With audio on, reverse cards off and
// screenshot mode 1 it is "True|False|1". Any difference from the stored stamp makes PendingWords
// return all cards, since those already in Anki were built with other options.
QString AnkiSyncService::CurrentOptionsStamp() const {
    auto text = [](bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); };
    return text(m_settings.AnkiSyncWordAudios()) + QLatin1Char('|') + text(m_settings.AnkiSyncReverseCards()) +
           QLatin1Char('|') + QString::number(m_settings.AnkiSyncScreenshotMode());
}

// Built anew for each operation, so a changed port applies from the next one.
AnkiSyncService::AnkiConnectClient AnkiSyncService::MakeClient() const { return AnkiConnectClient(m_settings.AnkiConnectPort(), m_clock); }

Task<AnkiConnectStatus> AnkiSyncService::ProbeAsync(CancellationToken token) {
    AnkiConnectClient client = MakeClient();
    co_return co_await client.ProbeAsync(token);
}

std::vector<AnkiSyncService::CardPtr> AnkiSyncService::PendingWords() const {
    const std::vector<CardPtr>& all = m_cards.Cards().Items();
    const std::optional<Sql::DateTime> last = LastSyncedTicks();
    if (!last || m_settings.AnkiSyncedOptions() != CurrentOptionsStamp()) return all;
    std::vector<CardPtr> pending;
    // The comparison is strict: with a last sync at tick 100, a card updated at 100 is done and
    // one updated at 101 is pending.
    for (const CardPtr& card : all)
        if (card->UpdatedAt.TotalTicks() > last->TotalTicks()) pending.push_back(card);
    return pending;
}

AnkiSyncPreview AnkiSyncService::PreviewPendingWords() const {
    const std::vector<CardPtr> pending = PendingWords();
    const std::optional<Sql::DateTime> last = LastSyncedTicks();
    AnkiSyncPreview preview;
    for (const CardPtr& card : pending) {
        if (!card->MissingFields().empty()) ++preview.IncompleteCount;
        // With a last sync at tick 100, a card created at 90 and changed at 120 is an update, and
        // one created at 110 is new. Without an earlier sync all are new. Incomplete cards are
        // counted here as well, so the three numbers overlap.
        if (last && card->CreatedAt.TotalTicks() <= last->TotalTicks())
            ++preview.UpdatedCount;
        else
            ++preview.NewCount;
    }
    return preview;
}

bool AnkiSyncService::IsProgramDeck(const QString& deckName) {
    // Anki separates subdecks with "::". Including it in the prefix keeps out a deck whose name
    // merely begins with the same letters.
    return deckName.compare(AnkiCardExporter::RootDeckName, Qt::CaseInsensitive) == 0 ||
           deckName.startsWith(AnkiCardExporter::RootDeckName + QStringLiteral("::"), Qt::CaseInsensitive);
}

void AnkiSyncService::SetProgress(const QString& stage, int value, int maximum) {
    SetProperty(m_progressStage, stage, QStringLiteral("ProgressStage"));
    SetProperty(m_progressValue, value, QStringLiteral("ProgressValue"));
    SetProperty(m_progressMaximum, maximum, QStringLiteral("ProgressMaximum"));
}

void AnkiSyncService::SetStage(const QString& key, int value, int maximum) { SetProgress(StageText(key), value, maximum); }

Task<AnkiSyncOutcome> AnkiSyncService::SyncAsync(CancellationToken token) {
    AnkiConnectClient client = MakeClient();
    const AnkiConnectStatus status = co_await client.ProbeAsync(token);
    // Thrown before IsSyncing is set, so an unreachable Anki does not flash the progress display.
    if (status != AnkiConnectStatus::Ready) throw AnkiConnectException(status, AnkiConnectStatusName(status));

    SetProperty(m_isSyncing, true, QStringLiteral("IsSyncing"));
    SetStage(QStringLiteral("AnkiSync_Progress_Collecting"), 0, 0);
    try {
        // The client is passed by reference and lives in this frame, which stays alive because the
        // call is awaited here.
        AnkiSyncOutcome outcome = co_await RunSyncAsync(client, token);
        SetProperty(m_isSyncing, false, QStringLiteral("IsSyncing"));
        co_return outcome;
    } catch (...) {
        // Reset on failure and cancellation too; otherwise the service would look busy for good.
        SetProperty(m_isSyncing, false, QStringLiteral("IsSyncing"));
        throw;
    }
}

// Copies the card objects, not the pointers, so the export works on a fixed state while the user
// can go on editing the shared cards.
std::vector<Core::SavedWords::Models::Card> AnkiSyncService::CopiesOf(const std::vector<CardPtr>& cards) {
    std::vector<Core::SavedWords::Models::Card> copies;
    copies.reserve(cards.size());
    for (const CardPtr& card : cards) copies.push_back(*card);
    return copies;
}

std::function<void(int)> AnkiSyncService::PackageProgress() {
    // The writer reports from a pool thread; the value is set on this (the UI) thread.
    QPointer<AnkiSyncService> self(this);
    return [self](int written) {
        if (!self) return;
        QMetaObject::invokeMethod(
            self.get(),
            [self, written] {
                // Checked again when the queued call runs: the service may be gone by then, and a
                // late report must not move the bar after the sync has ended.
                if (self && self->m_isSyncing)
                    self->SetProperty(self->m_progressValue, written, QStringLiteral("ProgressValue"));
            },
            Qt::QueuedConnection);
    };
}

Task<AnkiSyncOutcome> AnkiSyncService::RunSyncAsync(AnkiConnectClient& client, CancellationToken token) {
    // The cards must all be in memory before anything is concluded from one that is not.
    co_await m_cards.Loaded();
    const QStringList decks = co_await client.GetDeckNamesAsync(token);
    // Without any of the program's decks, Anki has lost the earlier words or is another
    // collection. The stored time then says nothing about it, and all cards are sent.
    const bool hasProgramDecks = std::any_of(decks.begin(), decks.end(), &IsProgramDeck);
    const std::vector<CardPtr> cards = hasProgramDecks ? PendingWords() : m_cards.Cards().Items();

    AnkiSyncOutcome outcome;
    if (cards.empty()) {
        // With nothing to send, notes of deleted words are still tagged. The stored sync time
        // stays as it was.
        if (m_cards.HoldsEveryCard()) outcome.MarkedCount = co_await MarkRemovedNotesAsync(client, token);
        else outcome.RemovedTagsFailed = true;
        co_return outcome;
    }

    CardExportOptions options;
    options.WordAudio = m_settings.AnkiSyncWordAudios();
    options.ReverseCards = m_settings.AnkiSyncReverseCards();
    options.Screenshots = ScreenshotExport(m_settings.AnkiSyncScreenshotMode());

    std::vector<Core::SavedWords::ViewModels::CardViewModelPtr> views;
    views.reserve(cards.size());
    for (const CardPtr& card : cards) views.push_back(m_cards.GetViewModel(card));
    outcome.IncompleteCount = co_await CardPreparer::PrepareAsync(
        std::move(views), options,
        [this](const CardPreparationProgress& progress) { SetProgress(progress.Stage, progress.Done, progress.Total); },
        token);
    // Pending saves are written before the start time is taken, so changes made while preparing do
    // not bear a later time and come up as pending again.
    co_await m_cards.FlushPendingSavesAsync();

    // Taken just before the cards are copied, with no await in between. If copying starts at
    // 12:00:00 and a card is edited at 12:00:05, that edit is missing from the package but later
    // than the stored time, so the next sync sends it. Storing the end time, say 12:00:20, would
    // lose it.
    const Sql::DateTime startedAt = Sql::DateTime::FromTimePoint(m_clock.UtcNow());
    token.ThrowIfCancellationRequested();

    std::vector<Core::SavedWords::Models::Card> copies = CopiesOf(cards);
    SetStage(QStringLiteral("AnkiSync_Progress_Building"), 0, AnkiCardExporter::MediaCountOf(copies, options));

    // In the program's own temporary folder (0700), readable by the user alone: it holds the
    // user's screenshots. A leftover of a killed sync goes with the next start's sweep.
    const PackageFile package{QDir(Helpers::PackageHelper::TemporaryFolderPath())
                                  .filePath(QStringLiteral("Lexiwand-") +
                                            QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".apkg"))};
    co_await AnkiCardExporter::ExportCardsToFile(std::move(copies), package.path, options, PackageProgress(), token,
                                                 {.OwnerOnly = true, .Clock = &m_clock});
    token.ThrowIfCancellationRequested();

    // A maximum of 0 goes with the steps that have no count to report; the value reached so far is
    // kept.
    SetProgress(StageText(QStringLiteral("AnkiSync_Progress_Importing")), m_progressValue, 0);
    // Returns before the package is deleted, which matters because Anki reads the file from its
    // path.
    co_await client.ImportPackageAsync(package.path, token);
    co_await BringBaseStylesheetUpToDateAsync(client, token);

    try {
        if (!m_cards.HoldsEveryCard())
            outcome.RemovedTagsFailed = true;
        else
            outcome.MarkedCount = co_await MarkRemovedNotesAsync(client, token);
    } catch (const AnkiConnectException&) {
        // The words are already imported, so a failure to tag is reported in the outcome and does
        // not fail the sync.
        outcome.RemovedTagsFailed = true;
        outcome.MarkedCount = 0;
    }

    if (m_settings.AnkiSyncToAnkiWeb()) {
        SetStage(QStringLiteral("AnkiSync_Progress_AnkiWeb"), m_progressValue, 0);
        try {
            co_await client.SyncToAnkiWebAsync(token);
            outcome.SyncedToAnkiWeb = true;
        } catch (const Platform::OperationCanceled&) {
            // Rethrown ahead of the catch-all, which would otherwise report a cancellation as an
            // AnkiWeb failure and go on to record the sync as finished.
            throw;
        } catch (...) {
            outcome.AnkiWebFailed = true;  // the words are in Anki all the same
        }
    }

    // Both values are needed for the next sync to send changes alone: a missing time or a
    // different stamp sends everything.
    m_settings.SetAnkiSyncLastSyncedAt(RoundTripText(startedAt));
    m_settings.SetAnkiSyncedOptions(CurrentOptionsStamp());
    OnPropertyChanged(QStringLiteral("LastSyncedAt"));
    OnPropertyChanged(QStringLiteral("HasSyncedBefore"));
    outcome.WordCount = int(cards.size());
    co_return outcome;
}

Task<void> AnkiSyncService::BringBaseStylesheetUpToDateAsync(AnkiConnectClient& client, CancellationToken token) {
    const LexiwandFlashV20NoteType::StylesheetFile file = co_await LexiwandFlashV20NoteType::GetBaseStylesheetAsync();
    // The file is read on a pool thread to keep disk access off the caller's thread. The path is
    // captured by value.
    const QByteArray packaged = co_await Platform::RunOnPool([path = file.FullPath] {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            throw Platform::FileNotFound(QStringLiteral("Cannot read the base stylesheet: ") + path);
        return in.readAll();
    });
    const std::optional<QByteArray> inAnki = co_await client.RetrieveMediaFileAsync(file.Name, token);
    // A file missing in Anki is an empty optional, which equals no byte array, so it is stored
    // just like one that differs.
    if (inAnki == packaged) co_return;
    co_await client.StoreMediaFileAsync(file.Name, packaged, token);
}

// Compares the notes of the program's note type with the saved words and moves the removed tag
// accordingly. Notes are not deleted, so their review history stays. Returns how many were newly
// tagged.
Task<int> AnkiSyncService::MarkRemovedNotesAsync(AnkiConnectClient& client, CancellationToken token) {
    // A card that could not be read is no deleted card.
    if (!m_cards.HoldsEveryCard())
        throw Platform::InvalidOperation(QStringLiteral("Not every saved word was read; notes of deleted words are left alone."));
    SetStage(QStringLiteral("AnkiSync_Progress_Checking"), m_progressValue, 0);
    const std::vector<int64_t> ids =
        co_await client.FindNotesAsync(QStringLiteral("note:\"%1\"").arg(LexiwandFlashV20NoteType::Name()), token);
    if (ids.empty()) co_return 0;
    const std::vector<AnkiNoteInfo> notes = co_await client.GetNotesInfoAsync(ids, token);

    std::set<QString> known;  // lower case
    // Built from all cards and not just the pending ones; otherwise unchanged words would be taken
    // for deleted.
    for (const CardPtr& card : m_cards.Cards().Items()) known.insert(AnkiCardExporter::GuidText(*card));
    std::vector<int64_t> toTag, toUntag;
    for (const AnkiNoteInfo& note : notes) {
        const auto field = note.Fields.find(LexiwandFlashV20NoteType::IdFieldName());
        // A note without an id cannot be matched to a word, so its tags are left alone.
        if (field == note.Fields.end() || field->second.isEmpty()) continue;
        const bool isKnown = known.count(field->second.toLower()) != 0;
        const bool tagged = HasRemovedTag(note);
        if (!isKnown && !tagged) toTag.push_back(note.NoteId);
        // A word that is back among the saved ones loses the tag again. Notes whose tag already
        // fits their state are in neither list, so a repeated run changes nothing and returns 0.
        if (isKnown && tagged) toUntag.push_back(note.NoteId);
    }
    if (!toTag.empty()) co_await client.AddTagsAsync(toTag, kRemovedTag, token);
    if (!toUntag.empty()) co_await client.RemoveTagsAsync(toUntag, kRemovedTag, token);
    co_return int(toTag.size());
}

// Overwrites the question and answer formats in Anki with the program's own, matched by card type
// name. Notes and their fields are not sent.
Task<void> AnkiSyncService::ResetTemplatesAsync(CancellationToken token) {
    const AnkiPackage::AnkiNoteType noteType = co_await LexiwandFlashV20NoteType::BuildAsync();
    std::map<QString, AnkiModelTemplate> templates;
    for (const auto& cardType : noteType.CardTypes())
        templates[cardType.Name] = AnkiModelTemplate{cardType.QuestionFormat, cardType.AnswerFormat};
    AnkiConnectClient client = MakeClient();
    co_await client.UpdateModelTemplatesAsync(LexiwandFlashV20NoteType::Name(), std::move(templates), token);
}

Task<void> AnkiSyncService::ShowRemovedNotesAsync(CancellationToken token) {
    AnkiConnectClient client = MakeClient();
    // Opens Anki's browser on the tag that MarkRemovedNotesAsync sets, leaving it to the user what
    // happens to those notes.
    co_await client.BrowseAsync(QStringLiteral("tag:") + kRemovedTag, token);
}

}  // namespace Lexiwand::Services
