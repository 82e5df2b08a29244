// The Anki sync dialog offscreen over a scripted service and real settings: the connection check
// and what it enables, the port box, the panels of a synchronisation with its progress and outcome
// texts, every way a synchronisation fails, closing while one runs, and the two tools.

#include "Components/ThemeColors.h"
#include "Core/SavedWords/Sync/AnkiConnectException.h"
#include "Core/SavedWords/ViewModels/AnkiSyncViewModel.h"
#include "Core/SavedWords/Views/AnkiSyncDialog.h"
#include "Core/Settings/SettingsController.h"
#include "OCR/Models/OcrLanguageHelper.h"
#include "Platform/AppHandles.h"
#include "Platform/CrashReporting.h"
#include "Platform/Exceptions.h"
#include "Platform/ResourceLoader.h"
#include "Platform/SettingsContainer.h"
#include "Platform/StringFormat.h"
#include "ScriptedAnkiSyncService.h"
#include "support/PaintedColours.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Lexiwand;
using Core::SavedWords::Sync::AnkiConnectException;
using Core::SavedWords::Sync::AnkiConnectStatus;
using Core::SavedWords::Sync::AnkiSyncOutcome;
using Core::SavedWords::Views::AnkiSyncDialog;
using Panel = AnkiSyncDialog::Panel;
using Testing::ScriptedAnkiSyncService;
using Testing::WaitUntil;

namespace {

// Looks texts up by resource key, so the tests expect whatever wording the resources hold.
QString Res(const QString& key) { return Platform::AppHandles::ResourceLoader().GetString(key); }
QString Res(const char* key) { return Res(QString::fromLatin1(key)); }

// Keeps the message of each exception reported while a test runs, so a test can tell failures that
// are reported from those that are only shown. Plain messages are dropped and do not disturb the
// counts.
class RecordingSink : public Platform::ICrashSink {
public:
    void CaptureException(const std::exception_ptr& error, const QString&, bool handled) override {
        messages << Platform::MessageOf(error);
        // The dialog catches the failures scripted here, so a report marked as unhandled fails the
        // running test.
        EXPECT_TRUE(handled);
    }
    void CaptureMessage(const QString&, Platform::ReportLevel) override {}
    QStringList messages;
};

// Each test gets fresh settings, a fresh scripted service and an empty sink. Tests set the
// service's public fields before opening a dialog or clicking, and its gates hold a call in the
// middle so that the state in between can be examined.
class AnkiSyncDialogTest : public ::testing::Test {
protected:
    void SetUp() override { Platform::CrashReporting::SetSink(sink); }
    // The sink is set through a static call and outlives the fixture unless removed, so it is
    // taken out before the next test.
    void TearDown() override { Platform::CrashReporting::SetSink(nullptr); }

    // A shown dialog whose first connection check has finished.
    std::unique_ptr<AnkiSyncDialog> Open() {
        auto dialog = std::make_unique<AnkiSyncDialog>(service, settings);
        dialog->show();
        // EXPECT rather than ASSERT, because a gtest ASSERT can only be used in a function
        // returning void.
        EXPECT_TRUE(WaitUntil([&] { return dialog->Status().has_value(); }));
        return dialog;
    }
    // Starts a synchronisation and waits for the progress panel.
    void StartSync(AnkiSyncDialog& dialog) {
        // A disabled button ignores the click, so this tells a sync that was not allowed from one
        // that did not start.
        ASSERT_TRUE(dialog.PrimaryButton()->isEnabled());
        QTest::mouseClick(dialog.PrimaryButton(), Qt::LeftButton);
        // Checked without waiting: the panel must change during the click itself.
        ASSERT_EQ(dialog.CurrentPanel(), Panel::Progress);
    }
    // Lets the running synchronisation end as scripted and waits for it to leave the progress panel.
    void FinishSync(AnkiSyncDialog& dialog) {
        // The scripted sync waits at this gate, which gives a test time to look at the progress
        // panel between StartSync and FinishSync.
        service.syncGate.Release();
        ASSERT_TRUE(WaitUntil([&] { return !dialog.IsSyncRunning(); }));
    }

