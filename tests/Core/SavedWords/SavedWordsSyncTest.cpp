// The saved-words page's export and Anki sync entries over a scripted sync service and dialog
// factory: the sync bar through running, cancelling, finishing and failing, what is reported,
// a second request while one runs, the first sync through the dialog, and what the export dialog
// is given.

#include "Core/SavedWords/Export/ExportEntryPoints.h"
#include "Core/SavedWords/Sync/AnkiConnectException.h"
#include "Core/SavedWords/Views/AnkiSyncInfoBar.h"
#include "Core/SavedWords/Views/SavedWordsView.h"
#include "Database/DatabaseTestSupport.h"
#include "Platform/AppHandles.h"
#include "Platform/CrashReporting.h"
#include "Platform/StringFormat.h"
#include "support/TestSupport.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <thread>

using namespace Lexiwand;
using namespace Lexiwand::Core::SavedWords;
using Export::ExportEntryPoints;
using Export::ExportKind;
using Platform::RunSync;
using Sync::AnkiConnectException;
using Sync::AnkiConnectStatus;
using Sync::AnkiSyncOutcome;
using Testing::WaitUntil;
using Views::SavedWordsView;

namespace {

// Expected texts are read from the same resources the page uses, so the tests do not depend on the
// wording or the language.
QString Res(const char* key) { return Platform::AppHandles::ResourceLoader().GetString(QString::fromLatin1(key)); }

// Each sync waits at the gate; it then ends with `failure` when set, else with `outcome`.
class ScriptedSyncService : public Sync::IAnkiSyncService {
public:
    bool IsSyncing() const override { return syncing; }
    std::optional<QDateTime> LastSyncedAt() const override { return last; }
    QString ProgressStage() const override { return stage; }
    int ProgressValue() const override { return value; }
    int ProgressMaximum() const override { return maximum; }

    Platform::Task<AnkiSyncOutcome> SyncAsync(Platform::CancellationToken token) override {
        ++calls;
        // Announced before the wait, so the page sees a running sync for as long as the gate is
        // closed.
        SetSyncing(true);
        try {
            // The gate starts at zero, so this waits until the test releases it once, or throws
            // when the token is cancelled. In that case neither `failure` nor `outcome` is used.
            co_await gate.WaitAsync(token);
        } catch (...) {
            SetSyncing(false);
            throw;
        }
        // The flag goes down before the result is known to the caller, so a sync that fails is no
        // longer shown as running either.
        SetSyncing(false);
        if (failure) std::rethrow_exception(failure);
        // Set only on success: after a failed or cancelled sync the earlier time stays.
        last = QDateTime::currentDateTimeUtc();
        co_return outcome;
    }
    // The dialog's tools are not used by the page.
    Platform::Task<AnkiConnectStatus> ProbeAsync(Platform::CancellationToken) override { co_return AnkiConnectStatus::Ready; }
    Sync::AnkiSyncPreview PreviewPendingWords() const override { return {}; }
    Platform::Task<void> ResetTemplatesAsync(Platform::CancellationToken) override { co_return; }
    Platform::Task<void> ShowRemovedNotesAsync(Platform::CancellationToken) override { co_return; }
    void SetProgress(const QString& s, int v, int m) {
        // All three values are in place before the first notification, so a listener that reads
        // the others as well does not see a mix of old and new.
        stage = s, value = v, maximum = m;
        for (const char* name : {"ProgressStage", "ProgressValue", "ProgressMaximum"}) OnPropertyChanged(QString::fromLatin1(name));
    }
    void SetSyncing(bool on) {
        syncing = on;
        OnPropertyChanged(QStringLiteral("IsSyncing"));
    }

    bool syncing = false;
    std::optional<QDateTime> last;
    QString stage;
    int value = 0;
    int maximum = 0;
    int calls = 0;
    Platform::AsyncSemaphore gate{0};
    AnkiSyncOutcome outcome;
    std::exception_ptr failure;
};

// Stands in for the real dialogs: it notes what the page asked for and returns an empty QDialog,
// which the page then shows and the test closes.
class RecordingDialogs : public Export::ICardDialogFactory {
public:
    struct ExportRequest {
        ExportKind kind;
        QStringList selected;
        QStringList listed;
        bool selectionOnly;
    };
    QDialog* CreateExportDialog(ExportKind kind, std::vector<ViewModels::CardViewModelPtr> selected,
                                std::vector<ViewModels::CardViewModelPtr> listed, bool selectionOnly, QWidget* parent) override {
        // Keeps the words and not the view models, which makes the lists easy to compare and holds
        // no card alive.
        auto words = [](const std::vector<ViewModels::CardViewModelPtr>& cards) {
            QStringList out;
            for (const auto& card : cards) out << card->OriginalWord();
            return out;
        };
        exports.push_back({kind, words(selected), words(listed), selectionOnly});
        return last = new QDialog(parent);
    }
    QDialog* CreateAnkiSyncDialog(QWidget* parent) override {
        ++syncDialogs;
        return last = new QDialog(parent);
    }
    // Waits for the dialog just made to show, then closes it.
    void CloseShownDialog() {
        // Waits because the page may show the dialog only after the call that made it. A failed
        // assertion here ends just this helper; the test itself goes on.
        ASSERT_TRUE(WaitUntil([&] { return last && last->isVisible(); }));
        last->reject();
    }

