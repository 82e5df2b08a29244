// The Anki sync dialog's view model over a scripted service and real settings: the pending texts
// (with reverse cards doubling the counts), options written through with the refreshes they
// cause, the service's progress passed on until disposal, and the last-sync text.

#include "Core/SavedWords/ViewModels/AnkiSyncViewModel.h"
#include "Core/Settings/SettingsController.h"
#include "OCR/Models/OcrLanguageHelper.h"
#include "Platform/AppHandles.h"
#include "Platform/ResourceLoader.h"
#include "Platform/SettingsContainer.h"
#include "Platform/StringFormat.h"
#include "ScriptedAnkiSyncService.h"

#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Lexiwand;
using Core::SavedWords::ViewModels::AnkiSyncViewModel;
using Testing::ScriptedAnkiSyncService;

namespace {

// Expected texts are read from the string table instead of being written out here, so rewording a
// string does not break a test. The tests prove which key is chosen and with which numbers, not
// the wording itself.
QString Res(const char* key) { return Platform::AppHandles::ResourceLoader().GetString(QString::fromLatin1(key)); }

class AnkiSyncViewModelTest : public ::testing::Test {
protected:
    // Collects the announced names in the order they arrive, so a test can check the sequence as
    // well as the set. The model is also the connection's context object, which ends the
    // connection with the model. The list is never emptied here: a test clears it before a step
    // that it wants to look at alone.
    void Record(AnkiSyncViewModel& model) {
        QObject::connect(&model, &Platform::ObservableObject::PropertyChanged, &model,
                         [this](const QString& name) { announced << name; });
    }