    // Declaration order matters here: the container takes its path from the folder and the
    // controller takes the container, and destruction runs the other way round.
    QTemporaryDir folder;
    Platform::SettingsContainer container{folder.filePath(QStringLiteral("settings.json"))};
    Core::Settings::SettingsController settings{container, OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages()};
    // Lives in the fixture and so outlasts the dialogs made in the test bodies, which hold on to
    // it by reference. Its counters and scripted failures carry over between the cases of one
    // test.
    ScriptedAnkiSyncService service;
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
};

TEST_F(AnkiSyncDialogTest, ConnectionCheckDecidesWhatCanBeDone) {
    // Built, not yet shown: nothing is enabled before a check has found Anki ready.
    AnkiSyncDialog unshown(service, settings);
    // Building the dialog asks nothing; the first check comes with showing it.
    EXPECT_EQ(service.probeCalls, 0);
    EXPECT_FALSE(unshown.PrimaryButton()->isEnabled());
    EXPECT_FALSE(unshown.ResetTemplatesButton()->isEnabled());

    service.status = AnkiConnectStatus::NotReachable;
    // Keeps the check unfinished until the gate is released, so that the checking state can be
    // examined.
    service.holdProbe = true;
    auto dialog = std::make_unique<AnkiSyncDialog>(service, settings);
    dialog->show();
    // No wait is needed, since the check must have begun by the time show() returns.
    ASSERT_TRUE(dialog->IsChecking());
    EXPECT_EQ(dialog->StatusText()->text(), Res("AnkiSync_Status_Checking"));
    EXPECT_TRUE(dialog->CheckingIndicator()->isVisible());
    EXPECT_FALSE(dialog->StatusIcon()->isVisible());
    EXPECT_FALSE(dialog->RecheckButton()->isEnabled());
    service.probeGate.Release();
    ASSERT_TRUE(WaitUntil([&] { return !dialog->IsChecking(); }));

    // Anki closed: its status, what is needed, and no sync.
    EXPECT_EQ(dialog->StatusText()->text(), Res("AnkiSync_Status_NotReachable"));
    EXPECT_TRUE(dialog->RequirementsText()->isVisible());
    EXPECT_EQ(dialog->RequirementsText()->text(), Res("AnkiSync_Requirements_NotReachable"));
    // U+26A0 is the warning sign; the ready state below shows U+2713, a check mark.
    EXPECT_EQ(dialog->StatusIcon()->text(), QString(QChar(0x26A0)));
    EXPECT_FALSE(dialog->CheckingIndicator()->isVisible());
    EXPECT_FALSE(dialog->PrimaryButton()->isEnabled());
    EXPECT_FALSE(dialog->ResetTemplatesButton()->isEnabled());
    EXPECT_TRUE(dialog->RecheckButton()->isEnabled());

    // Anki started: the re-check enables both.
    service.holdProbe = false;
    service.status = AnkiConnectStatus::Ready;
    QTest::mouseClick(dialog->RecheckButton(), Qt::LeftButton);
    // Waits for the value Ready and not just for any status, because the earlier result
    // NotReachable may still be in place after the click.
    ASSERT_TRUE(WaitUntil([&] { return dialog->Status() == AnkiConnectStatus::Ready; }));
    EXPECT_EQ(dialog->StatusText()->text(), Res("AnkiSync_Status_Ready"));
    EXPECT_FALSE(dialog->RequirementsText()->isVisible());
    EXPECT_EQ(dialog->StatusIcon()->text(), QString(QChar(0x2713)));
    EXPECT_TRUE(dialog->PrimaryButton()->isEnabled());
    EXPECT_TRUE(dialog->ResetTemplatesButton()->isEnabled());

    // A check that cannot start at all says why and leaves the sync disabled.
    service.probeFailure = std::make_exception_ptr(Platform::ArgumentError(QStringLiteral("port 70000 is outside 1-65535")));
    // The scripted status is still Ready, so NotReachable can only come from the exception. As the
    // dialog stood at Ready before, the wait below cannot be met by the old result.
    dialog->CheckConnection();
    ASSERT_TRUE(WaitUntil([&] { return dialog->Status() == AnkiConnectStatus::NotReachable; }));
    EXPECT_TRUE(dialog->ErrorBar()->isVisible());
    // Looks only for the exception's own words, so the text around them is free to change.
    EXPECT_TRUE(dialog->ErrorBar()->text().contains(QStringLiteral("port 70000")));
    EXPECT_FALSE(dialog->PrimaryButton()->isEnabled());
}

// Under a dark palette the error bar is dark with readable text, and the status glyphs stand out
// from the dialog in both themes.
TEST_F(AnkiSyncDialogTest, ErrorBarAndStatusGlyphsReadUnderLightAndDarkPalettes) {
    // The palette belongs to the whole application, so it is kept here and put back at the end for
    // the tests that follow.
    const QPalette original = QApplication::palette();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QApplication::setPalette(Components::ThemeColors::CardPalette(dark));
        for (const auto status : {AnkiConnectStatus::Ready, AnkiConnectStatus::NotReachable}) {
            service.status = status;
            // Assigned in both cases because the service is shared by all rounds: the dark round's
            // Ready case must clear the failure left by the light round.
            service.probeFailure = status == AnkiConnectStatus::Ready
                                       ? nullptr
                                       : std::make_exception_ptr(Platform::ArgumentError(QStringLiteral("port 70000")));
            // A new dialog for each round, opened after the palette is set, so its colours are
            // chosen under that palette.
            auto dialog = Open();
            const QColor window = dialog->palette().color(QPalette::Window);
            const QColor glyph = dialog->StatusIcon()->palette().color(QPalette::WindowText);
            // A 16 pt glyph is large text: 3:1 is enough.
            EXPECT_GE(Components::ThemeColors::ContrastRatio(window, glyph), 3.0) << glyph.name().toStdString();
            if (status != AnkiConnectStatus::Ready) {
                ASSERT_TRUE(dialog->ErrorBar()->isVisible());
                // The bar's colours come from PaintedColours and not from its palette, as the
                // glyph's do above.
                const auto painted = Testing::PaintedColours::Of(dialog->ErrorBar());
                // A QPalette made from a single colour derives the others from it, which lets
                // IsDark judge the bar's background alone.
                EXPECT_EQ(Components::ThemeColors::IsDark(QPalette(painted.background)), dark);
                // The bar holds text of normal size, which needs 4.5:1 instead of the 3:1 for
                // large text.
                EXPECT_GE(Components::ThemeColors::ContrastRatio(painted.background, painted.text), 4.5);
            }
        }
    }
    QApplication::setPalette(original);
}