    std::vector<ExportRequest> exports;
    int syncDialogs = 0;
    // Becomes null once the dialog is deleted, so a dialog that is already gone is not touched.
    QPointer<QDialog> last;
};

class CountingSink : public Platform::ICrashSink {
public:
    // An exception the page caught and reported adds to one counter, one that got away to the
    // other. The tests expect the second to stay at zero.
    void CaptureException(const std::exception_ptr&, const QString&, bool handled) override { handled ? ++reported : ++unhandled; }
    void CaptureMessage(const QString&, Platform::ReportLevel) override {}
    int reported = 0;
    int unhandled = 0;
};

// Sets up the whole page on a temporary database with three cards, while the sync service and the
// dialogs are the scripted ones above.
class SavedWordsSyncTest : public Database::Testing::DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        Platform::CrashReporting::SetSink(m_sink);
        // The sink and the entry points are shared by the whole process, so they are set before
        // the page exists and cleared again in TearDown.
        ExportEntryPoints::Install({&m_sync, &m_dialogs});
        m_service = std::make_unique<Services::CardsService>(Locations());
        RunSync([](Platform::SharedTask<void> loaded) -> Platform::Task<void> { co_await loaded; }(m_service->Loaded()));
        // Saved one after another, so cat is the oldest and dog the newest. The list shows the
        // newest first: dog, cow, cat.
        for (const char* word : {"cat", "cow", "dog"}) {
            auto card = std::make_shared<Models::Card>();
            card->OriginalWord = QString::fromLatin1(word);
            card->LanguageTag = QStringLiteral("en");
            RunSync(m_service->AddCardAsync(card));
        }
        m_view = std::make_unique<SavedWordsView>(*m_service, ViewModels::CardSort::Date);
        m_view->resize(900, 500);
        m_view->show();
    }
    void TearDown() override {
        // The view refers to the service and goes before it. The entry points hold plain pointers
        // to members of this fixture, so they are cleared before those members are destroyed.
        m_view.reset();
        m_service.reset();
        ExportEntryPoints::Install({});
        Platform::CrashReporting::SetSink(nullptr);
        DatabaseFixture::TearDown();
    }

    ScriptedSyncService m_sync;
    RecordingDialogs m_dialogs;
    std::shared_ptr<CountingSink> m_sink = std::make_shared<CountingSink>();
    std::unique_ptr<Services::CardsService> m_service;
    std::unique_ptr<SavedWordsView> m_view;
};

