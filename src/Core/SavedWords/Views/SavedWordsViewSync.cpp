// The saved-words page's bindings, its export entries and its synchronisation into Anki.

#include "Components/DialogHost.h"
#include "Core/SavedWords/Sync/AnkiConnectException.h"
#include "Core/SavedWords/Sync/AnkiSyncTexts.h"
#include "Core/SavedWords/Views/AnkiSyncInfoBar.h"
#include "Core/SavedWords/Views/SavedWordsView.h"
#include "Core/Settings/AppMode.h"
#include "Core/Settings/SettingsController.h"
#include "Platform/AppHandles.h"
#include "Platform/CrashReporting.h"
#include "Platform/StringFormat.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace Lexiwand::Core::SavedWords::Views {

using Platform::LocalizedText;

using Export::ExportKind;
using ViewModels::CardViewModelPtr;

// Zero means newest first; any other number falls through to the most-repeated label, so an
// unexpected value still gets a text.
QString SavedWordsView::SortLabel(int sort) {
    return sort == 0 ? LocalizedText("SavedWords_Sort_Newest", "Newest first")
                     : LocalizedText("SavedWords_Sort_MostRepeated", "Most repeated");
}

QString SavedWordsView::EmptyHint(int mode) {
    return mode == int32_t(Settings::AppMode::ScreenTranslator)
               ? LocalizedText("SavedWords_Empty_Hint_Translator", "Words you save from translated text appear here.")
               : LocalizedText("SavedWords_Empty_Hint_Dictionary",
                               "Words you save from the pop-up dictionary appear here.");
}

QString SavedWordsView::SelectedSummary(int count) {
    return Platform::Format(LocalizedText("SavedWords_WordsSelectedTextBlock_Text", "{0} words selected"), count);
}

bool SavedWordsView::IsMultiSelectionVisibility(int selected) { return selected >= 2; }
// With 0 cards the pane is hidden whatever the selection. With 5 cards it shows for 0 or 1
// selected and hides from 2 on, exactly where IsMultiSelectionVisibility turns true, so the two
// panes never show together.
bool SavedWordsView::IsCardPaneVisibility(int total, int selected) { return !(total < 1 || selected > 1); }
bool SavedWordsView::IsListEmpty(int total) { return total == 0; }
bool SavedWordsView::IsListNotEmpty(int total) { return total > 0; }
bool SavedWordsView::IsListNotEmptyVisibility(int results) { return results >= 1; }
// A maximum of 0 gives the bar no range to fill, so it shows activity instead of a share.
bool SavedWordsView::IsProgressIndeterminate(int maximum) { return maximum == 0; }

// m_export and m_sync stay null when their implementation is not installed. Code that uses them
// later has to check, as UpdateAnkiSyncTooltip does.
void SavedWordsView::BuildExportAndSync(QHBoxLayout* bar) {
    if (m_exports.CanExport()) {
        m_export = new QToolButton(this);
        m_export->setText(LocalizedText("SavedWords_Export_Button", "Export"));
        m_export->setToolTip(LocalizedText("SavedWords_Export_Tooltip", "Export the listed words (Ctrl+E)"));
        // The button has no action of its own, so a plain click opens the menu at once.
        m_export->setPopupMode(QToolButton::InstantPopup);
        m_export->setMenu(NewExportMenu(false));
        bar->addWidget(m_export);
    }
    if (m_exports.CanSync()) {
        // A split button: the main part syncs, its menu opens the sync settings.
        m_sync = new QToolButton(this);
        m_sync->setPopupMode(QToolButton::MenuButtonPopup);
        auto* syncNow = new QAction(LocalizedText("SavedWords_AnkiSync_Button", "Sync to Anki"), m_sync);
        connect(syncNow, &QAction::triggered, this,
                [this] { Platform::FireAndForget(RequestAnkiSyncAsync(), QStringLiteral("SavedWordsView.AnkiSync")); });
        // The button copies its text and tooltip from the default action. UpdateAnkiSyncTooltip
        // therefore has to run after this line, or its text would be overwritten.
        m_sync->setDefaultAction(syncNow);
        auto* menu = new QMenu(m_sync);
        connect(menu->addAction(LocalizedText("SavedWords_AnkiSyncSettings_MenuItem", "Sync settings…")),
                &QAction::triggered, this, [this] {
                    Platform::FireAndForget(ShowAnkiSyncDialogAsync(),
                                            QStringLiteral("SavedWordsView.AnkiSyncSettings"));
                });
        m_sync->setMenu(menu);
        bar->addWidget(m_sync);
        UpdateAnkiSyncTooltip();
    }
}