TEST_F(AnkiSyncDialogTest, PortBoxStoresNumbersAndChecksAgain) {
    settings.SetAnkiConnectPort(8766);
    auto dialog = Open();
    EXPECT_EQ(dialog->PortBox()->text(), QStringLiteral("8766"));
    ASSERT_EQ(service.probeCalls, 1);  // filling the box is not an edit

    // The cases run in order on one dialog, so both numbers build up, starting from the one check
    // made on opening. Text that is no number changes nothing. 9001.9 loses its fraction and gives
    // 9001, and 3000000000 is held at the largest int, 2147483647, yet is still stored and
    // checked. "nan" then leaves that value and the count of 4 alone.
    const struct {
        const char* typed;
        int expectedPort;
        int expectedProbes;
    } cases[] = {
        {"abc", 8766, 1},
        {"", 8766, 1},
        {"9000", 9000, 2},
        {"9001.9", 9001, 3},
        {"3000000000", 2147483647, 4},
        {"nan", 2147483647, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        dialog->PortBox()->setText(QString::fromLatin1(c.typed));
        // Read straight after the edit: the port is stored and the new check is started before
        // setText returns.
        EXPECT_EQ(settings.AnkiConnectPort(), c.expectedPort);
        EXPECT_EQ(service.probeCalls, c.expectedProbes);
    }
}

TEST_F(AnkiSyncDialogTest, SyncShowsProgressThenTheOutcome) {
    // Both options are set explicitly, so the counts and sentences below do not depend on the
    // defaults.
    settings.SetAnkiSyncReverseCards(true);
    settings.SetAnkiSyncToAnkiWeb(false);
    // Three new words, two updated and one incomplete. With reverse cards on each word makes two
    // cards, so the pending text shows 6 and 4.
    service.preview = {3, 2, 1};
    auto dialog = Open();
    EXPECT_EQ(dialog->PendingText()->text(), Platform::Format(Res("AnkiSync_Pending_NewAndUpdated"), 6, 4));
    EXPECT_TRUE(dialog->IncompleteText()->isVisible());
    // These settings are fresh and hold no earlier sync, so there is no time to show.
    EXPECT_FALSE(dialog->LastSyncedText()->isVisible());
    EXPECT_EQ(dialog->TitleText()->text(), Res("AnkiSync_Title"));

    // Switching reverse cards off halves both counts.
    dialog->ReverseCardsBox()->click();
    EXPECT_FALSE(settings.AnkiSyncReverseCards());
    EXPECT_EQ(dialog->PendingText()->text(), Platform::Format(Res("AnkiSync_Pending_NewAndUpdated"), 3, 2));
    // Switched on again because the summary at the end counts two cards for each word.
    dialog->ReverseCardsBox()->click();

    // In order: 5 words sent, AnkiWeb not synced, the AnkiWeb sync failed, 2 incomplete, 3 removed
    // notes tagged, and tagging did not fail.
    service.outcome = {5, false, true, 2, 3, false};
    StartSync(*dialog);
    EXPECT_FALSE(dialog->PrimaryButton()->isVisible());
    // While a sync runs, Cancel takes the place of Close.
    EXPECT_FALSE(dialog->CloseButton()->isVisible());
    EXPECT_FALSE(dialog->OptionsArea()->isVisible());
    EXPECT_TRUE(dialog->CancelButton()->isEnabled());

    // The scripted progress reaches the widgets within this call, so the next lines read them
    // without waiting.
    service.SetProgress(QStringLiteral("Building"), 4, 10);
    EXPECT_EQ(dialog->StageText()->text(), QStringLiteral("Building"));
    EXPECT_EQ(dialog->ProgressBar()->maximum(), 10);
    EXPECT_EQ(dialog->ProgressBar()->value(), 4);
    // A total of 0 means the length is unknown. Passing it on as the maximum gives the bar an
    // empty range, which Qt draws as a busy indicator.
    service.SetProgress(QStringLiteral("Importing"), 4, 0);
    EXPECT_EQ(dialog->ProgressBar()->maximum(), 0);  // indeterminate

    FinishSync(*dialog);
    EXPECT_EQ(dialog->CurrentPanel(), Panel::Result);
    EXPECT_EQ(dialog->TitleText()->text(), Res("AnkiSync_Finished_Title"));
    // The same close button serves both panels, with a different label once the sync has finished.
    EXPECT_EQ(dialog->CloseButton()->text(), Res("AnkiSync_DoneButton"));
    EXPECT_FALSE(dialog->PrimaryButton()->isVisible());
    // 5 words with reverse cards on are 10 cards.
    EXPECT_EQ(dialog->SummaryText()->text(), Platform::Format(Res("AnkiSync_Finished_Summary"), 10));
    // The AnkiWeb failure is one more sentence of a finished sync.
    EXPECT_EQ(dialog->HintText()->text(), Res("AnkiSync_Finished_Hint") + u' ' + Res("AnkiSync_Finished_AnkiWebFailed") + u' ' +
                                              Platform::Format(Res("CardPreparation_WentOutIncomplete"), 2) + u' ' +
                                              Platform::Format(Res("AnkiSync_Finished_Marked"), 3));
    // Offered because 3 notes were tagged, so there is something to browse.
    EXPECT_TRUE(dialog->ShowRemovedButton()->isVisible());
    // The failed AnkiWeb step is told to the user in the hint but not sent to the crash sink.
    EXPECT_TRUE(sink->messages.isEmpty());
}

TEST_F(AnkiSyncDialogTest, OutcomeTexts) {
    // Each case turns on other fields of the outcome. The button for removed notes follows the
    // number tagged: 2 shows it, while a failed tagging adds a sentence but no button. Reverse
    // cards keep their default here, and the summaries expect the counts undoubled, 1 for 1 and 4
    // for 4.
    const struct {
        const char* name;
        AnkiSyncOutcome outcome;
        QString summary;
        QString hint;
        bool showRemoved;
    } cases[] = {
        {"nothing to send still reports tagged notes", {0, false, false, 0, 2, false}, Res("AnkiSync_Finished_NothingToSend"),
         Res("AnkiSync_Finished_Hint") + u' ' + Platform::Format(Res("AnkiSync_Finished_Marked"), 2), true},
        {"with AnkiWeb, tagging failed", {1, true, false, 0, 0, true}, Platform::Format(Res("AnkiSync_Finished_Summary"), 1),
         Res("AnkiSync_Finished_HintWithAnkiWeb") + u' ' + Res("AnkiSync_Finished_MarkFailed"), false},
        {"plain", {4, false, false, 0, 0, false}, Platform::Format(Res("AnkiSync_Finished_Summary"), 4),
         Res("AnkiSync_Finished_Hint"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.outcome = c.outcome;
        // A finished dialog stays on its result panel, so each case opens another one.
        auto dialog = Open();
        StartSync(*dialog);
        FinishSync(*dialog);
        EXPECT_EQ(dialog->SummaryText()->text(), c.summary);
        EXPECT_EQ(dialog->HintText()->text(), c.hint);
        EXPECT_EQ(dialog->ShowRemovedButton()->isVisible(), c.showRemoved);
    }
}

TEST_F(AnkiSyncDialogTest, FailedSyncReturnsToTheOptions) {
    // The kind of exception decides three things: the text shown, whether it is reported, and
    // whether the connection is checked again. Both AnkiConnect failures start a new check, but a
    // denied permission is not reported while a rejection is. Other errors are reported with their
    // message, without a new check. A cancellation ends quietly with none of these.
    const struct {
        const char* name;
        std::exception_ptr failure;
        QString error;  // empty: no error bar
        bool reported;
        bool checkedAgain;
    } cases[] = {
        {"permission", std::make_exception_ptr(AnkiConnectException(AnkiConnectStatus::PermissionDenied)),
         Res("AnkiSync_Error_PermissionDenied"), false, true},
        {"rejected", std::make_exception_ptr(AnkiConnectException(AnkiConnectStatus::Rejected, QStringLiteral("importPackage returned false"))),
         Res("AnkiSync_Error_Rejected"), true, true},
        {"other", std::make_exception_ptr(Platform::IoError(QStringLiteral("disk full"))),
         Platform::Format(Res("AnkiSync_Error_Unexpected"), QStringLiteral("disk full")), true, false},
        {"cancelled by the service", std::make_exception_ptr(Platform::OperationCanceled(QStringLiteral("cancelled"))), QString(), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The sink is shared by all cases, so it is emptied for the count below to cover this case
        // alone.
        sink->messages.clear();
        service.syncFailure = c.failure;
        auto dialog = Open();
        // Taken after Open, which makes a check of its own, so that only a check caused by the
        // failure is counted.
        const int probes = service.probeCalls;
        StartSync(*dialog);
        FinishSync(*dialog);
        EXPECT_EQ(dialog->CurrentPanel(), Panel::Options);
        EXPECT_TRUE(dialog->CloseButton()->isVisible());
        EXPECT_EQ(dialog->ErrorBar()->isVisible(), !c.error.isEmpty());
        if (!c.error.isEmpty()) EXPECT_EQ(dialog->ErrorBar()->text(), c.error);
        EXPECT_EQ(sink->messages.size(), c.reported ? 1 : 0);
        // Read before waiting: the new check must already have begun when the sync counts as
        // ended.
        EXPECT_EQ(service.probeCalls, probes + (c.checkedAgain ? 1 : 0));
        // The primary button is off during a check. The scripted status has not changed, so once
        // any new check is done the button must be usable for another try.
        ASSERT_TRUE(WaitUntil([&] { return !dialog->IsChecking(); }));
        EXPECT_TRUE(dialog->PrimaryButton()->isEnabled());
    }
}

TEST_F(AnkiSyncDialogTest, OneSyncAtATimeAndCancelAndCloseStopIt) {
    auto dialog = Open();
    // The dialog has no sync of its own here, so the click can only be refused because the service
    // says it is busy.
    service.syncing = true;  // one the saved-words page started
    QTest::mouseClick(dialog->PrimaryButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->CurrentPanel(), Panel::Options);
    EXPECT_EQ(service.syncCalls, 0);
    service.syncing = false;

    StartSync(*dialog);
    QTest::mouseClick(dialog->PrimaryButton(), Qt::LeftButton);  // hidden, and would not start a second
    EXPECT_EQ(service.syncCalls, 1);
    QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    // Disabled at once, before the sync has ended, so a cancellation cannot be asked for twice.
    EXPECT_FALSE(dialog->CancelButton()->isEnabled());
    // The sync gate is not released here, so only the cancellation can end the waiting sync.
    ASSERT_TRUE(WaitUntil([&] { return dialog->CurrentPanel() == Panel::Options; }));
    EXPECT_TRUE(service.syncCancelled);
    // A cancelled sync goes back to the options without an error and, as the next line checks,
    // without a report.
    EXPECT_FALSE(dialog->ErrorBar()->isVisible());
    EXPECT_TRUE(sink->messages.isEmpty());

    // Closing cancels a running sync and stops following the service's progress.
    service.syncCancelled = false;
    // The flag was reset above because the first cancellation left it true, and the wait below
    // would otherwise pass at once.
    StartSync(*dialog);
    QString stageBefore = dialog->StageText()->text();
    dialog->reject();
    EXPECT_TRUE(WaitUntil([&] { return service.syncCancelled; }));
    // Sent after closing: a dialog still following the service would now show "Importing" as its
    // stage.
    service.SetProgress(QStringLiteral("Importing"), 0, 0);
    EXPECT_EQ(dialog->StageText()->text(), stageBefore);

    // Closing and destroying while a sync waits leaves nothing dangling.
    service.syncCancelled = false;
    auto other = Open();
    StartSync(*other);
    // Destroyed without being closed first, so the destructor has to cancel the sync. The service
    // outlives the dialog and is where the result can be seen.
    other.reset();
    EXPECT_TRUE(WaitUntil([&] { return service.syncCancelled; }));
}

TEST_F(AnkiSyncDialogTest, ResetTemplates) {
    // The rules differ from those of a sync. A rejection is shown with the service's own message,
    // is not reported and starts no new check, since the connection itself answered. A lost
    // connection has its own text and is checked again. Other errors share the rejection's text
    // but are reported.
    const struct {
        const char* name;
        std::exception_ptr failure;
        QString error;  // empty: success
        bool reported;
        bool checkedAgain;
    } cases[] = {
        {"done", nullptr, QString(), false, false},
        {"connection lost", std::make_exception_ptr(AnkiConnectException(AnkiConnectStatus::ConnectionLost)),
         Res("AnkiSync_Error_ConnectionLost"), false, true},
        {"rejected", std::make_exception_ptr(AnkiConnectException(AnkiConnectStatus::Rejected, QStringLiteral("model was not found"))),
         Platform::Format(Res("AnkiSync_ResetTemplates_Failed"), QStringLiteral("model was not found")), false, false},
        {"other", std::make_exception_ptr(Platform::InvalidData(QStringLiteral("bad template"))),
         Platform::Format(Res("AnkiSync_ResetTemplates_Failed"), QStringLiteral("bad template")), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sink->messages.clear();
        service.resetFailure = c.failure;
        auto dialog = Open();
        const int probes = service.probeCalls;
        // The service keeps counting through all cases, so each one compares with the counts at
        // its own start.
        const int resets = service.resetCalls;
        QTest::mouseClick(dialog->ResetTemplatesButton(), Qt::LeftButton);
        ASSERT_TRUE(dialog->ResetConfirmation()->isVisible());
        EXPECT_EQ(service.resetCalls, resets);  // only the confirmation resets
        QTest::mouseClick(dialog->ResetConfirmButton(), Qt::LeftButton);
        // The reset is asked for during the click; only its result has to be waited for.
        EXPECT_EQ(service.resetCalls, resets + 1);
        // Exactly one of the two should appear. Waiting for either lets the checks below say which
        // one was wrong.
        ASSERT_TRUE(WaitUntil([&] { return dialog->ResetResultText()->isVisible() || dialog->ErrorBar()->isVisible(); }));
        EXPECT_FALSE(dialog->ResetConfirmation()->isVisible());
        if (c.error.isEmpty()) {
            EXPECT_EQ(dialog->ResetResultText()->text(), Res("AnkiSync_ResetTemplates_Done"));
            EXPECT_FALSE(dialog->ErrorBar()->isVisible());
        } else {
            // Success and failure exclude each other: the result text stays hidden whenever the
            // bar reports an error.
            EXPECT_FALSE(dialog->ResetResultText()->isVisible());
            EXPECT_EQ(dialog->ErrorBar()->text(), c.error);
        }
        EXPECT_EQ(sink->messages.size(), c.reported ? 1 : 0);
        EXPECT_EQ(service.probeCalls, probes + (c.checkedAgain ? 1 : 0));
    }
}

TEST_F(AnkiSyncDialogTest, ShowRemovedNotesFailureIsShownAndReported) {
    // Nothing was sent, but one note was tagged, and that alone makes the button for removed notes
    // available.
    service.outcome = {0, false, false, 0, 1, false};
    service.showRemovedFailure = std::make_exception_ptr(AnkiConnectException(AnkiConnectStatus::ConnectionLost, QStringLiteral("reset by peer")));
    auto dialog = Open();
    StartSync(*dialog);
    FinishSync(*dialog);
    QTest::mouseClick(dialog->ShowRemovedButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return dialog->ErrorBar()->isVisible(); }));
    EXPECT_EQ(service.showRemovedCalls, 1);
    // A lost connection gets the general error text with the exception's message here, not the
    // text of its own that the template reset uses, and it is reported as well.
    EXPECT_EQ(dialog->ErrorBar()->text(), Platform::Format(Res("AnkiSync_Error_Unexpected"), QStringLiteral("reset by peer")));
    EXPECT_EQ(sink->messages, QStringList{QStringLiteral("reset by peer")});
}

TEST_F(AnkiSyncDialogTest, OptionsAreaLeavesRoomInItsWindow) {
    // A window of 1000 leaves 760 for the options, which keeps 240 back. The same margin in a
    // window of 400 would leave only 160, but 240 is expected, so the area has a lower limit.
    const struct {
        int windowHeight;
        int expected;
    } cases[] = {{1000, 760}, {400, 240}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.windowHeight);
        QWidget window;
        window.resize(800, c.windowHeight);
        window.show();
        // The window is passed as parent because its height is what limits the options area.
        AnkiSyncDialog dialog(service, settings, &window);
        dialog.show();
        EXPECT_EQ(dialog.OptionsArea()->maximumHeight(), c.expected);
    }
}

TEST_F(AnkiSyncDialogTest, TheDialogIsSizedForItsOptionsAndButtons) {
    auto dialog = Open();
    // Lets pending layout work finish, so the positions and sizes read below are final.
    QCoreApplication::processEvents();
    const QRect inside = dialog->rect();
    // The casts give both entries the one type that the braced list needs.
    for (QWidget* button : {static_cast<QWidget*>(dialog->PrimaryButton()), static_cast<QWidget*>(dialog->CloseButton())}) {
        // A button's own position is relative to its direct parent, so its corner is mapped into
        // the dialog's coordinates before being compared with the dialog's rectangle.
        const QRect at(button->mapTo(dialog.get(), QPoint(0, 0)), button->size());
        EXPECT_TRUE(inside.contains(at)) << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
        // A button can lie inside the dialog and still be squeezed; at its minimum hint or wider,
        // its label has room.
        EXPECT_GE(button->width(), button->minimumSizeHint().width());
    }
    EXPECT_FALSE(dialog->OptionsArea()->horizontalScrollBar()->isVisible());
    // Compares the visible width with what the options need at least, so content cut off at the
    // side is noticed even when no scroll bar appears.
    EXPECT_GE(dialog->OptionsArea()->viewport()->width(), dialog->OptionsArea()->widget()->minimumSizeHint().width());
    EXPECT_GE(dialog->width(), dialog->minimumSizeHint().width());
    EXPECT_GE(dialog->height(), dialog->minimumSizeHint().height());
}

}  // namespace