    // The order of these members matters. The container takes its path from the folder and the
    // settings take the container, and members are built from top to bottom and destroyed in
    // reverse. GoogleTest makes a new fixture for each test, so no option set in one test reaches
    // another.
    QTemporaryDir folder;
    Platform::SettingsContainer container{folder.filePath(QStringLiteral("settings.json"))};
    Core::Settings::SettingsController settings{container, OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages()};
    ScriptedAnkiSyncService service;
    QStringList announced;
};

TEST_F(AnkiSyncViewModelTest, PendingSummaryCountsAnkiCards) {
    const struct {
        const char* name;
        bool reverse;
        int added, updated;
        QString expected;
    } cases[] = {
        {"new only", false, 3, 0, Platform::Format(Res("AnkiSync_Pending_New"), 3)},
        {"new and updated", false, 3, 2, Platform::Format(Res("AnkiSync_Pending_NewAndUpdated"), 3, 2)},
        {"updated only", false, 0, 2, Platform::Format(Res("AnkiSync_Pending_Updated"), 2)},
        {"nothing", false, 0, 0, Res("AnkiSync_Finished_NothingToSend")},
        {"reverse doubles both", true, 3, 2, Platform::Format(Res("AnkiSync_Pending_NewAndUpdated"), 6, 4)},
        {"reverse with nothing", true, 0, 0, Res("AnkiSync_Finished_NothingToSend")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The option and the scripted preview must both be in place before the model is built,
        // because the model takes its preview while it is constructed. With reverse cards on, 3
        // added and 2 updated cards are announced as 6 and 4, while 0 and 0 still give the text
        // for nothing to send.
        settings.SetAnkiSyncReverseCards(c.reverse);
        service.preview = {c.added, c.updated, 0};
        AnkiSyncViewModel model(service, settings);
        // If the expected text and the model's text both came out empty, the comparison below
        // would pass without proving anything.
        EXPECT_FALSE(c.expected.isEmpty());
        EXPECT_EQ(model.PendingSummary(), c.expected);
    }
}

TEST_F(AnkiSyncViewModelTest, OptionsAreWrittenThroughAndRefreshThePendingCounts) {
    service.preview = {3, 2, 0};
    AnkiSyncViewModel model(service, settings);
    Record(model);
    // Construction alone has asked for one preview; the later call counts build on this 1.
    ASSERT_EQ(service.previewCalls, 1);
    // The names announced after an option that affects what is sent, in this order and following
    // the option's own name.
    const QStringList refreshed = {QStringLiteral("PendingSummary"), QStringLiteral("HasIncomplete"),
                                   QStringLiteral("IncompleteSummary")};

    // Turning reverse cards on doubles both counts at once, from a preview taken anew.
    service.preview = {3, 2, 1};
    model.SetReverseCards(true);
    EXPECT_TRUE(settings.AnkiSyncReverseCards());
    EXPECT_EQ(announced, QStringList{QStringLiteral("ReverseCards")} + refreshed);
    EXPECT_EQ(service.previewCalls, 2);
    EXPECT_EQ(model.PendingSummary(), Platform::Format(Res("AnkiSync_Pending_NewAndUpdated"), 6, 4));
    // The doubled counts could have been worked out from the first preview. The third number,
    // changed from 0 to 1, shows that the new one was really read.
    EXPECT_TRUE(model.HasIncomplete());

    // The same value again changes nothing.
    announced.clear();
    model.SetReverseCards(true);
    EXPECT_TRUE(announced.isEmpty());
    EXPECT_EQ(service.previewCalls, 2);

    // The current value is negated so that this is a change whatever the default is; setting an
    // equal value would announce nothing.
    model.SetWordAudios(!settings.AnkiSyncWordAudios());
    model.SetScreenshotMode(2);
    EXPECT_EQ(settings.AnkiSyncScreenshotMode(), 2);
    // Two changed options give two full runs of names, one after the other, and the preview calls
    // go from 2 to 4: refreshes are not merged.
    EXPECT_EQ(announced, QStringList{QStringLiteral("WordAudios")} + refreshed + QStringList{QStringLiteral("ScreenshotMode")} + refreshed);
    EXPECT_EQ(service.previewCalls, 4);

    // AnkiWeb does not change what is sent: no refresh.
    announced.clear();
    model.SetSyncToAnkiWeb(true);
    EXPECT_TRUE(settings.AnkiSyncToAnkiWeb());
    EXPECT_EQ(announced, QStringList{QStringLiteral("SyncToAnkiWeb")});
    EXPECT_EQ(service.previewCalls, 4);
}

TEST_F(AnkiSyncViewModelTest, IncompleteAndLastSyncedTexts) {
    service.preview = {1, 0, 0};
    // No last sync has been scripted yet, so the summary has to be empty and not a text with a
    // blank date in it.
    AnkiSyncViewModel none(service, settings);
    EXPECT_FALSE(none.HasIncomplete());
    EXPECT_FALSE(none.HasSyncedBefore());
    EXPECT_TRUE(none.LastSyncedSummary().isEmpty());

    service.preview = {1, 0, 4};
    // The moment is fixed in UTC, and the expectation converts it to local time in the default
    // locale, so the test does not depend on the machine's time zone or date format.
    const QDateTime last = QDateTime::fromString(QStringLiteral("2026-03-04T05:06:07Z"), Qt::ISODate);
    service.last = last;
    AnkiSyncViewModel some(service, settings);
    EXPECT_TRUE(some.HasIncomplete());
    EXPECT_TRUE(some.IncompleteSummary().contains(u'4'));
    EXPECT_TRUE(some.HasSyncedBefore());
    EXPECT_EQ(some.LastSyncedSummary(),
              Platform::Format(Res("AnkiSync_LastSynced"), QLocale().toString(last.toLocalTime(), QLocale::ShortFormat)));
}

TEST_F(AnkiSyncViewModelTest, PassesTheServiceProgressOnUntilDisposed) {
    AnkiSyncViewModel model(service, settings);
    Record(model);
    service.SetProgress(QStringLiteral("Building"), 3, 10);
    // One progress call announces all four names, including the indeterminate flag, which has no
    // argument of its own: it follows from the maximum. 3 of 10 is determinate, and a maximum of 0
    // is indeterminate even with the value still at 3.
    EXPECT_EQ(announced, (QStringList{QStringLiteral("ProgressStage"), QStringLiteral("ProgressValue"),
                                      QStringLiteral("ProgressMaximum"), QStringLiteral("IsProgressIndeterminate")}));
    EXPECT_EQ(model.ProgressStage(), QStringLiteral("Building"));
    EXPECT_EQ(model.ProgressValue(), 3);
    EXPECT_FALSE(model.IsProgressIndeterminate());
    service.SetProgress(QStringLiteral("Importing"), 3, 0);
    EXPECT_TRUE(model.IsProgressIndeterminate());

    // Other announcements of the service are not the model's.
    announced.clear();
    emit service.PropertyChanged(QStringLiteral("IsSyncing"));
    EXPECT_TRUE(announced.isEmpty());

    // The model itself lives on and the recorder stays connected to it, so silence after this call
    // shows that the model no longer passes on what the service announces.
    model.Dispose();
    service.SetProgress(QStringLiteral("Checking"), 0, 0);
    EXPECT_TRUE(announced.isEmpty());
}

}  // namespace