// Builds a new menu on each call, owned by the page. `selectionOnly` is fixed into the menu's
// actions here, while the cards themselves are gathered only when an entry is chosen.
QMenu* SavedWordsView::NewExportMenu(bool selectionOnly) {
    auto* menu = new QMenu(this);
    const struct {
        ExportKind kind;
        const char* key;
        const char* fallback;
    } items[] = {
        {ExportKind::AnkiPackage, "SavedWords_Export_AnkiPackage", "Anki package…"},
        {ExportKind::QuizletLines, "SavedWords_Export_Quizlet", "Quizlet…"},
        {ExportKind::WordList, "SavedWords_Export_WordList", "Word list…"},
    };
    for (const auto& item : items) {
        // Copied out of the loop because the lambda runs long after `items`, a local array, is
        // gone.
        const ExportKind kind = item.kind;
        connect(menu->addAction(LocalizedText(item.key, item.fallback)), &QAction::triggered, this,
                [this, kind, selectionOnly] { StartExport(kind, selectionOnly); });
    }
    return menu;
}

void SavedWordsView::StartExport(ExportKind kind, bool selectionOnly) {
    Platform::FireAndForget(ShowExportDialogAsync(kind, selectionOnly), QStringLiteral("SavedWordsView.Export"));
}

Platform::Task<void> SavedWordsView::ShowExportDialogAsync(ExportKind kind, bool selectionOnly) {
    if (!m_exports.CanExport()) co_return;
    // The groups are flattened in their order, so the dialog receives the cards as the list
    // arranges them. A null group list counts as nothing listed.
    std::vector<CardViewModelPtr> listed;
    if (const auto* groups = m_vm->GroupedObservableCards())
        for (const auto& group : *groups)
            for (const CardViewModelPtr& card : *group) listed.push_back(card);
    if (listed.empty()) co_return;
    // The dialog gets the selection and the listed cards in either case; `selectionOnly` tells it
    // which of them was asked for.
    QPointer<QDialog> dialog = m_exports.Dialogs->CreateExportDialog(kind, SelectedCards(), std::move(listed), selectionOnly, this);
    if (!dialog) co_return;
    co_await Components::DialogHost::ShowAsync(dialog);
    // The dialog is given this page as its parent and may be destroyed with it during the wait;
    // the QPointer is then null. No member is used after the wait, so the page itself needs no
    // guard here.
    if (dialog) dialog->deleteLater();
}

void SavedWordsView::BindSyncProgress() {
    if (!m_exports.CanSync()) return;
    Sync::IAnkiSyncService* service = m_exports.SyncService;
    auto refresh = [this, service] {
        m_syncBar->SetProgress(service->ProgressStage(), service->ProgressValue(), service->ProgressMaximum());
    };
    // The bar is the connection's context, so the connection ends with the bar that the lambda
    // writes to. A change of any one progress property passes stage, value and maximum on
    // together.
    connect(service, &Platform::ObservableObject::PropertyChanged, m_syncBar, [refresh](const QString& name) {
        if (name.startsWith(u"Progress")) refresh();
    });
    // A signal comes only with the next change, so the present values are fetched once now.
    refresh();
}

Platform::Task<void> SavedWordsView::RequestAnkiSyncAsync() {
    // A synchronisation started here is running even before the service reports it (its
    // connection check comes first); a second one would take over the bar and the cancellation.
    if (!m_exports.CanSync() || m_exports.SyncService->IsSyncing() || m_syncCancellation) co_return;
    if (m_exports.SyncService->HasSyncedBefore()) {
        co_await SyncToAnkiAsync();
        co_return;
    }
    // The first synchronisation always goes through the dialog, where its options are chosen.
    co_await ShowAnkiSyncDialogAsync();
}

Platform::Task<void> SavedWordsView::ShowAnkiSyncDialogAsync() {
    if (!m_exports.CanSync()) co_return;
    m_syncBar->Close();
    // The page can be destroyed while the dialog is open. After the wait its members may be used
    // only if `self` is still set.
    QPointer<SavedWordsView> self(this);
    QPointer<QDialog> dialog = m_exports.Dialogs->CreateAnkiSyncDialog(this);
    if (!dialog) co_return;
    co_await Components::DialogHost::ShowAsync(dialog);
    if (dialog) dialog->deleteLater();
    // The dialog may have synchronised.
    if (self) UpdateAnkiSyncTooltip();
}

// One button serves two purposes. m_syncBusy decides between them, and ShowSyncBar sets that flag
// together with the button's text, so label and effect agree.
void SavedWordsView::OnAnkiSyncInfoBarAction() {
    if (m_syncBusy) {
        // Cancelling is only a request, and the bar stays until SyncAsync ends. Disabling the
        // button shows that the click was taken; the next ShowSyncBar enables it again.
        m_syncBar->ActionButton()->setEnabled(false);
        if (m_syncCancellation) m_syncCancellation->Cancel();
        return;
    }
    Platform::FireAndForget(ShowAnkiSyncDialogAsync(), QStringLiteral("SavedWordsView.AnkiSyncBar"));
}