TEST_F(SavedWordsSyncTest, SyncBarThroughRunningAndEveryEnding) {
    struct Case {
        const char* name;
        AnkiSyncOutcome outcome;
        std::exception_ptr failure;
        bool cancelFromBar;
        bool barOpen;
        // In the cases below 1 is a sync that went through, 2 one that finished with some part
        // failed and 3 an error; while a sync runs the bar has 0.
        int severity;
        QString message;
        // Not every error is reported: Anki not running is shown to the user but adds nothing
        // here, while a refusal or an unexpected failure adds one.
        int reported;
    };
    const QString summary5 = Platform::Format(Res("AnkiSync_Finished_Summary"), 5);
    // The message is put together from a sentence for each part that applies, separated by spaces.
    // With 5 words sent, 2 incomplete, 3 marked and AnkiWeb failing, all four sentences must
    // appear in that order.
    const std::vector<Case> cases = {
        {"words sent", {5}, nullptr, false, true, 1, summary5, 0},
        {"nothing to send", {}, nullptr, false, true, 1, Res("AnkiSync_Finished_NothingToSend"), 0},
        {"every part, AnkiWeb failed", {5, false, true, 2, 3, false}, nullptr, false, true, 2,
         QStringList{summary5, Platform::Format(Res("CardPreparation_WentOutIncomplete"), 2),
                     Platform::Format(Res("AnkiSync_Finished_Marked"), 3), Res("AnkiSync_Finished_AnkiWebFailed")}
             .join(u' '),
         0},
        {"tagging failed", {0, true, false, 0, 0, true}, nullptr, false, true, 2,
         Res("AnkiSync_Finished_NothingToSend") + u' ' + Res("AnkiSync_Finished_MarkFailed"), 0},
        {"refused by AnkiConnect", {}, std::make_exception_ptr(AnkiConnectException(AnkiConnectStatus::Rejected)), false,
         true, 3, Res("AnkiSync_Error_Rejected"), 1},
        {"Anki not running", {}, std::make_exception_ptr(AnkiConnectException(AnkiConnectStatus::NotReachable)), false,
         true, 3, Res("AnkiSync_Error_NotReachable"), 0},
        {"unexpected failure", {}, std::make_exception_ptr(Platform::IoError(QStringLiteral("disk full"))), false, true, 3,
         Platform::Format(Res("AnkiSync_Error_Unexpected"), QStringLiteral("disk full")), 1},
        {"cancelled from the bar", {}, nullptr, true, false, 0, QString(), 0},
    };
    Views::AnkiSyncInfoBar* bar = m_view->SyncBar();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only `reported` starts afresh with each case; `unhandled` must stay at zero through all
        // of them.
        m_sink->reported = 0;
        m_sync.calls = 0;
        m_sync.outcome = c.outcome;
        m_sync.failure = c.failure;
        // With a known last sync this is not a first sync, which goes through the dialog. It also
        // gives the cases that fail or are cancelled a fixed time for the tooltip check.
        m_sync.last = QDateTime(QDate(2026, 3, 4), QTime(5, 6), Qt::UTC);
        // The request runs at once as far as the gate, so the checks that follow see a sync under
        // way.
        auto task = std::make_shared<Platform::SharedTask<void>>(m_view->RequestAnkiSyncAsync());

        // Running: informational, no message, not closable, cancel button, progress shown.
        ASSERT_FALSE(task->IsCompleted());
        EXPECT_TRUE(bar->IsOpen());
        EXPECT_EQ(bar->Severity(), 0);
        EXPECT_TRUE(bar->Message().isEmpty());
        EXPECT_FALSE(bar->IsClosable());
        EXPECT_EQ(bar->ActionButton()->text(), Res("AnkiSync_Bar_CancelButton"));
        EXPECT_FALSE(bar->ProgressPanel()->isHidden());
        // A maximum of 0 stands for an unknown total. QProgressBar shows a busy indicator when
        // minimum and maximum are both 0, so the value 2 has no meaning yet.
        m_sync.SetProgress(QStringLiteral("Building"), 2, 0);
        EXPECT_EQ(bar->StageText()->text(), QStringLiteral("Building"));
        EXPECT_EQ(bar->ProgressBar()->maximum(), 0);  // indeterminate
        m_sync.SetProgress(QStringLiteral("Building"), 2, 5);
        EXPECT_EQ(bar->ProgressBar()->maximum(), 5);
        EXPECT_EQ(bar->ProgressBar()->value(), 2);

        // A second request while one runs is ignored.
        RunSync(m_view->RequestAnkiSyncAsync());
        // The gate was still closed, so the second request could only return by not joining the
        // sync. The count of 1 shows that it did not start another either.
        EXPECT_EQ(m_sync.calls, 1);

        // When cancelling, the gate stays closed and only the token can end the wait. The button
        // is disabled at once, so the sync cannot be cancelled twice.
        if (c.cancelFromBar) {
            bar->ActionButton()->click();
            EXPECT_FALSE(bar->ActionButton()->isEnabled());  // cancelling
        } else {
            // The service may finish its work on another thread; the page goes on on its own.
            std::thread([&] { m_sync.gate.Release(); }).join();
        }
        // Joining the thread only means that the gate was released; the page still has to go on
        // from there, so the test waits for the task itself.
        ASSERT_TRUE(WaitUntil([&] { return task->IsCompleted(); }));
        EXPECT_EQ(bar->IsOpen(), c.barOpen);
        EXPECT_TRUE(bar->ProgressPanel()->isHidden());
        EXPECT_EQ(m_sink->reported, c.reported);
        EXPECT_EQ(m_sink->unhandled, 0);
        // A cancelled sync closes the bar, so there is no severity, message or button left to
        // compare.
        if (c.barOpen) {
            EXPECT_EQ(bar->Severity(), c.severity);
            EXPECT_EQ(bar->Message(), c.message);
            EXPECT_TRUE(bar->IsClosable());
            EXPECT_TRUE(bar->ActionButton()->isEnabled());
            EXPECT_EQ(bar->ActionButton()->text(), Res("AnkiSync_Bar_ConfigureButton"));
        }
        // After a success this is the time the service has just set, after any other ending the
        // fixed one from above. The time is kept in UTC and shown in local time.
        EXPECT_EQ(m_view->SyncButton()->toolTip(),
                  Platform::Format(Res("AnkiSync_LastSynced"), QLocale().toString(m_sync.last->toLocalTime(), QLocale::ShortFormat)));
        // The next case expects the bar to be opened by its own request, so it must start closed.
        bar->Close();
    }
}