Platform::Task<void> SavedWordsView::SyncToAnkiAsync() {
    if (!m_exports.CanSync()) co_return;
    QPointer<SavedWordsView> self(this);
    // The coroutine holds its own share, so the source outlives the page if the page is destroyed
    // during the synchronisation.
    auto source = std::make_shared<Platform::CancellationTokenSource>();
    // This member also marks a synchronisation as running for RequestAnkiSyncAsync. It has to be
    // set before the first suspension and reset once the work ends, or later requests would be
    // ignored.
    m_syncCancellation = source;
    ShowSyncBar(0, QString(), true);
    m_syncBar->ProgressPanel()->show();

    std::optional<Sync::AnkiSyncOutcome> outcome;
    // The exception is stored instead of handled in the catch block, so the one check of `self`
    // below covers success and failure alike before any member is touched.
    std::exception_ptr failure;
    try {
        outcome = co_await m_exports.SyncService->SyncAsync(source->Token());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;

    if (outcome) {
        QStringList parts;
        // Every word makes two cards when reverse cards are sent.
        const int cardsPerWord = Settings::SettingsController::Instance().AnkiSyncReverseCards() ? 2 : 1;
        // The outcome counts words, but the message speaks of cards: 40 words give 80 with reverse
        // cards on and 40 without.
        parts << Sync::CardsSentText(outcome->WordCount * cardsPerWord);
        if (outcome->IncompleteCount > 0)
            parts << Platform::Format(LocalizedText("CardPreparation_WentOutIncomplete", "{0} went out incomplete."),
                                      outcome->IncompleteCount);
        if (outcome->MarkedCount > 0)
            parts << Platform::Format(
                LocalizedText("AnkiSync_Finished_Marked", "{0} notes of deleted words were tagged."),
                outcome->MarkedCount);
        if (outcome->RemovedTagsFailed)
            parts << LocalizedText("AnkiSync_Finished_MarkFailed", "Notes of deleted words could not be tagged.");
        if (outcome->AnkiWebFailed)
            parts << LocalizedText("AnkiSync_Finished_AnkiWebFailed", "Anki could not sync with AnkiWeb.");
        // The cards have been sent either way, so a failed AnkiWeb sync or failed tagging only
        // raises the severity from 1 to 2. The sentences are joined by spaces into one message.
        ShowSyncBar(outcome->AnkiWebFailed || outcome->RemovedTagsFailed ? 2 : 1, parts.join(u' '), false);
    } else {
        try {
            // Without an outcome `failure` is always set, because SyncAsync either returned a
            // value or threw. Rethrowing it sorts the error by type.
            std::rethrow_exception(failure);
        } catch (const Platform::OperationCanceled&) {
            // A cancellation was asked for and needs no message. ShowSyncBar is not called on this
            // path, so the busy flag has to be cleared by hand; otherwise the bar's button would
            // go on acting as Cancel.
            m_syncBar->Close();
            m_syncBusy = false;
        } catch (const Sync::AnkiConnectException& e) {
            ShowSyncBar(3, Sync::SyncFailureText(e.Status()), false);
            // A refusal is AnkiConnect disagreeing with what we sent: worth a report. Anki not
            // running or the connection dropping are the user's circumstances.
            if (e.Status() == Sync::AnkiConnectStatus::Rejected)
                Platform::CrashReporting::CaptureException(failure, QStringLiteral("SavedWordsView.SyncToAnki"), true);
        } catch (...) {
            ShowSyncBar(3, Sync::UnexpectedSyncFailureText(failure), false);
            Platform::CrashReporting::CaptureException(failure, QStringLiteral("SavedWordsView.SyncToAnki"), true);
        }
    }
    // Success, cancellation and failure all meet here. A new branch above must not return early,
    // or the panel would stay visible and m_syncCancellation would block the next request.
    m_syncBar->ProgressPanel()->hide();
    m_syncCancellation.reset();
    UpdateAnkiSyncTooltip();
}

// Sets the whole state of the bar in one go, so nothing of the previous message remains. While
// busy the bar cannot be closed, which keeps its Cancel button within reach.
void SavedWordsView::ShowSyncBar(int severity, const QString& message, bool busy) {
    m_syncBusy = busy;
    m_syncBar->SetSeverity(severity);
    m_syncBar->SetMessage(message);
    m_syncBar->SetClosable(!busy);
    // OnAnkiSyncInfoBarAction may have disabled the button during a cancellation.
    m_syncBar->ActionButton()->setEnabled(true);
    m_syncBar->ActionButton()->setText(busy ? LocalizedText("AnkiSync_Bar_CancelButton", "Cancel")
                                            : LocalizedText("AnkiSync_Bar_ConfigureButton", "Sync settings"));
    m_syncBar->Open();
}

// The time is read once per call and does not update itself, so this is called again after each
// step that may have synchronised. It is shown in local time and in the format of the default
// locale.
void SavedWordsView::UpdateAnkiSyncTooltip() {
    if (!m_sync || !m_exports.CanSync()) return;
    const std::optional<QDateTime> last = m_exports.SyncService->LastSyncedAt();
    m_sync->setToolTip(last ? Platform::Format(LocalizedText("AnkiSync_LastSynced", "Last synced {0}"),
                                               QLocale().toString(last->toLocalTime(), QLocale::ShortFormat))
                            : LocalizedText("AnkiSync_Tooltip_NeverSynced", "Not synced with Anki yet"));
}

}  // namespace Lexiwand::Core::SavedWords::Views