TEST_F(SavedWordsSyncTest, FirstSyncAndSettingsGoThroughTheDialog) {
    ASSERT_NE(m_view->SyncButton(), nullptr);
    EXPECT_EQ(m_view->SyncButton()->toolTip(), Res("AnkiSync_Tooltip_NeverSynced"));

    // Never synced: the button opens the dialog instead of syncing.
    m_view->SyncButton()->defaultAction()->trigger();
    // The dialog has to be closed each time, because the page waits for it before it goes on.
    m_dialogs.CloseShownDialog();
    EXPECT_EQ(m_dialogs.syncDialogs, 1);
    EXPECT_EQ(m_sync.calls, 0);

    // The menu item and the bar's button outside a sync open it too; opening it closes the bar.
    m_view->ShowSyncBar(1, QStringLiteral("done"), false);
    m_view->SyncButton()->menu()->actions().front()->trigger();
    m_dialogs.CloseShownDialog();
    EXPECT_FALSE(m_view->SyncBar()->IsOpen());
    // The bar is shown directly, as it would be after a failed sync. As no sync runs, its button
    // leads to the settings dialog and does not cancel anything.
    m_view->ShowSyncBar(3, QStringLiteral("failed"), false);
    m_view->SyncBar()->ActionButton()->click();
    m_dialogs.CloseShownDialog();
    // One dialog each for the sync button, the menu item and the bar's button. Closing them
    // without a choice must not start a sync.
    EXPECT_EQ(m_dialogs.syncDialogs, 3);
    EXPECT_EQ(m_sync.calls, 0);
}

TEST_F(SavedWordsSyncTest, ExportGetsTheListedCardsOrTheSelection) {
    QToolButton* button = m_view->ExportButton();
    ASSERT_NE(button, nullptr);
    const QList<QAction*> items = button->menu()->actions();
    ASSERT_EQ(items.size(), 3);
    items[1]->trigger();
    m_dialogs.CloseShownDialog();
    ASSERT_EQ(m_dialogs.exports.size(), 1u);
    EXPECT_EQ(m_dialogs.exports[0].kind, ExportKind::QuizletLines);
    EXPECT_EQ(m_dialogs.exports[0].listed, (QStringList{"dog", "cow", "cat"}));
    // Nothing was clicked in the list, so this is the card the page selects by itself, the first
    // one. It is handed over beside the full list, and `selectionOnly` tells the dialog that the
    // list is meant.
    EXPECT_EQ(m_dialogs.exports[0].selected, (QStringList{"dog"}));
    EXPECT_FALSE(m_dialogs.exports[0].selectionOnly);

    // The row menu: delete, then the three exports of the selection.
    QListView* list = m_view->CardList();
    // The day header takes row 0, so the cards are rows 1 to 3 and row 3 is cat. Opening the menu
    // there must move the selection from dog to cat.
    QMenu* menu = m_view->ShowRowMenu(list->visualRect(list->model()->index(3, 0)).center());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 4);
    menu->actions()[3]->trigger();
    m_dialogs.CloseShownDialog();
    ASSERT_EQ(m_dialogs.exports.size(), 2u);
    EXPECT_EQ(m_dialogs.exports[1].kind, ExportKind::WordList);
    EXPECT_EQ(m_dialogs.exports[1].selected, (QStringList{"cat"}));
    EXPECT_TRUE(m_dialogs.exports[1].selectionOnly);

    // Ctrl+E opens the export menu.
    m_view->activateWindow();
    // Qt delivers a shortcut only in the active window, and a window becomes active some time
    // after the request.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_view.get()));
    QTest::keyClick(m_view->CardList(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(WaitUntil([&] { return button->menu()->isVisible(); }));
    // An open popup menu takes the keyboard, so it is closed before the search box is used.
    button->menu()->close();

    // Nothing listed, nothing to export.
    m_view->SearchBox()->setText(QStringLiteral("zzz"));
    // Return applies the search at once, and none of the three words contains "zzz".
    QTest::keyClick(m_view->SearchBox(), Qt::Key_Return);
    ASSERT_EQ(m_view->VM().ResultCount(), 0);
    // A dialog would keep this call waiting, as nobody closes it here. That it returns, with the
    // number of exports still at 2, shows that none was made.
    RunSync(m_view->ShowExportDialogAsync(ExportKind::AnkiPackage, false));
    EXPECT_EQ(m_dialogs.exports.size(), 2u);
}

}  // namespace
